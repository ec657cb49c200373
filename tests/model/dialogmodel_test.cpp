// The model facade: loading topics, copies and clearing, queries, switches,
// translations and the version file.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTime>
#include <boost/make_shared.hpp>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "compiler/compilersettings.h"
#include "compiler/modelrule.h"
#include "compiler/ruletree.h"
#include "elements/dlgelementmanager.h"
#include "elements/dlgevent.h"
#include "elements/dlgtag.h"
#include "elements/tokenizer.h"
#include "model/dialogmodel.h"
#include "parser/dialogparser.h"
#include "runtime/datamanager.h"
#include "xu/log.h"
#include "xu/path.h"

using namespace ZE::Dialog;

namespace {

// Parses inline topic text for the tests below and fails the current test on a parse failure or
// any reported error; it still returns whatever records were parsed, so the caller goes on and
// fails at its own checks.
QList<ParsedCommand> records(const char* text) {
  DialogParser parser;
  QList<ParsedCommand> out;
  QList<Error> errors;
  QStringList includes;
  EXPECT_TRUE(parser.parseContent(QByteArray(text), QStringLiteral("inline.top"), out, errors, includes));
  EXPECT_TRUE(errors.isEmpty());
  return out;
}

// Defines the concept colour and one rule tagged %mark; the tag is what TagsEventsAndServices
// switches on and off.
const char* kColours =
    "topic: ~colours ()\nlanguage: enu\n"
    "concept:(colour) [red blue]\n"
    "u:(I like ~colour) me too %mark\n";
// Uses ~colour without defining it, so it only loads into a model that already holds kColours; the
// failed-load and clear tests rely on that.
const char* kGreetings =
    "topic: ~greetings ()\nlanguage: enu\n"
    "u:(hello ~colour) hi\n";

// No data manager and no services: raising events and storing values stay unavailable until
// setServices gives them.
DialogModel makeModel() { return DialogModel(DataManagerPtr(), ServicePtr(), ServicePtr()); }

// Keeps the order getTopics gives, so comparisons below also check that topics are listed in load
// order.
QStringList topicNames(DialogModel& model, const QString& language) {
  QStringList names;
  for (const auto& topic : model.getTopics(language)) names << topic->getName();
  return names;
}

TEST(DialogModelTest, ExecuteReturnsTheTopicAndKeepsEveryTopic) {
  DialogModel model = makeModel();
  const auto colours = model.execute(records(kColours));
  ASSERT_TRUE(colours);
  EXPECT_EQ(colours->getName(), QStringLiteral("colours"));
  EXPECT_EQ(colours->getLanguage(), QStringLiteral("enu"));
  // The second topic uses the first one's concept.
  const auto greetings = model.execute(records(kGreetings));
  // The current rule tree follows the last execute, not the first.
  EXPECT_EQ(model.getCurrentRuleTree(), greetings);
  EXPECT_EQ(topicNames(model, "enu"), (QStringList{"colours", "greetings"}));
  EXPECT_EQ(model.getRuleTree("enu", "colours"), colours);

  // Every id maps back to a rule with that same id, and there are as many ids as rules.
  const std::vector<int> ids = model.getRuleIds();
  ASSERT_EQ(static_cast<int>(ids.size()), model.getRules().size());
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(model.getRule(ids[i])->getId(), ids[i]);
  ModelRule* concept = model.getRuleOfConcept("colour", "enu");
  ASSERT_NE(concept, nullptr);
  EXPECT_EQ(concept->getType(), RuleType::Concept);
  // Concept lookup is per language: the same name in frf or an unknown name both give null.
  EXPECT_EQ(model.getRuleOfConcept("colour", "frf"), nullptr);
  EXPECT_EQ(model.getRuleOfConcept("unknown", "enu"), nullptr);
  // The sink takes whatever the lookup of an unknown id logs, keeping it out of the test output.
  xu::log::CapturingSink quiet;
  EXPECT_EQ(model.getRule(1000), nullptr);
}

TEST(DialogModelTest, AFailedTopicLeavesTheModelUsable) {
  DialogModel model = makeModel();
  // The throwing load must leave nothing behind: after kColours the same text loads with exactly
  // one trigger rule.
  EXPECT_THROW(model.execute(records(kGreetings)), std::runtime_error);  // ~colour undefined
  model.execute(records(kColours));
  const auto greetings = model.execute(records(kGreetings));
  ASSERT_TRUE(greetings);
  EXPECT_EQ(greetings->getRules(RuleType::Trigger).size(), 1);
}

TEST(DialogModelTest, CopiesShareTheModelAndGoInAnyOrder) {
  // Made on the heap so the first copy can be destroyed while the others still use the shared
  // model.
  auto* first = new DialogModel(makeModel());
  first->execute(records(kColours));
  DialogModel second(*first);
  // A topic loaded through the copy is seen through the original, so both share one set of topics.
  second.execute(records(kGreetings));
  EXPECT_EQ(topicNames(*first, "enu"), (QStringList{"colours", "greetings"}));
  DialogModel third = makeModel();
  third = second;
  EXPECT_EQ(third.getElementManager(), first->getElementManager());
  delete first;  // the others still hold the model
  EXPECT_EQ(topicNames(third, "enu"), (QStringList{"colours", "greetings"}));
  // Self-assignment must keep the shared model, not release it.
  third = third;
  EXPECT_EQ(topicNames(third, "enu").size(), 2);
}

TEST(DialogModelTest, ClearStartsAfreshAndLoadsIntoTheNewComponents) {
  DialogModel model = makeModel();
  model.execute(records(kColours));
  const auto before = model.getElementManager();
  model.clear();
  // Clearing swaps in a new element manager rather than emptying the old one.
  EXPECT_NE(model.getElementManager(), before);
  EXPECT_TRUE(model.getRules().isEmpty());
  EXPECT_TRUE(topicNames(model, "enu").isEmpty());
  // The concept of the cleared topic is gone; a fresh load is visible.
  EXPECT_THROW(model.execute(records(kGreetings)), std::runtime_error);
  model.execute(records(kColours));
  EXPECT_TRUE(topicNames(model, "enu").contains("colours"));
  EXPECT_EQ(model.getRuleOfConcept("colour", "enu")->getTopic(), QStringLiteral("colours"));
}

TEST(DialogModelTest, WordFrequencyIsLookedUpInTheLanguage) {
  DialogModel model = makeModel();
  model.execute(records(kColours));
  // A word gets a frequency only in the language it was loaded in; other languages and unknown
  // words give 0.
  EXPECT_GT(model.getWordFrequency("like", "enu"), 0);
  EXPECT_EQ(model.getWordFrequency("like", "frf"), 0);
  EXPECT_EQ(model.getWordFrequency("absent", "enu"), 0);
}

TEST(DialogModelTest, TagsEventsAndServices) {
  DialogModel model = makeModel();
  model.execute(records(kColours));
  auto elements = model.getElementManager();
  // The tag object is kept and its state read after each call, so the checks see the element
  // itself, not a copy.
  DlgTag* tag = elements->getTag("mark", "enu", "colours", -1);
  model.deactivate("mark", "colours", "enu");
  EXPECT_FALSE(tag->isActive());
  model.activate("mark", "colours", "enu");
  EXPECT_TRUE(tag->isActive());
  model.deactivate("mark", "colours", "enu");
  // resetActivation turns the deactivated tag back on.
  model.resetActivation();
  EXPECT_TRUE(tag->isActive());

  // Without a data manager the event cannot be raised; setting a timeout creates the event element
  // all the same.
  EXPECT_FALSE(model.raiseEvent("Door/Opened", "1", QTime::currentTime()));
  model.setEventTimeout("Door/Opened", 500);
  auto* event = dynamic_cast<DlgEvent*>(elements->get("Door/Opened", ElementType::Event));
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->getTimeout(), 500);
  auto data = boost::make_shared<DataManager>();
  model.setServices(data, ServicePtr(), ServicePtr());
  EXPECT_EQ(elements->getDataManager(), data);
  // Once the element manager has the data manager, raising succeeds and stores the value under the
  // event's name.
  EXPECT_TRUE(model.raiseEvent("Door/Opened", "open", QTime::currentTime()));
  EXPECT_EQ(data->getMemoryVariable("Door/Opened"), QStringLiteral("open"));
  model.resetEvent("Door/Opened");
}

