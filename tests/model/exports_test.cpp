// The model's export files: grammar and translation template of two topics
// against their golden files, the real consumers (msgfmt, dot, a JSON
// parser) on what is written, the views of the compiled automaton, failures
// that must not pass for success, and the Markov generators.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <QSet>
#include <sstream>

#include "compiler/ruletree.h"
#include "generation/potbuilder.h"
#include "model/dialogmodel.h"
#include "parser/dialogparser.h"
#include "semantic_support.h"
#include "xu/log.h"
#include "shown_log.h"
#include "xu/path.h"
#include "generation/walkrandom.h"
#include "zeerror.h"

using namespace ZE::Dialog;

namespace {

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<ParsedCommand> parseFixture(const QString& name) {
  DialogParser parser;
  QList<ParsedCommand> records;
  QList<Error> errors;
  QStringList includes;
  EXPECT_TRUE(parser.parse(QStringLiteral("fixtures/exports/") + name, records, errors, includes));
  EXPECT_TRUE(errors.isEmpty()) << name.toStdString() << ": " << (errors.isEmpty() ? std::string() : errors.last().getMessage().toStdString());
  return records;
}

// Runs a consumer of the exported file, which must accept it.
void expectAccepted(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  ASSERT_TRUE(process.waitForFinished(30000));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

class ExportsTest : public ::testing::Test {
protected:
  QTemporaryDir out, data;
  DialogModel model{DataManagerPtr(), ServicePtr(), ServicePtr()};

  ExportsTest() {
    // No installed pronunciation files: the grammar holds only the topics'.
    xu::path::setDataFolders({data.path().toStdString()});
    xu::path::setUserDataFolder(data.path().toStdString());
  }
  ~ExportsTest() override { xu::path::resetFolders(); }

  QList<boost::shared_ptr<RuleTree>> loadFixtures() {
    model.execute(parseFixture("greetings_enu.top"));
    model.execute(parseFixture("weather_enu.top"));
    return model.getTopics("enu");
  }
  QString path(const char* name) const { return out.filePath(QString::fromLatin1(name)); }
};

TEST_F(ExportsTest, GrammarAndTemplateOfTwoTopics) {
  const auto topics = loadFixtures();
  ASSERT_EQ(topics.size(), 2);
  const ShownLog shown("Dialog.Model.personalData");
  xu::log::CapturingSink log;
  EXPECT_TRUE(model.generateBNF("model", path("model.bnf"), topics));
  EXPECT_EQ(model.getName(), QStringLiteral("model"));
  EXPECT_EQ(readFile(path("model.bnf")).toStdString(), readFile("fixtures/exports/model.bnf").toStdString());

  EXPECT_TRUE(model.generatePot(path("model.pot"), topics));
  EXPECT_EQ(model.getName(), QStringLiteral("model"));  // the template does not rename the model
  EXPECT_EQ(readFile(path("model.pot")).toStdString(), readFile("fixtures/exports/model.pot").toStdString());

  bool reported = false;
  for (const auto& record : log.records())
    reported = reported || (record.text.find(" generated to " + path("model.pot").toStdString()) !=
                                std::string::npos &&
                            record.function == "ZE::Dialog::DialogModelPrivate::generatePot");
  EXPECT_TRUE(reported);
}

// The rules a grammar refers to that it never defines (as a rule, "<x>:",
// or a slot, "!slot<x>;"), and the statements holding more than their one
// closing ";", after the format's line.
std::vector<std::string> grammarFaults(const QString& grammar) {
  QSet<QString> defined{QStringLiteral("..."), QStringLiteral("void")};
  QStringList lines = grammar.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  lines.removeFirst();
  const QRegExp head(QStringLiteral("^(?:!slot)?<([^>]*)>[:;]"));
  for (const QString& line : lines)
    if (head.indexIn(line) == 0) defined.insert(head.cap(1).toLower());
  std::vector<std::string> faults;
  const QRegExp reference(QStringLiteral("<([^>]*)>"));
  for (const QString& line : lines) {
    if (line.count(QLatin1Char(';')) != 1 || !line.endsWith(QLatin1Char(';')))
      faults.push_back("statement cut: " + line.toStdString());
    for (int at = 0; (at = reference.indexIn(line, at)) >= 0; at += reference.matchedLength())
      if (!defined.contains(reference.cap(1).toLower())) faults.push_back("undefined: " + line.toStdString());
  }
  return faults;
}

TEST_F(ExportsTest, GrammarDefinesEveryRuleItRefersTo) {
  struct Case {
    const char* topic;
    const char* grammar;  // after the header
    const char* logged;   // the level-2 message, if any
  };
  const Case cases[] = {
      // A concept without a word is written where a rule uses it, as it
      // holds a wildcard.
      {"topic: ~t ()\nlanguage: enu\nconcept:(anything) [*]\nu:(say ~anything) r\n",
       "!activatable<t trig>;\n<start>:<t trig>;\n<t trig>:<r1>;\n<r0>:(<...>);\n<r1>:say <r0>;\n", ""},
      {"topic: ~t ()\nlanguage: enu\nconcept:(any) *\nconcept:(wrapped) ~any\nu:(tell ~wrapped) r\n",
       "!activatable<t trig>;\n<start>:<t trig>;\n<t trig>:<r2>;\n<r0>:<...>;\n<r1>:<r0>;\n<r2>:tell <r1>;\n",
       ""},
      // A concept with nothing for the recogniser (punctuation, a capture of
      // it) is left out of the rules using it, as an empty group is; a rule
      // left with nothing is left out.
      {"topic: ~t ()\nlanguage: enu\nconcept:(marks) [? !]\nconcept:(quiet) _~marks\n"
       "u:(say ~marks) r\nu:(~quiet) r\nu:(hush {~quiet} now) r\n",
       "!activatable<t trig>;\n<start>:<t trig>;\n<t trig>:<r2>|<r4>;\n<r2>:say;\n<r4>:hush now;\n", ""},
      // A ";" in a name would end a statement: the groups of such a topic
      // and a dynamic concept of such a name are left out, and logged.
      {"topic: ~semi;colon ()\nlanguage: enu\nconcept:(c) [a b]\nu:(hello ~c) r\nu:(bye) r\n",
       "<start>:<VOID>;\n<r0>:(a |b);\n", "The rule groups of topic semi;colon are left out of the grammar: a \";\" "
                                           "cannot stand in a grammar name"},
      {"topic: ~t ()\nlanguage: enu\ndynamic: c;d\nu:(say ~c;d) r\nu:(plain) r\n",
       "!activatable<t trig>;\n!activatable<t dyn>;\n<start>:<t trig>|<t dyn>;\n<t dyn>:<r1>;\n"
       "<t trig>:<r1>|<r2>;\n<r1>:say;\n<r2>:plain;\n",
       "The dynamic concept c;d is left out of the grammar: a \";\" cannot stand in a grammar name"},
  };
  for (const Case& c : cases) {
    DialogModel each{DataManagerPtr(), ServicePtr(), ServicePtr()};
    each.execute(semantic_support::records(c.topic));
    xu::log::CapturingSink log;
    ASSERT_TRUE(each.generateBNF("g", path("g.bnf"), each.getTopics("enu"))) << c.topic;
    const QString grammar = QString::fromUtf8(readFile(path("g.bnf")));
    const QString header = QStringLiteral("#BNF+EMV1.1; \n!grammar \"g\";\n!start <start>;\n");
    ASSERT_TRUE(grammar.startsWith(header)) << c.topic;
    EXPECT_EQ(grammar.mid(header.size()).toStdString(), c.grammar) << c.topic;
    EXPECT_EQ(grammarFaults(grammar), std::vector<std::string>()) << c.topic;
    std::vector<std::string> errors;
    for (const auto& record : log.records())
      if (record.level == 2) errors.push_back(record.text);
    EXPECT_EQ(errors, *c.logged ? std::vector<std::string>{c.logged} : std::vector<std::string>()) << c.topic;
  }
}

TEST_F(ExportsTest, GettextAcceptsTheTemplate) {
  // The fixtures hold a quoted word and a backslashed speech setting; the
  // golden file shows the escape. Words a topic cannot spell (a backslash, a
  // line break) are escaped the same way.
  ASSERT_TRUE(model.generatePot(path("model.pot"), loadFixtures()));
  QFile hostile(path("hostile.po"));
  ASSERT_TRUE(hostile.open(QIODevice::WriteOnly));
  hostile.write("msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n");
  for (const char* text : {"a\\b", "say \"hi\"", "two\nlines", "tab\there", "bell\x07", "end\\"})
    hostile.write("msgid \"" + PotBuilder::escape(QString::fromUtf8(text)).toUtf8() + "\"\nmsgstr \"\"\n\n");
  hostile.close();

  const QString msgfmt = QStandardPaths::findExecutable("msgfmt");
  if (msgfmt.isEmpty()) GTEST_SKIP() << "msgfmt is not installed";
  expectAccepted(msgfmt, {"--check", "-o", path("model.mo"), path("model.pot")});
  expectAccepted(msgfmt, {"--check", "-o", path("hostile.mo"), path("hostile.po")});
}

TEST_F(ExportsTest, NothingToWriteIsReportedAndTouchesNoFile) {
  xu::log::CapturingSink log;
  EXPECT_FALSE(model.generatePot(path("empty.pot"), {}));
  EXPECT_FALSE(QFile::exists(path("empty.pot")));
  ASSERT_FALSE(log.records().empty());
  EXPECT_EQ(log.records().back().text, "POT not generated");
  EXPECT_EQ(log.records().back().level, 3);
}

TEST_F(ExportsTest, AFileThatCannotBeWrittenIsAFailure) {
  const auto topics = loadFixtures();
  QFile existing(path("model.pot"));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.write("earlier");
  existing.close();
  xu::log::CapturingSink log;
  // A folder that does not exist (nothing creates it), and a folder where a
  // file is expected.
  EXPECT_FALSE(model.generateBNF("g", path("missing/model.bnf"), topics));
  EXPECT_FALSE(model.generatePot(path("missing/model.pot"), topics));
  EXPECT_FALSE(model.generatePot(out.path(), topics));
  int errors = 0;
  for (const auto& record : log.records()) {
    if (record.level == 2) ++errors;
    EXPECT_EQ(record.text.find(" generated to "), std::string::npos) << record.text;
  }
  EXPECT_EQ(errors, 3);
  EXPECT_FALSE(QDir(path("missing")).exists());
  EXPECT_EQ(readFile(path("model.pot")), QByteArray("earlier"));
}

TEST_F(ExportsTest, MarkovGeneratorsLearnTheModelsSentences) {
  ZE::Dialog::WalkRandom::setFixedSeed(11);
  loadFixtures();
  model.initMarkovGenerators();
  QSet<QString> seen;
  for (int i = 0; i < 200; ++i) seen.insert(model.generateMarkovSentence("enu", 4).join(' '));
  ZE::Dialog::WalkRandom::clearFixedSeed();
  // Learned sentences of at most four words, and new ones made of their parts.
  EXPECT_TRUE(seen.contains("is it raining")) << seen.values().join(" | ").toStdString();
  EXPECT_TRUE(seen.contains("hello robot"));
  for (const QString& sentence : seen) {
    EXPECT_FALSE(sentence.isEmpty());
    EXPECT_LE(sentence.split(' ').size(), 4) << sentence.toStdString();
  }
  // A language without sentences has an empty generator.
  EXPECT_THROW(model.generateMarkovSentence("frf", 4), ZE::ZEError);
}

TEST_F(ExportsTest, GraphvizAndJsonViewsOfTheStandardAutomaton) {
  loadFixtures();
  model.compile();
  EXPECT_TRUE(model.generateDOT("graph", path("model.dot")));
  EXPECT_EQ(model.getName(), QStringLiteral("graph"));
  EXPECT_TRUE(model.generateJSON(path("model.json")));

  boost::property_tree::ptree tree;
  std::istringstream json(readFile(path("model.json")).toStdString());
  ASSERT_NO_THROW(boost::property_tree::read_json(json, tree));
  EXPECT_GT(tree.get_child("nodes").size(), 1u);
  EXPECT_GT(tree.get_child("links").size(), 1u);

  const QString dot = QStandardPaths::findExecutable("dot");
  if (dot.isEmpty()) GTEST_SKIP() << "dot is not installed";
  expectAccepted(dot, {"-Tsvg", "-o", path("model.svg"), path("model.dot")});
}

TEST_F(ExportsTest, TextDumpOfTheStandardAutomaton) {
  loadFixtures();
  EXPECT_EQ(model.getStandardDfaText(), "");  // nothing compiled yet
  DialogParser parser;
  QList<ParsedCommand> records;
  QList<Error> errors;
  QStringList includes;
  ASSERT_TRUE(parser.parseContent(QByteArray("topic: ~salut ()\nlanguage: frf\nu:(bonjour) salut\n"),
                                  QStringLiteral("salut.top"), records, errors, includes));
  model.execute(records);
  model.compile();
  // The groups in language order: "enu" before "frf".
  const std::string text = model.getStandardDfaText();
  EXPECT_NE(text.find("--(hello)-->"), std::string::npos) << text;
  EXPECT_NE(text.find("--(raining)-->"), std::string::npos) << text;
  EXPECT_EQ(text.find("bonjour"), std::string::npos) << text;
}

TEST_F(ExportsTest, AnEmptyStandardAutomatonStopsTheViews) {
  // A language whose rules are all concepts compiles to an empty standard
  // automaton.
  model.execute(parseFixture("lexicon_enu.top"));
  model.compile();
  xu::log::CapturingSink log;
  EXPECT_FALSE(model.generateDOT("graph", path("model.dot")));
  EXPECT_FALSE(QFile::exists(path("model.dot")));
  std::vector<xu::log::Record> errors;
  for (const auto& record : log.records())
    if (record.level <= 2) errors.push_back(record);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].text, "Cannot generate a BNF from an empy model");
  EXPECT_EQ(errors[1].text, "Try to load a top file, first");
  for (const auto& record : errors) {
    EXPECT_EQ(record.category, "Dialog.Model.personalData");
    EXPECT_EQ(record.function, "ZE::Dialog::DialogModelPrivate::generateDOT");
  }
  EXPECT_FALSE(model.generateJSON(path("model.json")));
  EXPECT_FALSE(QFile::exists(path("model.json")));
}

TEST_F(ExportsTest, AModelWithoutGroupsWritesAndLogsNothing) {
  loadFixtures();  // not compiled
  xu::log::CapturingSink log;
  EXPECT_FALSE(model.generateDOT("graph", path("model.dot")));
  EXPECT_FALSE(model.generateJSON(path("model.json")));
  EXPECT_TRUE(log.records().empty());
  EXPECT_TRUE(QDir(out.path()).isEmpty());
}

}  // namespace
