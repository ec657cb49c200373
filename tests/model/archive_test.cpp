// The compiled-model archive: round trips of a model that holds every element
// class (structure, identity, behaviour), what is not archived, the error
// paths, and thousands of damaged copies of a small archive.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTime>
#include <algorithm>
#include <boost/archive/archive_exception.hpp>
#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>
#include <memory>
#include <random>
#include <typeinfo>

#include "compiler/dfa.h"
#include "compiler/dfabuilder.h"
#include "compiler/modelrule.h"
#include "compiler/nfa.h"
#include "compiler/nfanode.h"
#include "compiler/rulemanager.h"
#include "compiler/ruletree.h"
#include "elements/dlgconcept.h"
#include "elements/dlgelementmanager.h"
#include "elements/dlgenumerate.h"
#include "elements/dlgevent.h"
#include "elements/dlgfunction.h"
#include "elements/dlgfunctor.h"
#include "elements/dlgtag.h"
#include "elements/dlgword.h"
#include "model/archiveseal.h"
#include "model/dialogmodel.h"
#include "parser/dialogparser.h"
#include "runtime/datamanager.h"
#include "runtime/localmemory.h"
#include "xu/log.h"
#include "zeerror.h"
#include "semantic_support.h"

using namespace ZE::Dialog;
using semantic_support::parseFile;

