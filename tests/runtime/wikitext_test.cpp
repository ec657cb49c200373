// The wiki-text grammar: the records of a table of articles (boxes, links,
// references, tags, web addresses, comments, headings, special words), its
// syntax errors and the locations they name.
#include <gtest/gtest.h>

#include "elements/wiki/wikitextgrammar.h"

using ZE::Dialog::ParsedCommand;
using ZE::Dialog::WikiTextGrammar;

namespace {

// Records as short texts: a word as its text, a marker as its name.
QStringList recordTexts(const QList<ParsedCommand>& records) {
  // Every record must carry line and position 0. A word is shown by its first argument and every
  // other record by its name.
  QStringList texts;
  for (const ParsedCommand& record : records) {
    EXPECT_EQ(record.position, 0);
    EXPECT_EQ(record.line, 0);
    texts << (record.name == QLatin1String("word") ? record.getArgument(0) : record.name);
  }
  return texts;
}

// Reference tags and their contents, comments, web addresses, parentheses and line-break tags
// disappear, while a tag inside a box becomes the word "span". "U.S." loses its final dot to a
// separate ".", but "Jr." keeps it. Quote marks stay only when they touch the word. The words PIPE
// and INFOBOXOPEN written in plain text stay words.
TEST(WikiTextGrammar, RecordsOfArticles) {
  struct Case {
    const char* text;
    QStringList records;
  };
  const Case cases[] = {
      {"{{Infobox Rivière | nom = Eau Claire }} Elle est née.",
       {"INFOBOXOPEN", "Infobox", "Rivière", "PIPE", "nom", "EQUAL", "Eau", "Claire", "INFOBOXCLOSE", "Elle", "est",
        "née", "."}},
      {"[[Paris|la ville]]", {"REDIRECTOPEN", "Paris", "PIPE", "la", "ville", "REDIRECTCLOSE"}},
      {"<ref>{{cite web | title = x }}</ref> mot", {"mot"}},
      {"<ref name=a/> mot", {"mot"}},
      {"x <b>y</b> z", {"x", "y", "z"}},
      {"{{a|b <span>c</span>}}",
       {"INFOBOXOPEN", "a", "PIPE", "b", "span", "c", "span", "INFOBOXCLOSE"}},
      {"voir http://www.example.org/page ici", {"voir"}},
      {"voir http: ici", {"voir"}},
      {"==Titre==", {"Titre"}},
      {"=== Sous-titre ===", {"Sous-titre"}},
      {"a<br />b", {"a", "b"}},
      {"a<br/>b<small>c", {"a", "b", "c"}},
      {"Jr. U.S.A U.S. x.y", {"Jr.", "U.S.A", "U.S", ".", "x", ".", "y"}},
      {"a , b ; c", {"a", ",", "b", ";", "c"}},
      {"C'est 3,5 km.", {"C'est", "3,5", "km", "."}},
      {"''gras'' et '' seul '''fort'''", {"''gras''", "et", "seul", "'''fort'''"}},
      {"a (b) c", {"a", "b", "c"}},
      {"<!-- note --> c", {"c"}},
      {"<!-- a - b --> c", {"c"}},
      {"[ab cd] [[Fichier:x.jpg|vignette]]",
       {"ab", "cd", "REDIRECTOPEN", "Fichier:x", ".", "jpg", "PIPE", "vignette", "REDIRECTCLOSE"}},
      {"{{x|<ref>[[y]]</ref>}}", {"INFOBOXOPEN", "x", "PIPE", "INFOBOXCLOSE"}},
      {"PIPE INFOBOXOPEN", {"PIPE", "INFOBOXOPEN"}},
      {"\xE2\x94\x94\xE2\x94\x80\xE2\x94\x80> item", {"item"}},
      {"\xC2\xA0\xC2\xABmot\xC2\xBB", {"\xC2\xA0\xC2\xABmot\xC2\xBB"}},
      {"", {}},
  };
  // A new grammar for each case; a failure prints the error text.
  for (const Case& c : cases) {
    WikiTextGrammar grammar;
    // The error text is printed with the case when a run fails.
    EXPECT_TRUE(grammar.run(QString::fromUtf8(c.text))) << c.text << ": " << grammar.errors().getText().toStdString();
    EXPECT_EQ(recordTexts(grammar.records()), c.records) << c.text;
  }
}

TEST(WikiTextGrammar, SyntaxErrorsKeepTheRecordsMadeBefore) {
  struct Case {
    const char* text;
    QStringList records;
    const char* message;
  };
  const Case cases[] = {
      {"x ]] y", {"x"}, "Error ]] line 1 character 3 syntax error"},
      {"[[a", {"REDIRECTOPEN", "a"}, "Error  line 1 character 3 syntax error"},
      {"a\nb | c", {"a", "b"}, "Error | line 2 character 5 syntax error"},
      {"a }} b", {"a"}, "Error }} line 1 character 3 syntax error"},
  };
  for (const Case& c : cases) {
    WikiTextGrammar grammar;
    EXPECT_FALSE(grammar.run(QString::fromUtf8(c.text))) << c.text;
    EXPECT_EQ(recordTexts(grammar.records()), c.records) << c.text;
    EXPECT_EQ(grammar.errors().getText().toStdString(), c.message) << c.text;
  }
}

TEST(WikiTextGrammar, EveryRunCountsLocationsFromTheStart) {
  WikiTextGrammar grammar;
  EXPECT_FALSE(grammar.run(QStringLiteral("a\nb\nc ]]")));
  EXPECT_EQ(grammar.errors().getText(), QStringLiteral("Error ]] line 3 character 7 syntax error"));
  EXPECT_FALSE(grammar.run(QStringLiteral("x ]]")));
  EXPECT_EQ(grammar.errors().getText(), QStringLiteral("Error ]] line 1 character 3 syntax error"));
  EXPECT_EQ(grammar.errors().getLine(), 1);
  EXPECT_EQ(grammar.errors().getPosition(), 3);
}

TEST(WikiTextGrammar, DeepNestingEndsWithAnErrorNotACrash) {
  WikiTextGrammar grammar;
  // Each of the 20000 '[' becomes "{{", giving 20000 boxes that are opened and never closed.
  EXPECT_FALSE(grammar.run(QString(20000, QLatin1Char('[')).replace(QLatin1String("["), QLatin1String("{{"))));
  EXPECT_TRUE(grammar.errors().getText().endsWith(QLatin1String("memory exhausted")));
}

// Three bytes are counted as skipped, and nothing is printed to standard output.
TEST(WikiTextGrammar, UnmatchedBytesAreCountedNotEchoed) {
  WikiTextGrammar grammar;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(grammar.run(QStringLiteral("a (b) \x01 c")));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(grammar.skippedBytes(), 3);
}

}  // namespace