// Each switch set here is put back at the end because it is process-wide and later tests would see
// it.
TEST(DialogModelTest, SwitchesAreProcessWide) {
  DialogModel one = makeModel();
  DialogModel::setDynamicRules(true);
  EXPECT_TRUE(CompilerSettings::dynamicRules());
  DialogModel two = makeModel();
  EXPECT_TRUE(DialogModel::getDynamicRules());
  DialogModel::setDynamicRules(false);
  DialogModel::setRuleHistoryDepth(3);
  EXPECT_EQ(CompilerSettings::maxScopeDepth(), 3);
  DialogModel::setRuleHistoryDepth(0);

  EXPECT_FLOAT_EQ(DialogModel::getDeletionCost(), 1.0f);
  EXPECT_FLOAT_EQ(DialogModel::getWildcardCost(), 0.0f);
  EXPECT_EQ(DialogModel::getRetryWildcardLimit(), 5);
  EXPECT_EQ(DialogModel::getWildcardAlternativeLimit(), 10);
  DialogModel::setSubstitutionCost(2.5f);
  EXPECT_FLOAT_EQ(DialogModel::getSubstitutionCost(), 2.5f);
  DialogModel::setSubstitutionCost(1.0f);

  one.setPhoneticMatching(true);
  EXPECT_TRUE(one.getPhoneticMatching());
  // Phonetic matching is per model: setting it on one leaves the other off.
  EXPECT_FALSE(two.getPhoneticMatching());

  DialogModel::addLanguageWithoutSpaces("jpj");
  EXPECT_TRUE(Tokenizer::isLanguageWithoutSpaces("jpj"));
  DialogModel::removeLanguageWithoutSpaces("jpj");
  EXPECT_FALSE(DialogModel::isLanguageWithoutSpaces("jpj"));
}