namespace {

// Takes the list by value and sorts the copy, so lexicons, sentences and function sets whose order
// may differ between models still compare equal line for line.
QStringList sorted(QStringList list) {
  list.sort();
  return list;
}

// Everything a user of the model can observe, in a stable order.
QStringList describe(DialogModel& model) {
  // Only the "enu" and "frf" topics are described, so topics in any other language never take part
  // in the comparisons.
  QStringList lines;
  for (const QString& language : {QStringLiteral("enu"), QStringLiteral("frf")}) {
    for (const auto& topic : model.getTopics(language)) {
      QStringList counts;
      // One rule count per type from 1 to 11, joined by commas; a type outside that range is not
      // compared.
      for (int type = 1; type <= 11; ++type) counts << QString::number(topic->getRules(type).size());
      lines << "topic " + language + " " + topic->getName() + " " + counts.join(',');
    }
  }
  for (ModelRule* rule : model.getRules()) {
    if (!rule) continue;
    QStringList sentences;
    // Sentences are generated with a cap of 100000, then sorted below, so two models match only if
    // they produce the same set under that cap.
    rule->generateSentences(sentences, 100000);
    QStringList subRules;
    // A null sub-rule is written as -1, so a link that a load failed to restore still changes the
    // description.
    for (ModelRule* sub : rule->getSubRules()) subRules << QString::number(sub ? sub->getId() : -1);
    lines << QStringLiteral("rule %1 [%2] type %3 model %4 depth %5 parent %6 active %7 loaded %8 "
                            "priority %9 concept %10 used %11 subs %12")
                 .arg(rule->getId())
                 .arg(rule->getDescription())
                 .arg(rule->getType())
                 .arg(rule->getModel())
                 .arg(rule->getDepth())
                 .arg(rule->getParentId())
                 .arg(rule->isActive())
                 .arg(rule->isLoaded())
                 .arg(rule->getPriority())
                 .arg(rule->getConceptName())
                 .arg(rule->isUsed())
                 .arg(subRules.join(','));
    // The stored BNF and the NFA text are compared as text, so any change in how a rule was
    // rebuilt shows here.
    lines << "  bnf " + rule->getStoredBnf();
    lines << "  nfa " + QString::fromStdString(rule->getNfaText());
    lines << "  lexicon " + sorted(rule->getLexicon()).join('|');
    lines << "  sentences " + sorted(sentences).join('|');
  }
  auto manager = model.getElementManager();
  lines << "elements " + QString::number(manager->getElementCount());
  lines << "functions " + QString::number(manager->getFunctions().size());
  QStringList functionClasses;
  // The dynamic class name is part of each line, so a loaded function must come back as the same
  // subclass, not only with the same id and name.
  for (DlgFunction* function : manager->getFunctions())
    functionClasses << QString::fromLatin1(typeid(*function).name()) + " " +
                           QString::number(function->getFunctionId()) + " " + function->getName();
  lines << "function classes " + sorted(functionClasses).join('|');
  // The words include one with a non-ASCII letter, and each is looked up in both languages, so
  // frequencies must survive per language.
  for (const QString word : {"hello", "robot", "red", "bonjour", "lumière"})
    lines << QStringLiteral("frequency %1 %2 %3")
                 .arg(word)
                 .arg(model.getWordFrequency(word, "enu"))
                 .arg(model.getWordFrequency(word, "frf"));
  // Both directions of the "ctx" translation set in fill appear on one line, separated by a bar.
  lines << "translation " + model.translate("ctx", "hello") + "|" + model.reverseTranslate("ctx", "bonjour");
  lines << "phonetic " + QString::number(model.getPhoneticMatching());
  return lines;
}

// Counts loop nodes of each rule's input NFA whose first successor is in that same NFA's node
// list; value(0) yields null for a node without successors, and null is never in the list.
int countSelfLoops(DialogModel& model) {
  int loops = 0;
  for (ModelRule* rule : model.getRules()) {
    if (!rule || !rule->getInputNfa()) continue;
    QList<NfaNode*> nodes;
    rule->getInputNfa()->getNodes(nodes);
    // A loop's edge goes back to a node of the same automaton, not a copy.
    for (NfaNode* node : nodes)
      if (node->isLoop() && nodes.contains(node->getNext().value(0))) ++loops;
  }
  return loops;
}

// SetUp and TearDown both reset the two process-wide switches, because some tests change them and
// a load can change them too; without the reset one test's setting would reach the next.
class ArchiveTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    DialogModel::setSemanticModelEnabled(false);
    DialogModel::setStatisticalMatchingOnly(false);
  }
  void TearDown() override {
    DialogModel::setSemanticModelEnabled(false);
    DialogModel::setStatisticalMatchingOnly(false);
  }
  // Every file a test writes goes into the temporary folder, which is removed with the fixture.
  QString path(const QString& name) const { return dir.filePath(name); }

  // A model with both languages, a raised event, a lowered tag, translations.
  void fill(DialogModel& model) {
    // Compiling comes last, after the event, the deactivated tag and the translations, so the
    // compiled state that gets archived is built from the final model.
    model.execute(parseFile("fixtures/archive/archive_enu.top"));
    model.execute(parseFile("fixtures/archive/archive_frf.top"));
    model.setTranslation("ctx", "hello", "bonjour");
    // The key holds control characters and the value holds an embedded NUL; passing the length 10
    // makes fromUtf8 keep the NUL instead of stopping at it.
    model.setTranslation("ctx", QString::fromUtf8("line\nbreak\r\x1a"), QString::fromUtf8("nul\0inside", 10));
    model.setPhoneticMatching(true);
    model.setEventTimeout("Door/Opened", 5000);
    // The raise time carries milliseconds (456), which the round trip test later checks exactly.
    ASSERT_TRUE(model.raiseEvent("Door/Opened", "1", QTime(10, 20, 30, 456)));
    model.deactivate("ask", "archive", "enu");
    model.compile();
  }

  // The compiled standard automaton, as its JSON view.
  QString compiledView(DialogModel& model, const QString& name) {
    // Returns an empty string when writing or reading the JSON fails, and callers assert on
    // emptiness to catch that.
    if (!model.generateJSON(path(name))) return QString();
    QFile file(path(name));
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
  }

  QTemporaryDir dir;
};

