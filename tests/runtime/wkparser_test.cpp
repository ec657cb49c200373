// The wiki lookup's walk of an article, without the network: infobox fields
// through the linker, the focus topic, sentences and word counts, formatting
// templates and links, and what goes to the holder's map without a data
// manager.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "elements/wiki/wikilookup.h"
#include "wiki_support.h"
#include "xu/log.h"

using namespace ZE::Dialog;

namespace {

// Each test gets the linker folders and a recording memory behind a data manager, and builds its
// own parser.
class WikiWalkTest : public ::testing::Test {
protected:
  vxtest::WikiFolders folders;
  boost::shared_ptr<vxtest::RecordingMemory> memory = boost::make_shared<vxtest::RecordingMemory>();
  DataManagerPtr data = boost::make_shared<DataManager>(memory, PreferenceProviderPtr());
};

// "Il chante" has no closing period, so it is no sentence. The field taille is missing from the
// linker, so it is listed with its box kind and an empty third column. The box kind itself goes to
// "what".
TEST_F(WikiWalkTest, InfoboxFieldsReachMemoryAndTheFocus) {
  WKParser wiki(data, nullptr);
  QString focus;
  EXPECT_TRUE(wiki.parseArticle(QStringLiteral("{{Infobox Personnalité | naissance = 1950 | taille = 2 }} "
                                               "Il est né. Il chante"),
                                &focus));
  EXPECT_EQ(memory->text("Dialog/People/naissance"), "1950 ");
  EXPECT_EQ(memory->text("Dialog/People/what"), "Personnalité");
  EXPECT_EQ(focus, QStringLiteral("people"));
  EXPECT_EQ(wiki.getSentences(), QStringList{"Il est né "});
  EXPECT_EQ(folders.missingFields(), QStringLiteral("Personnalité\ttaille\t\n"));
}

// Five thousand repeats of taille give one line, and the 300 distinct unknown fields stay within
// kMaxMissingFields lines. A later parse, by the same parser or another one, adds nothing.
TEST_F(WikiWalkTest, UnknownVariablesAreListedOnceAndBoundedPerPage) {
  QString article = QStringLiteral("{{Infobox Personnalité");
  for (int i = 0; i < 5000; ++i) article += QStringLiteral(" | taille = 2");
  for (int i = 0; i < 300; ++i) article += QStringLiteral(" | champ%1 = x").arg(i);
  article += QStringLiteral(" | naissance = 1950 }}");
  WKParser wiki(data, nullptr);
  EXPECT_TRUE(wiki.parseArticle(article, nullptr));
  const QStringList lines = folders.missingFields().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  EXPECT_EQ(lines.count(QStringLiteral("Personnalité\ttaille\t")), 1);
  EXPECT_LE(lines.size(), WikiContext::kMaxMissingFields);
  // The same page again, and another that knows the same field: nothing new.
  EXPECT_TRUE(wiki.parseArticle(article, nullptr));
  WKParser(data, nullptr).parseArticle(QStringLiteral("{{Infobox Personnalité | taille = 3 }}"), nullptr);
  EXPECT_EQ(folders.missingFields().split(QLatin1Char('\n'), Qt::SkipEmptyParts), lines);
}

// Chanteur is not in the linker, yet nom is mapped through the Personnalité entry. A Citation box
// makes the parse return false and writes no field.
TEST_F(WikiWalkTest, VariablesOfOtherKindsAndOtherBoxes) {
  WKParser wiki(data, nullptr);
  // An unknown kind still maps a variable another kind knows.
  EXPECT_TRUE(wiki.parseArticle(QStringLiteral("{{Infobox Chanteur | nom = Brel }}"), nullptr));
  EXPECT_EQ(memory->text("Dialog/People/name"), "Brel ");
  // A box that is no infobox takes its variables but looks nothing up.
  memory->clearCalls();
  EXPECT_FALSE(wiki.parseArticle(QStringLiteral("{{Citation | nom = X }}"), nullptr));
  EXPECT_TRUE(memory->calls("write Dialog/People/name X").empty());
}

// Each dropped marker leaves a blank behind, hence the runs of spaces. unité spaces out its digits
// and punctuation, and lang keeps only its last argument. A Fichier link vanishes whole, while an
// Image link stays as words.
TEST_F(WikiWalkTest, TemplatesAndLinksHandTheirTextToTheSentence) {
  struct Case {
    const char* text;
    const char* sentence;
  };
  const Case cases[] = {
      {"Il mesure {{unité|1.80|m}}.", "Il mesure 1 . 80  m   "},
      {"Dit {{lang|en|hello world}}.", "Dit hello world  "},
      {"Dit {{lang|fr}} bonjour.", "Dit bonjour "},
      {"Vit à [[Paris]].", "Vit à Paris  "},
      {"Vit à [[Paris|la ville]].", "Vit à la ville   "},
      {"Voir [[Fichier:x.jpg|vignette|Texte]] ici.", "Voir  ici "},
      {"Voir [[Image:x.jpg]] ici.", "Voir Image:x . jpg  ici "},
      {"Un PIPE mot.", "Un PIPE mot "},
      {"Né le {{formatnum:1950}}.", "Né le 1950   "},
  };
  for (const Case& c : cases) {
    WKParser wiki(data, nullptr);
    wiki.parseArticle(QString::fromUtf8(c.text), nullptr);
    EXPECT_EQ(wiki.getSentences(), QStringList{QString::fromUtf8(c.sentence)}) << c.text;
  }
}

TEST_F(WikiWalkTest, SentencesAndWordCounts) {
  WKParser wiki(data, nullptr);
  wiki.parseArticle(QStringLiteral("Un mot. . Reste sans point"), nullptr);
  // The lone ". " closes an empty sentence, and "Reste sans point" has no period, so it is not
  // kept.
  EXPECT_EQ(wiki.getSentences(), (QStringList{"Un mot ", ""}));
  wiki.parseArticle(QStringLiteral("Un autre."), nullptr);
  // Word counts add up across parses by the same parser, so "Un" counts 2. A word outside any
  // sentence still counts, and an unknown word gives -1.
  EXPECT_EQ(wiki.getWordCount(QStringLiteral("Un")), 2);
  EXPECT_EQ(wiki.getWordCount(QStringLiteral("Reste")), 1);
  EXPECT_EQ(wiki.getWordCount(QStringLiteral("absent")), -1);
}

TEST_F(WikiWalkTest, WithoutADataManagerTheHoldersMapReceivesTheFields) {
  QMap<QString, QString> variables;
  variables.insert(QStringLiteral("Dialog/People/old"), QStringLiteral("stale"));
  variables.insert(QStringLiteral("other"), QStringLiteral("kept"));
  xu::log::CapturingSink sink;
  // Without a data manager the fields go to the given map. The old Dialog/People key is removed
  // while "other" is kept. The linker line with only two columns is logged as incorrect.
  WKParser wiki(DataManagerPtr(), &variables);
  EXPECT_TRUE(wiki.parseArticle(QStringLiteral("{{Infobox Ville | pays = France }}"), nullptr));
  EXPECT_EQ(variables.value("Dialog/People/country"), QStringLiteral("France"));
  EXPECT_EQ(variables.value("Dialog/People/what"), QStringLiteral("Ville"));
  EXPECT_FALSE(variables.contains("Dialog/People/old"));
  EXPECT_EQ(variables.value("other"), QStringLiteral("kept"));
  bool incorrect = false;
  for (const auto& record : sink.records())
    incorrect = incorrect || record.text == "Incorrect linker Broken\tline";
  EXPECT_TRUE(incorrect);
}

// The stray "]]" ends the parse, yet the call returns true and keeps the box and the sentence that
// came before.
TEST_F(WikiWalkTest, ASyntaxErrorKeepsWhatCameBefore) {
  WKParser wiki(data, nullptr);
  EXPECT_TRUE(wiki.parseArticle(QStringLiteral("{{Infobox Personnalité | nom = Ann }} Elle chante. ]] Perdu."),
                                nullptr));
  EXPECT_EQ(wiki.getSentences(), QStringList{"Elle chante "});
}

}  // namespace

// A user folder whose name is bytes of no encoding gets the list of unknown
// variables under those bytes.
TEST_F(WikiWalkTest, TheListGoesToAUserFolderNamedByItsBytes) {
  // The file is read through std::ifstream on the raw bytes of the folder name.
  const std::string user = folders.user.path().toStdString() + "/user\xff\xfe";
  xu::path::setUserDataFolder(user);
  WKParser wiki(data, nullptr);
  EXPECT_TRUE(wiki.parseArticle(QStringLiteral("{{Infobox Personnalité | naissance = 1950 | taille = 2 }} Il chante"), nullptr));
  std::ifstream in(user + "/dialog/wikiMissingFields.txt");
  std::stringstream listed;
  listed << in.rdbuf();
  EXPECT_EQ(listed.str(), "Personnalité\ttaille\t\n");
  // Qt, which names files by text, could not remove it.
  std::filesystem::remove_all(user);
}