TEST(DialogModelTest, TranslationsAndPlaceholder) {
  DialogModel model = makeModel();
  // An unknown translation gives a null string, and the lookup enters the key with an empty value.
  EXPECT_EQ(model.translate("frf", "hello"), QString());
  model.setTranslation("frf", "hi", "salut");
  model.setTranslation("frf", "hello", "salut");
  model.setTranslation("frf", "yes", "oui");
  EXPECT_EQ(model.translate("frf", "yes"), QStringLiteral("oui"));
  // "hello" was entered empty by the first lookup, then set: it sorts first.
  EXPECT_EQ(model.reverseTranslate("frf", "salut"), QStringLiteral("hello"));
  // An unknown value or language gives a null string.
  EXPECT_EQ(model.reverseTranslate("frf", "non"), QString());
  EXPECT_EQ(model.reverseTranslate("deu", "salut"), QString());
  // The placeholder answer is a fixed message whatever the arguments.
  EXPECT_EQ(model.generatePlaceholder("a", "b"), QStringList{"This feature is not implemented yet"});
}

class VersionTest : public ::testing::Test {
protected:
  // Points the user data at a fixture without data and the data folders at one fixture, so only
  // that fixture's version file is read.
  void use(const char* folder) {
    xu::path::setUserDataFolder("fixtures/no-user-data");
    xu::path::setDataFolders({std::string("fixtures/") + folder});
  }
  // Restores the folders so the fixtures do not leak into other tests.
  void TearDown() override { xu::path::resetFolders(); }
};

TEST_F(VersionTest, FirstKeyOfTheVersionGroupOrMinusOne) {
  use("version-one");
  EXPECT_EQ(DialogModel::getVersion(), QStringLiteral("2.5"));
  use("version-many");  // keys in sorted order: "alpha" first
  EXPECT_EQ(DialogModel::getVersion(), QStringLiteral("4"));
  use("version-empty");
  // An empty version group or a missing folder both give "-1".
  EXPECT_EQ(DialogModel::getVersion(), QStringLiteral("-1"));
  use("no-such-folder");
  EXPECT_EQ(DialogModel::getVersion(), QStringLiteral("-1"));
}

// A data folder whose name is bytes of no encoding still gives its version.
TEST_F(VersionTest, ADataFolderNamedByItsBytesGivesItsVersion) {
  QTemporaryDir parent;
  // Built with std::string and std::filesystem so the bytes of the name reach the file system
  // unchanged.
  const std::string folder = parent.path().toStdString() + "/data\xff\xfe";
  std::filesystem::create_directories(folder + "/dialog");
  // One key in the VERSION group, so its value is the version expected below.
  std::ofstream(folder + "/dialog/version.ini") << "[VERSION]\nmodel=7.1\n";
  xu::path::setUserDataFolder("fixtures/no-user-data");
  xu::path::setDataFolders({folder});
  EXPECT_EQ(DialogModel::getVersion(), QStringLiteral("7.1"));
  // Qt, which names files by text, could not remove it.
  std::filesystem::remove_all(folder);
}

}  // namespace