TEST_F(ArchiveTest, RoundTripKeepsStructureBehaviourAndIdentity) {
  DialogModel original(boost::make_shared<DataManager>(), ServicePtr(), ServicePtr());
  fill(original);
  // The switch is on only while saving, and is turned off again before anything is loaded; the
  // loaded model turning it back on then shows that the archive stores it and the load restores
  // it.
  DialogModel::setStatisticalMatchingOnly(true);
  original.serialize(path("first.model"));
  DialogModel::setStatisticalMatchingOnly(false);
  // The description is taken after the switch is back off, so it is compared under the same
  // setting as the other models.
  const QStringList expected = describe(original);
  ASSERT_GT(countSelfLoops(original), 0);
  const QString automaton = compiledView(original, "original.json");
  ASSERT_FALSE(automaton.isEmpty());

  // Built with a null data manager; the checks further down expect the loaded model to have a data
  // manager that is not the original's.
  DialogModel loaded{DataManagerPtr(), ServicePtr(), ServicePtr()};
  loaded.deserialize(path("first.model"));
  EXPECT_TRUE(loaded.isLoaded());
  EXPECT_TRUE(DialogModel::getStatisticalMatchingOnly());  // restored process-wide
  EXPECT_EQ(describe(loaded), expected);

  // Save the loaded model and load that again.
  loaded.serialize(path("second.model"));
  // The constructor that takes a path loads the archive at once, so this is a second round trip,
  // starting from a model that was itself loaded.
  DialogModel again(path("second.model"), DataManagerPtr(), ServicePtr(), ServicePtr());
  EXPECT_EQ(describe(again), expected);
  EXPECT_EQ(countSelfLoops(again), countSelfLoops(original));
  // The compiled automaton's JSON must be identical, not merely equivalent in its matches.
  EXPECT_EQ(compiledView(again, "again.json"), automaton);

  // One data manager and one rule manager, shared by every holder.
  auto manager = again.getElementManager();
  ASSERT_TRUE(manager->getDataManager());
  EXPECT_NE(manager->getDataManager(), original.getElementManager()->getDataManager());
  // Each rule listed by the model must be the very object the rule manager returns for its id, and
  // each sub-rule the same object that getRule returns, so links are shared pointers rather than
  // separate copies.
  const auto rules = boost::dynamic_pointer_cast<RuleManager>(manager->getRuleManager());
  ASSERT_TRUE(rules);
  for (ModelRule* rule : again.getRules()) {
    ASSERT_TRUE(rule);
    EXPECT_EQ(rules->get(rule->getId()), rule);
    for (ModelRule* sub : rule->getSubRules()) EXPECT_EQ(again.getRule(sub->getId()), sub);
  }

  // Element state.
  auto* event = dynamic_cast<DlgEvent*>(manager->get("Door/Opened", ElementType::Event));
  ASSERT_TRUE(event);
  EXPECT_EQ(event->getTimeout(), 5000);
  // The exact time raised in fill, down to the milliseconds, must come back.
  EXPECT_EQ(event->getRaiseTime(), QTime(10, 20, 30, 456));
  DlgTag* tag = manager->getTag("ask", "enu", "archive", -1);
  ASSERT_TRUE(tag);
  EXPECT_FALSE(tag->isActive());
  DlgWord* word = manager->getWord("hello", "enu");
  ASSERT_TRUE(word);
  // The phonetic form is compared with the original model's, not with a fixed value.
  EXPECT_EQ(word->getPhonetic(), original.getElementManager()->getWord("hello", "enu")->getPhonetic());
  DlgDynamic* pets = manager->getDynamicConcept("pets", "enu");
  ASSERT_TRUE(pets);
  // The loaded dynamic concept has neither automaton.
  EXPECT_FALSE(pets->hasDfa());
  EXPECT_FALSE(pets->hasNfa());
  // Defined functions stay defined.
  DlgFunctor* greet = manager->getFunctor("greet", "enu");
  ASSERT_TRUE(greet);
  EXPECT_EQ(greet->getName(), QStringLiteral("greet"));

  // Texts keep every byte.
  EXPECT_EQ(again.translate("ctx", QString::fromUtf8("line\nbreak\r\x1a")), QString::fromUtf8("nul\0inside", 10));
}

