// The driver's harness operations, run on the example topics with their log
// lines checked.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <memory>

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

// The logged lines that start with one of `prefixes`, each checked to be
// "<prefix><n> ms", the duration a whole number.
QStringList timings(const xu::log::CapturingSink& sink, const QStringList& prefixes) {
  static const QRegularExpression duration(QStringLiteral("^\\d+ ms$"));
  QStringList found;
  for (const QString& line : logged(sink))
    for (const QString& prefix : prefixes)
      if (line.startsWith(prefix)) {
        EXPECT_TRUE(duration.match(line.mid(prefix.size())).hasMatch()) << line.toStdString();
        found << prefix;
      }
  return found;
}

const QStringList kCompilationTimings{"Execution time: ", "Compilation time: ", "Activation time: ",
                                      "Deactivation time: ", "Reactivation time: "};

// Makes a folder the working folder while it lives.
class WorkingFolder {
public:
  explicit WorkingFolder(const QString& path) : before(QDir::currentPath()) { QDir::setCurrent(path); }
  ~WorkingFolder() { QDir::setCurrent(before); }

private:
  QString before;
};

class HarnessTest : public ::testing::Test {
public:
  // A tester that loaded the example topics of `language`.
  static std::unique_ptr<ContentTester> loaded(const char* language) {
    std::unique_ptr<ContentTester> tester(new ContentTester(false));
    tester->execute(QString::fromLatin1(language));
    return tester;
  }

protected:
  void SetUp() override {
    saved = ContentTester::rootDirs();
    ContentTester::rootDirs() = {QFile::encodeName(examples())};
  }
  void TearDown() override { ContentTester::rootDirs() = saved; }

  static QStringList topicNames(const QList<boost::shared_ptr<RuleTree>>& topics) {
    QStringList names;
    for (const boost::shared_ptr<RuleTree>& topic : topics) names << topic->getName();
    return names;
  }

  QList<QByteArray> saved;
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
  ContentTester::rootDirs() = {QFile::encodeName(QDir(QStringLiteral("fixtures/run")).absolutePath())};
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
  for (const QByteArray& path : reader.getTopFilesPath("enu") + reader.getTopFilesPath("frf"))
    model.execute(reader.parse(path));
  // Topics of the supplied model, "frf" only, ordered by name.
  ContentTester over(model, false);
  EXPECT_EQ(topicNames(over.getKeptTopics()), (QStringList{"lexicon_maison", "maison"}));
}

TEST_F(HarnessTest, CompilationTimingsSaveTheModelInTheWorkingFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  xu::log::CapturingSink sink;
  ContentTester tester(false);
  {
    WorkingFolder work(dir.path());
    tester.testCompilationPerformances(QStringLiteral("frf"));
  }
  EXPECT_EQ(timings(sink, kCompilationTimings), kCompilationTimings);
  EXPECT_EQ(logged(sink, "Dialog").size(), 2);  // the two "Load " lines

  // The saved model holds the loaded topics; the kept ones end active.
  const QString saved = dir.path() + QStringLiteral("/testSerializationModel");
  ASSERT_TRUE(QFile::exists(saved));
  DialogModel reloaded(saved, DataManagerPtr(), ServicePtr(), ServicePtr());
  EXPECT_EQ(topicNames(reloaded.getTopics(QStringLiteral("frf"))), (QStringList{"lexicon_maison", "maison"}));
  for (const boost::shared_ptr<RuleTree>& topic : tester.getKeptTopics()) EXPECT_TRUE(topic->isActive());
}

TEST_F(HarnessTest, CompilationTimingsSaveIntoTheNamedFolderOnly) {
  QTemporaryDir work, target;
  ASSERT_TRUE(work.isValid() && target.isValid());
  WorkingFolder in(work.path());
  ContentTester tester(false);
  tester.testCompilationPerformances(QStringLiteral("enu"), target.path());
  EXPECT_TRUE(QFile::exists(target.path() + QStringLiteral("/testSerializationModel")));
  EXPECT_EQ(QDir(work.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList());
}

TEST_F(HarnessTest, AModelThatCannotBeSavedIsReportedAndTheTimingsGoOn) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  xu::log::CapturingSink sink;
  ContentTester tester(false);
  tester.testCompilationPerformances(QStringLiteral("frf"), dir.path() + QStringLiteral("/missing"));
  EXPECT_EQ(timings(sink, kCompilationTimings), kCompilationTimings);
  int errors = 0;
  for (const xu::log::Record& record : sink.records())
    if (record.category == "Dialog.ContentTester" && record.level == 2) {
      ++errors;
      EXPECT_NE(record.text.find("Cannot save the model to " + dir.path().toStdString() + "/missing/"),
                std::string::npos)
          << record.text;
    }
  EXPECT_EQ(errors, 1);
}

