// The driver's harness operations, run on the example topics with their log
// lines checked.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "compiler/ruletree.h"
#include "contenttester.h"
#include "xu/log.h"

using namespace ZE::Dialog;

namespace {

QString examples() { return QDir(QStringLiteral(VX_TEST_DIR "/../examples/topics")).absolutePath(); }

// The texts logged by the driver (category "Dialog.ContentTester") and, when
// `category` names another, by that one.
QStringList logged(const xu::log::CapturingSink& sink, const char* category = "Dialog.ContentTester") {
  QStringList texts;
  for (const xu::log::Record& record : sink.records())
    if (record.category == category && record.level == 4) texts << QString::fromStdString(record.text);
  return texts;
}

// The lines that start with `prefix`.
QStringList startingWith(const QStringList& lines, const QString& prefix) {
  QStringList found;
  for (const QString& line : lines)
    if (line.startsWith(prefix)) found << line;
  return found;
}

// "<prefix><n> ms", the duration as a whole number.
bool isTiming(const QString& line, const QString& prefix) {
  static const QRegularExpression number(QStringLiteral("^\\d+ ms$"));
  return line.startsWith(prefix) && number.match(line.mid(prefix.size())).hasMatch();
}

class HarnessTest : public ::testing::Test {
protected:
  void SetUp() override {
    saved = ContentTester::rootDirs();
    ContentTester::rootDirs() = QStringList{examples()};
  }
  void TearDown() override { ContentTester::rootDirs() = saved; }

  static QStringList topicNames(const QList<boost::shared_ptr<RuleTree>>& topics) {
    QStringList names;
    for (const boost::shared_ptr<RuleTree>& topic : topics) names << topic->getName();
    return names;
  }

  QStringList saved;
};

TEST_F(HarnessTest, ExecuteLoadsAndKeepsTheLanguagesTopicsLexiconFirst) {
  xu::log::CapturingSink sink;
  ContentTester tester(false);
  tester.execute(QStringLiteral("frf"));
  EXPECT_EQ(topicNames(tester.getKeptTopics()), (QStringList{"lexicon_maison", "maison"}));
  EXPECT_EQ(logged(sink, "Dialog"), (QStringList{"Load " + examples() + "/lexicon_maison_frf.top",
                                                 "Load " + examples() + "/maison_frf.top"}));
  EXPECT_FALSE(tester.hasFailures());
}

TEST_F(HarnessTest, ExecuteSkipsWhatItCannotLoadAndKeepsTheRest) {
  ContentTester::rootDirs() = QStringList{QDir(QStringLiteral("fixtures/run")).absolutePath()};
  xu::log::CapturingSink sink;
  ContentTester tester(false);
  tester.execute(QStringLiteral("frf"));
  // The broken, undefined-concept and hostile topics are logged and skipped
  // or kept as the model loaded them; the readable ones are all kept.
  const QStringList names = topicNames(tester.getKeptTopics());
  for (const char* name : {"lexicon_animaux", "lexicon_couleurs", "greetings", "hellofrf"})
    EXPECT_TRUE(names.contains(QString::fromUtf8(name))) << name;
  EXPECT_FALSE(names.contains(QStringLiteral("broken")));
  EXPECT_TRUE(tester.hasFailures());
}

TEST_F(HarnessTest, TesterOverASuppliedModelKeepsItsFrenchTopics) {
  DialogModel model{DataManagerPtr(), ServicePtr(), ServicePtr()};
  ContentTester reader(false);
  for (const QString& path : reader.getTopFilesPath("enu") + reader.getTopFilesPath("frf"))
    model.execute(reader.parse(path));
  // Topics of the supplied model, "frf" only, ordered by name.
  ContentTester over(model, false);
  EXPECT_EQ(topicNames(over.getKeptTopics()), (QStringList{"lexicon_maison", "maison"}));
}

TEST_F(HarnessTest, WordFrequenciesLogTheTenWordsInOrder) {
  ContentTester tester(false);
  tester.execute(QStringLiteral("frf"));
  xu::log::CapturingSink sink;
  tester.testWordFrequencies();
  const QStringList counts = startingWith(logged(sink), QStringLiteral("count "));
  // Inputs and outputs both count: "de" is in "salle de bain", "de la" and
  // the output "pas de souci".
  EXPECT_EQ(counts.join('|').toStdString(),
            "count est: 2|count qu'est: 0|count tu: 1|count de: 3|count la: 3|count moi: 0|count donne: 0|"
            "count main: 0|count météo: 0|count chocolat: 0");
}

TEST_F(HarnessTest, MarkovInitialisationIsTimed) {
  ContentTester tester(false);
  tester.execute(QStringLiteral("enu"));
  xu::log::CapturingSink sink;
  tester.initMarkovGenerator();
  const QStringList lines = startingWith(logged(sink), QStringLiteral("Time to init the generator: "));
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(isTiming(lines[0], QStringLiteral("Time to init the generator: "))) << lines[0].toStdString();
}

TEST_F(HarnessTest, GrammarOfTheKeptTopicsGoesToTheNamedFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ContentTester tester(false);
  tester.execute(QStringLiteral("frf"));
  ASSERT_TRUE(tester.generateBNF(QStringLiteral("frf"), dir.path() + QLatin1Char('/')));
  QFile grammar(dir.path() + QStringLiteral("/BNFfrf.bnf"));
  ASSERT_TRUE(grammar.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(grammar.readAll());
  EXPECT_TRUE(text.contains(QStringLiteral("lumière"))) << text.toStdString();
  EXPECT_EQ(tester.generatePlaceholder(QStringLiteral("a"), QStringLiteral("b")),
            QStringList{QStringLiteral("This feature is not implemented yet")});
}

}  // namespace