// Run by the test below in child processes; skipped otherwise.
TEST_F(ArchiveTest, ChildSaver) {
  // The target path comes from the environment, which only the parent test sets; an ordinary run
  // skips this test.
  const QByteArray target = qgetenv("VX_ARCHIVE_CHILD_PATH");
  if (target.isEmpty()) GTEST_SKIP() << "runs only as a child of TheSameModelGivesTheSameBytesInEveryProcess";
  DialogModel model(boost::make_shared<DataManager>(), ServicePtr(), ServicePtr());
  fill(model);
  // Writes the same filled model that the parent expects both children to produce.
  model.serialize(QString::fromLocal8Bit(target));
}

// Qt seeds its hashes per process; the archive must not show it.
TEST_F(ArchiveTest, TheSameModelGivesTheSameBytesInEveryProcess) {
  QList<QByteArray> archives;
  // Two children each save the model to a file of their own, and the parent compares the bytes.
  for (int child = 0; child < 2; ++child) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VX_ARCHIVE_CHILD_PATH"), path(QStringLiteral("child%1.model").arg(child)));
    // One child with Qt's fixed seed, one with a seed of its own.
    if (child == 0)
      environment.insert(QStringLiteral("QT_HASH_SEED"), QStringLiteral("0"));
    else
      environment.remove(QStringLiteral("QT_HASH_SEED"));
    process.setProcessEnvironment(environment);
    // Runs this same test binary through /proc/self/exe, a Linux path, filtered down to ChildSaver
    // alone.
    process.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--gtest_filter=ArchiveTest.ChildSaver")});
    ASSERT_TRUE(process.waitForFinished(120000));
    // A failing child's standard output is printed with the failure.
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardOutput().toStdString();
    QFile file(path(QStringLiteral("child%1.model").arg(child)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    archives << file.readAll();
  }
  // The size floor keeps two empty or near-empty archives from passing the equality check.
  ASSERT_GT(archives[0].size(), 1000);
  EXPECT_TRUE(archives[0] == archives[1]) << "the two processes wrote different archives";
}

// The original is saved with the statistical switch off, which SetUp guarantees; turning it on
// before loading shows that the load overrides the current value with the archived one.
TEST_F(ArchiveTest, LoadingSetsTheSwitchesAndKeepsServices) {
  DialogModel original{DataManagerPtr(), ServicePtr(), ServicePtr()};
  original.execute(parseFile("fixtures/archive/archive_frf.top"));
  original.serialize(path("plain.model"));
  DialogModel::setStatisticalMatchingOnly(true);
  auto dataManager = boost::make_shared<DataManager>();
  DialogModel loaded(path("plain.model"), dataManager, ServicePtr(), ServicePtr());
  EXPECT_FALSE(DialogModel::getStatisticalMatchingOnly());
  // The data manager given to the loading constructor is the one the loaded model keeps, rather
  // than one taken from the archive.
  EXPECT_EQ(loaded.getElementManager()->getDataManager(), dataManager);
  EXPECT_EQ(describe(loaded), describe(original));
}

TEST_F(ArchiveTest, StatisticalModelsFollowTheSemanticSwitch) {
  // Captures the log output so this test prints none of it.
  xu::log::CapturingSink quiet;
  DialogModel::setSemanticModelEnabled(true);
  DialogModel original{DataManagerPtr(), ServicePtr(), ServicePtr()};
  original.execute(parseFile("fixtures/archive/archive_enu.top"));
  original.compile();
  // Records whether a statistical model was built for "enu", so the load can be held to the same
  // result either way.
  const bool built = original.getStatisticalSim("enu") != nullptr;
  EXPECT_TRUE(built);
  original.serialize(path("semantic.model"));
  // The switch is off at load time; the load must turn it back on and rebuild or restore the
  // statistical model as before.
  DialogModel::setSemanticModelEnabled(false);
  DialogModel loaded(path("semantic.model"), DataManagerPtr(), ServicePtr(), ServicePtr());
  EXPECT_TRUE(DialogModel::getSemanticModelEnabled());
  EXPECT_EQ(loaded.getStatisticalSim("enu") != nullptr, built);
  EXPECT_EQ(describe(loaded), describe(original));
}

// The priority bonus of a preferred topic is not archived: the loaded rules
// have their own priority only, while the topic still says it is preferred.
TEST_F(ArchiveTest, APreferredTopicLosesItsPriorityBonus) {
  DialogModel original{DataManagerPtr(), ServicePtr(), ServicePtr()};
  original.execute(parseFile("fixtures/archive/archive_frf.top"));
  original.getRuleTree("frf", "maison")->setPreferred(true);
  original.serialize(path("preferred.model"));
  DialogModel loaded(path("preferred.model"), DataManagerPtr(), ServicePtr(), ServicePtr());
  EXPECT_TRUE(loaded.getRuleTree("frf", "maison")->isPreferred());
  const std::vector<int> ids = original.getRuleIds();
  ASSERT_FALSE(ids.empty());
  int lowered = 0;
  for (int id : ids) {
    const int before = original.getRule(id)->getPriority();
    const int after = loaded.getRule(id)->getPriority();
    // Each rule keeps its priority or loses exactly one point, the bonus the preferred topic had
    // added; at least one rule must have lost it.
    EXPECT_TRUE(after == before || after == before - 1) << id;
    if (after == before - 1) ++lowered;
  }
  EXPECT_GT(lowered, 0);
}

DataManagerPtr memoryDataManager() {
  // Each call makes a new data manager over local memory, so the loaded model shares no stored
  // state with the original.
  return boost::make_shared<DataManager>(boost::make_shared<LocalMemory>(), PreferenceProviderPtr());
}

// Returns the first DlgEnumerate among the functions whose DFA count is 2, or null when there is
// none.
DlgEnumerate* cappedEnumeration(DialogModel& model) {
  for (DlgFunction* function : model.getElementManager()->getFunctions())
    if (auto* enumerate = dynamic_cast<DlgEnumerate*>(function))
      if (enumerate->getDfaCount() == 2) return enumerate;
  return nullptr;
}

// An enumeration walked part of the way goes on where it stood after a load.
TEST_F(ArchiveTest, AWalkSavedMidwayGoesOnWhereItStood) {
  // Five colours, one of them two words, walked by ^enumerate with the argument 2.
  const char* text =
      "topic: ~walk ()\nlanguage: enu\n"
      "concept:(colors) [red green blue \"light blue\" yellow]\n"
      "u:(list some) ^enumerate(~colors, 2)\n";
  DialogParser parser;
  QList<ParsedCommand> records;
  QList<Error> errors;
  QStringList includes;
  ASSERT_TRUE(parser.parseContent(QByteArray(text), QStringLiteral("walk.top"), records, errors, includes));
  DialogModel original{memoryDataManager(), ServicePtr(), ServicePtr()};
  original.execute(records);
  DlgEnumerate* walked = cappedEnumeration(original);
  ASSERT_TRUE(walked);
  // One step of the walk is taken before saving, so the archive holds a position past the start;
  // the step must yield something.
  const QString first = walked->instantiate().getArguments().join(' ');
  ASSERT_FALSE(first.isEmpty());
  original.serialize(path("walk.model"));

  DialogModel loaded(path("walk.model"), memoryDataManager(), ServicePtr(), ServicePtr());
  DlgEnumerate* resumed = cappedEnumeration(loaded);
  ASSERT_TRUE(resumed);
  // Both enumerations stand one step in, and they are called in lockstep three times; equal
  // results show the saved position was restored.
  for (int call = 0; call < 3; ++call)
    EXPECT_EQ(resumed->instantiate().getArguments().join(' '), walked->instantiate().getArguments().join(' '))
        << "call " << call;
}

// Uses EXPECT rather than ASSERT because the helper returns a value; a failed parse marks the test
// failed and still returns whatever was parsed.
QList<ParsedCommand> parseText(const QByteArray& text) {
  DialogParser parser;
  QList<ParsedCommand> records;
  QList<Error> errors;
  QStringList includes;
  EXPECT_TRUE(parser.parseContent(text, QStringLiteral("inline.top"), records, errors, includes));
  return records;
}

// A concept defined again replaces its automaton; the saved model must hold
// only the automata its owners free (under LeakSanitizer a loaded model that
// kept the replaced one reachable from a rule alone leaks it).
TEST_F(ArchiveTest, ARedefinedConceptLeavesNothingBehindAfterALoad) {
  const QByteArray greet = "concept:(greet) [hi hello]\nu:(~greet robot) hello\n";
  // Case 0 defines the concept twice in one topic; case 1 defines it once in each of two topics.
  const std::vector<std::vector<QByteArray>> cases = {
      {"topic: ~one ()\nlanguage: enu\n" + greet + greet},
      {"topic: ~one ()\nlanguage: enu\n" + greet, "topic: ~two ()\nlanguage: enu\n" + greet},
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    DialogModel original{DataManagerPtr(), ServicePtr(), ServicePtr()};
    for (const QByteArray& topic : cases[c]) original.execute(parseText(topic));
    original.compile();
    const QString file = path(QStringLiteral("redefined%1.model").arg(c));
    original.serialize(file);
    // Held by pointer and reset explicitly, so each loaded model is freed inside its own case.
    auto loaded = std::make_unique<DialogModel>(file, DataManagerPtr(), ServicePtr(), ServicePtr());
    EXPECT_EQ(describe(*loaded), describe(original)) << "case " << c;
    // Each rule must list as many nodes as the original, so no replaced automaton's states survive
    // the load.
    for (int id : original.getRuleIds())
      EXPECT_EQ(loaded->getRule(id)->getNodes().size(), original.getRule(id)->getNodes().size())
          << "case " << c << " rule " << id;
    loaded.reset();
  }
}

// An archive written while rules still listed the states of a replaced
// concept automaton holds states that no automaton owns: it loads, the rule
// lets go of them (they are no dynamic content: nothing else changes), and
// they are freed with the model (under LeakSanitizer).
TEST_F(ArchiveTest, StatesThatNoAutomatonOwnsLoadAndAreFreedWithTheModel) {
  DialogModel original{DataManagerPtr(), ServicePtr(), ServicePtr()};
  original.execute(parseText("topic: ~one ()\nlanguage: enu\nconcept:(greet) [hi hello]\nu:(~greet robot) hello\n"));
  original.compile();
  ModelRule* rule = original.getRuleOfConcept("greet", "enu");
  ASSERT_TRUE(rule);
  DfaBuilder builder;
  // A second DFA is compiled from the concept rule's own NFA, and its states are added to the
  // rule, so the rule lists states that none of its automata own.
  DFA stray = builder.compile(rule->getInputNfa()->getStart());
  const QList<DfaNode*> strayNodes = stray.getSortedNodes();
  ASSERT_FALSE(strayNodes.isEmpty());
  for (DfaNode* node : strayNodes) rule->addNode(node);
  // Counted after the stray states are added, so it includes them.
  const int listed = rule->getNodes().size();
  original.serialize(path("stray.model"));
  // The states are dropped from the rule before the stray automaton is cleared, so the original
  // rule is left holding none of them.
  rule->dropNodesOf(stray);
  stray.clear();

  DialogModel loaded(path("stray.model"), DataManagerPtr(), ServicePtr(), ServicePtr());
  // The loaded rule lists exactly the stray states fewer than were saved.
  EXPECT_EQ(loaded.getRule(rule->getId())->getNodes().size(), listed - strayNodes.size());
  EXPECT_EQ(describe(loaded), describe(original));
}

TEST_F(ArchiveTest, ErrorPathsNameTheirCauseAndKeepTheModel) {
  xu::log::CapturingSink quiet;
  DialogModel model{DataManagerPtr(), ServicePtr(), ServicePtr()};
  model.execute(parseFile("fixtures/archive/archive_frf.top"));
  const QStringList before = describe(model);

  // A folder that does not exist.
  try {
    // Saving into a folder that does not exist fails with Boost's output stream error; loading the
    // same path fails with the input stream error.
    model.serialize(path("missing/model"));
    FAIL() << "saved into a missing folder";
  } catch (const boost::archive::archive_exception& error) {
    EXPECT_EQ(error.code, boost::archive::archive_exception::output_stream_error);
  }
  try {
    model.deserialize(path("missing/model"));
    FAIL() << "loaded a missing file";
  } catch (const boost::archive::archive_exception& error) {
    EXPECT_EQ(error.code, boost::archive::archive_exception::input_stream_error);
  }

  // Garbage and an empty file: no archive header.
  for (const QByteArray& content : {QByteArray("this is not a model archive at all"), QByteArray()}) {
    QFile garbage(path("garbage"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(content);
    garbage.close();
    EXPECT_THROW(model.deserialize(path("garbage")), boost::archive::archive_exception);
  }

  // Truncated after the header.
  model.serialize(path("good.model"));
  QFile good(path("good.model"));
  ASSERT_TRUE(good.open(QIODevice::ReadOnly));
  const QByteArray bytes = good.readAll();
  good.close();
  QFile truncated(path("truncated.model"));
  ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
  // Keeps the first half of the bytes, which passes the header and so reaches the model's own
  // check.
  truncated.write(bytes.left(bytes.size() / 2));
  truncated.close();
  try {
    model.deserialize(path("truncated.model"));
    FAIL() << "loaded a truncated archive";
  } catch (const ZE::ZEError& error) {
    const std::string text = error.what();
    // rfind with position 0 tests that the message starts with this prefix.
    EXPECT_EQ(text.rfind("\tD-serialization::ZEDialog\n\tCorrupted archive ", 0), 0u) << text;
    EXPECT_NE(text.find("truncated.model"), std::string::npos) << text;
  }
  // The failed load leaves the model unloaded and describing the same content as before.
  EXPECT_FALSE(model.isLoaded());
  EXPECT_EQ(describe(model), before);

  // A failed save (the target is a folder) leaves the earlier archive whole.
  EXPECT_THROW(model.serialize(dir.path()), boost::archive::archive_exception);
  DialogModel reloaded(path("good.model"), DataManagerPtr(), ServicePtr(), ServicePtr());
  EXPECT_EQ(describe(reloaded), before);
}

// Damaged copies of a small archive (cut short, or with one to three bits
// flipped) are refused with a clear error and leave the model as it was.
TEST_F(ArchiveTest, DamagedCopiesFailCleanly) {
  xu::log::CapturingSink quiet;
  // The source model gets a data manager, while the target below gets none; the two share only the
  // topic.
  DialogModel model{boost::make_shared<DataManager>(), ServicePtr(), ServicePtr()};
  model.execute(parseFile("fixtures/archive/archive_frf.top"));
  model.serialize(path("small.model"));
  QFile file(path("small.model"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  file.close();
  ASSERT_GT(bytes.size(), 100);

  DialogModel target{DataManagerPtr(), ServicePtr(), ServicePtr()};
  target.execute(parseFile("fixtures/archive/archive_frf.top"));
  const QStringList before = describe(target);
  // A fixed seed makes every damaged copy the same on every run.
  std::mt19937 random(18);
  int corrupted = 0;
  int headers = 0;
  for (int round = 0; round < 10000; ++round) {
    QByteArray copy = bytes;
    // One round in four truncates to a random length below the full size; the others flip one to
    // three bits, each at a random byte.
    if (round % 4 == 0) {
      copy.truncate(static_cast<int>(random() % static_cast<unsigned>(copy.size())));
    } else {
      const int flips = 1 + static_cast<int>(random() % 3);
      for (int i = 0; i < flips; ++i) {
        const int at = static_cast<int>(random() % static_cast<unsigned>(copy.size()));
        // XOR with a single set bit flips exactly that bit of the byte.
        copy[at] = static_cast<char>(copy[at] ^ (1 << (random() % 8)));
      }
    }
    try {
      // The name given here is the one the error message must carry.
      target.deserialize(copy, QStringLiteral("damaged.model"));
      ADD_FAILURE() << "round " << round << " loaded a damaged archive";
    } catch (const ZE::ZEError& error) {
      ++corrupted;
      EXPECT_NE(std::string(error.what()).find("Corrupted archive damaged.model"), std::string::npos);
    } catch (const boost::archive::archive_exception&) {
      // Damage that reaches the header is refused by Boost before the model's own check runs.
      ++headers;  // the damage hit the header
    }
  }
  // Every round must be refused in one of the two ways; none may load or throw anything else.
  EXPECT_EQ(corrupted + headers, 10000);
  // Most damage lies past the header, so the model's own refusal must outnumber the header
  // failures.
  EXPECT_GT(corrupted, headers);
  EXPECT_FALSE(target.isLoaded());
  EXPECT_EQ(describe(target), before);
}

// The same damage with the seal made again afterwards, as a file made on
// purpose would have it: the reader itself must then stop what the seal no
// longer can. Each copy either loads (the model answers and is freed) or is
// refused with the model kept as it was; nothing crashes or leaks.
TEST_F(ArchiveTest, ResealedDamagedCopiesLoadOrFailCleanly) {
  xu::log::CapturingSink quiet;
  const QList<ParsedCommand> records = parseFile("fixtures/archive/archive_frf.top");
  DialogModel model{boost::make_shared<DataManager>(), ServicePtr(), ServicePtr()};
  model.execute(records);
  model.compile();
  model.serialize(path("small.model"));
  QFile file(path("small.model"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray sealed = file.readAll();
  file.close();
  int bodySize = 0;
  // Checking the seal gives the size of the body that precedes it; the copies damage only that
  // body.
  ASSERT_TRUE(ArchiveSeal::checkSeal(sealed, bodySize));
  const std::string body(sealed.constData(), static_cast<size_t>(bodySize));

  // Makes a new, unloaded model from the same records, used to replace the target after each
  // successful load.
  auto fresh = [&] {
    auto made = std::make_unique<DialogModel>(DataManagerPtr(), ServicePtr(), ServicePtr());
    made->execute(records);
    return made;
  };
  auto target = fresh();
  const QStringList before = describe(*target);
  std::mt19937 random(27);
  int loaded = 0;
  int refused = 0;
  int headers = 0;
  const int rounds = 2000;
  for (int round = 0; round < rounds; ++round) {
    std::string copy = body;
    // One round in eight truncates the body; the others flip one to three bits, as in the test
    // above.
    if (round % 8 == 0) {
      copy.resize(random() % copy.size());
    } else {
      const int flips = 1 + static_cast<int>(random() % 3);
      for (int i = 0; i < flips; ++i) {
        const size_t at = random() % copy.size();
        copy[at] = static_cast<char>(copy[at] ^ (1 << (random() % 8)));
      }
    }
    // Sealing again after the damage makes the seal check pass, so only the reader's own checks
    // can refuse the copy.
    ArchiveSeal::seal(copy);
    try {
      target->deserialize(QByteArray(copy.data(), static_cast<int>(copy.size())), QStringLiteral("resealed.model"));
      ++loaded;
      // Asking every loaded rule for its description touches each one before the model is freed.
      for (ModelRule* rule : target->getRules())
        if (rule) rule->getDescription();
      target = fresh();  // the loaded model is freed here
    } catch (const ZE::ZEError& error) {
      ++refused;
      EXPECT_NE(std::string(error.what()).find("Corrupted archive resealed.model"), std::string::npos);
    } catch (const boost::archive::archive_exception&) {
      ++headers;  // the damage hit the header
    }
  }
  EXPECT_EQ(loaded + refused + headers, rounds);
  EXPECT_GT(loaded, 0);
  // Refusals must outnumber a quarter of the loads, so most damage is still caught.
  EXPECT_GT(refused, loaded / 4);
  // After the last round the target is either a fresh model or one left as it was by a refusal,
  // and both describe the same content.
  EXPECT_EQ(describe(*target), before);
}

}  // namespace