TEST_F(HarnessTest, SuppliedModelIsNeitherLoadedCompiledNorSaved) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  DialogModel model{DataManagerPtr(), ServicePtr(), ServicePtr()};
  ContentTester reader(false);
  for (const QByteArray& path : reader.getTopFilesPath("frf")) model.execute(reader.parse(path));
  ContentTester over(model, false);
  xu::log::CapturingSink sink;
  {
    WorkingFolder work(dir.path());
    over.testCompilationPerformances(QStringLiteral("frf"), dir.path());
  }
  EXPECT_EQ(timings(sink, kCompilationTimings), kCompilationTimings);
  EXPECT_TRUE(logged(sink, "Dialog").isEmpty());
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList());
  // The activation went to the caller's topics.
  for (const boost::shared_ptr<RuleTree>& topic : model.getTopics(QStringLiteral("frf")))
    EXPECT_TRUE(topic->isActive());
}

// A tester that loaded, compiled and activated the topics of `language` under
// `folder` (the timing harness does the three), its saved model in `scratch`.
std::unique_ptr<ContentTester> compiled(const QString& folder, const QString& language, const QTemporaryDir& scratch) {
  ContentTester::rootDirs() = {QFile::encodeName(folder)};
  std::unique_ptr<ContentTester> tester(new ContentTester(false));
  tester->testCompilationPerformances(language, scratch.path());
  return tester;
}

QString harnessFixtures() { return QDir(QStringLiteral("fixtures/harness")).absolutePath(); }

TEST_F(HarnessTest, FastMatchingFindsEveryStandardTriggerSentenceAgain) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  ContentTester tester(false);
  tester.execute(QStringLiteral("enu"));
  tester.testCompilationPerformances(QStringLiteral("frf"), scratch.path());
  xu::log::CapturingSink sink;
  tester.testFastMatchingPerformances();
  const QStringList lines = logged(sink);
  ASSERT_EQ(lines.size(), 10) << lines.join('\n').toStdString();
  // The topics in the order they were loaded: lexicons, then by name.
  EXPECT_EQ(lines.mid(0, 5), (QStringList{"Matching lexicon_food (1/5)", "Matching cafe (2/5)", "Matching smalltalk (3/5)",
                                          "Matching lexicon_maison (4/5)", "Matching maison (5/5)"}));
  // Every generated sentence of the standard trigger rules (wildcards,
  // concepts and optional words included) finds its own rule alone.
  const QString total = lines[5].section('/', 1);
  EXPECT_GT(total.toInt(), 100);
  EXPECT_EQ(lines.mid(5, 4), (QStringList{"Correct Matching: " + total + "/" + total,
                                          "Almost Correct Matching: 0/" + total, "Incorrect Matching: 0/" + total,
                                          "Multiple Matching: 0/" + total}));
  EXPECT_EQ(timings(sink, {"Matching time: "}), QStringList{"Matching time: "});
}

TEST_F(HarnessTest, FastMatchingListsTheSentencesThatFindAnotherRule) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const std::unique_ptr<ContentTester> tester = compiled(harnessFixtures(), QStringLiteral("frf"), scratch);
  // "bonjour robot" is the input of a rule of each of two topics.
  xu::log::CapturingSink both;
  tester->testFastMatchingPerformances();
  QStringList lines = logged(both);
  // Each of its two sentences finds both rules and picks one at random: its
  // own (correct) or the other (almost correct).
  const QStringList correct = startingWith(lines, QStringLiteral("Correct Matching: "));
  const QStringList almost = startingWith(lines, QStringLiteral("Almost Correct Matching: "));
  ASSERT_EQ(correct.size(), 1);
  ASSERT_EQ(almost.size(), 1);
  EXPECT_EQ(correct[0].section(' ', 2).section('/', 0, 0).toInt() + almost[0].section(' ', 3).section('/', 0, 0).toInt(),
            5)
      << lines.join('\n').toStdString();
  EXPECT_TRUE(lines.contains("Incorrect Matching: 0/5")) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines.contains("Multiple Matching: 2/5")) << lines.join('\n').toStdString();

  // With the topic "premier" inactive, its "bonjour robot" finds the rule of
  // "second" (a listed mismatch) and "au revoir" finds nothing (incorrect, not
  // listed).
  for (const boost::shared_ptr<RuleTree>& topic : tester->getKeptTopics())
    if (topic->getName() == QLatin1String("premier")) topic->deactivate();
  xu::log::CapturingSink one;
  tester->testFastMatchingPerformances();
  lines = logged(one);
  const int incorrect = lines.indexOf("Incorrect Matching: 2/5");
  ASSERT_GE(incorrect, 0) << lines.join('\n').toStdString();
  EXPECT_EQ(lines.mid(incorrect - 2, 5),
            (QStringList{"Correct Matching: 3/5", "Almost Correct Matching: 0/5", "Incorrect Matching: 2/5",
                         "bonjour robot(correct: u model:standard app: topic:premier lang:frf line:4 matched: "
                         "u model:standard app: topic:second lang:frf line:4)",
                         "Multiple Matching: 0/5"}));
}

TEST_F(HarnessTest, OneInputStopsAtTheFirstRuleModelAndMatcherThatAnswer) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const std::unique_ptr<ContentTester> tester = compiled(examples(), QStringLiteral("frf"), scratch);
  const QStringList prefixes{"Time for ", "Total Matching time: "};
  const auto timed = [&](const QString& input) {
    xu::log::CapturingSink sink;
    tester->testMatching(input, QStringLiteral("frf"));
    QStringList labels;
    for (const QString& line : startingWith(logged(sink), QString()))
      for (const QString& prefix : prefixes)
        if (line.startsWith(prefix)) labels << line.section(':', 0, 0);
    timings(sink, {"Total Matching time: "});
    return labels;
  };
  // The standard model and the fast matcher answer at once.
  EXPECT_EQ(timed(QStringLiteral("bonjour robot")), (QStringList{"Time for 0,0", "Total Matching time"}));
  // Nothing answers: every model with every matcher, indices in order.
  QStringList all;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) all << QStringLiteral("Time for %1,%2").arg(i).arg(j);
  all << "Total Matching time";
  EXPECT_EQ(timed(QStringLiteral("xylophone quantique")), all);
}

TEST_F(HarnessTest, WordFrequenciesLogTheTenWordsInOrder) {
  const std::unique_ptr<ContentTester> tester = loaded("frf");
  xu::log::CapturingSink sink;
  tester->testWordFrequencies();
  const QStringList counts = startingWith(logged(sink), QStringLiteral("count "));
  // Inputs and outputs both count: "de" is in "salle de bain", "de la" and
  // the output "pas de souci".
  EXPECT_EQ(counts.join('|').toStdString(),
            "count est: 2|count qu'est: 0|count tu: 1|count de: 3|count la: 3|count moi: 0|count donne: 0|"
            "count main: 0|count météo: 0|count chocolat: 0");
}

TEST_F(HarnessTest, WordFrequenciesNameTheTopicThatPlaysMusic) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  // The examples have no rule for "joue musique": no closing line.
  {
    const std::unique_ptr<ContentTester> tester = compiled(examples(), QStringLiteral("frf"), scratch);
    xu::log::CapturingSink sink;
    tester->testWordFrequencies();
    EXPECT_TRUE(startingWith(logged(sink), QStringLiteral("end match ")).isEmpty());
  }
  const std::unique_ptr<ContentTester> tester = compiled(harnessFixtures(), QStringLiteral("frf"), scratch);
  xu::log::CapturingSink sink;
  tester->testWordFrequencies();
  const QStringList lines = logged(sink);
  EXPECT_TRUE(lines.contains(QStringLiteral("count donne: 1"))) << lines.join('\n').toStdString();
  EXPECT_EQ(lines.last(), QStringLiteral("end match musique"));
}

TEST_F(HarnessTest, MarkovInitialisationIsTimed) {
  const std::unique_ptr<ContentTester> tester = loaded("enu");
  xu::log::CapturingSink sink;
  tester->initMarkovGenerator();
  EXPECT_EQ(timings(sink, {"Time to init the generator: "}), QStringList{"Time to init the generator: "});
}

TEST_F(HarnessTest, GrammarOfTheKeptTopicsGoesToTheNamedFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::unique_ptr<ContentTester> tester = loaded("frf");
  ASSERT_TRUE(tester->generateBNF(QStringLiteral("frf"), dir.path() + QLatin1Char('/')));
  QFile grammar(dir.path() + QStringLiteral("/BNFfrf.bnf"));
  ASSERT_TRUE(grammar.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(grammar.readAll());
  EXPECT_TRUE(text.contains(QStringLiteral("lumière"))) << text.toStdString();
  EXPECT_EQ(tester->generatePlaceholder(QStringLiteral("a"), QStringLiteral("b")),
            QStringList{QStringLiteral("This feature is not implemented yet")});
}

}  // namespace
