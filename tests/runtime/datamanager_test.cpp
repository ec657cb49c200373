// The data manager: robot memory through its interface, binding stacks,
// aliases, event subscriptions and service signals, timings and lists.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <thread>

#include "runtime/datamanager.h"
#include "runtime/longtermmemory.h"
#include "runtime_support.h"
#include "xu/log.h"
#include "xu/object.h"
#include "xu/session.h"
#include "zecommon/zebroker.h"
#include "zeerror.h"

using namespace ZE::Dialog;
using vxtest::RecordingMemory;

namespace {

// Members are initialised in declaration order, so memory and preferences exist before DataManager
// receives them.
struct DataManagerFixture : ::testing::Test {
  boost::shared_ptr<RecordingMemory> memory = boost::make_shared<RecordingMemory>();
  boost::shared_ptr<vxtest::FakePreferences> preferences = boost::make_shared<vxtest::FakePreferences>();
  DataManager data{memory, preferences};
};

using DataManagerTest = DataManagerFixture;

// Bindings form a stack per name over the stored value. The top binding is what reads, an empty
// binding reads through to the stored value, popping an empty stack does nothing, and
// clearMemoryVariables drops them all. Trace: pushing a and b reads b; a pop reads a; an empty
// push reads stored; two pops read a, then stored.
TEST_F(DataManagerTest, BindingsShadowStoredValues) {
  const QString name = QStringLiteral("Dialog/Name");
  data.insertData(name, QStringLiteral("stored"));
  struct Step {
    const char* action;  // push value, pop, clear
    const char* value;
    const char* reads;
  };
  const Step steps[] = {
      {"read", "", "stored"}, {"push", "a", "a"}, {"push", "b", "b"},       {"pop", "", "a"},
      {"push", "", "stored"},  // an empty binding reads through
      {"pop", "", "a"},       {"pop", "", "stored"}, {"pop", "", "stored"},  // nothing left: no effect
      {"push", "c", "c"},     {"clear", "", "stored"},
  };
  for (const Step& step : steps) {
    const std::string action = step.action;
    // Each step runs at most one action; a read step matches none of them and only checks the
    // value.
    if (action == "push") data.pushMemoryVariable(name, QString::fromUtf8(step.value));
    if (action == "pop") data.popMemoryVariable(name);
    if (action == "clear") data.clearMemoryVariables();
    EXPECT_EQ(data.getMemoryVariable(name), QString::fromUtf8(step.reads)) << action << " " << step.value;
  }
}

// Values reach the memory as text: 3 is stored as the string "3", and keys and values travel as
// UTF-8 bytes.
TEST_F(DataManagerTest, MemoryValuesCrossTheInterfaceAsText) {
  data.insertData(QStringLiteral("n"), 3);  // stored as the String "3"
  EXPECT_TRUE(memory->read("n").isString());
  EXPECT_EQ(data.getMemoryData(QStringLiteral("n")), QStringLiteral("3"));
  data.insertData(QStringLiteral("été"), QStringLiteral("ça"));
  EXPECT_EQ(memory->text("\xc3\xa9t\xc3\xa9"), "\xc3\xa7" "a");
  EXPECT_EQ(data.getMemoryData(QStringLiteral("été")), QStringLiteral("ça"));
  // Numbers and truth values written by other modules read as their text.
  memory->write("i", ZE::ZEValue(7));
  memory->write("f", ZE::ZEValue(2.5f));
  memory->write("b", ZE::ZEValue(true));
  // Numbers and truth values written by others read as 7, 2.5 and true. An absent key reads empty,
  // and a list value cannot be read as text, so it throws ZEError.
  EXPECT_EQ(data.getMemoryData(QStringLiteral("i")), QStringLiteral("7"));
  EXPECT_EQ(data.getMemoryData(QStringLiteral("f")), QStringLiteral("2.5"));
  EXPECT_EQ(data.getMemoryData(QStringLiteral("b")), QStringLiteral("true"));
  EXPECT_TRUE(data.getMemoryData(QStringLiteral("absent")).isEmpty());
  memory->write("a", ZE::ZEValue(std::vector<int>{1, 2}));
  EXPECT_THROW(data.getMemoryData(QStringLiteral("a")), ZE::ZEError);

  // raiseEvent both stores the value as text and counts one raise of the event.
  data.raiseEvent(QStringLiteral("e"), 4);
  EXPECT_EQ(memory->raisedCount("e"), 1);
  EXPECT_EQ(memory->text("e"), "4");
  EXPECT_EQ(data.getDataList(QStringLiteral("i")), QStringList{QStringLiteral("i")});
  data.removeData(QStringLiteral("i"));
  EXPECT_FALSE(memory->contains("i"));
}

// Every cell becomes a memory value: numbers stay numbers, strings are quoted, and true becomes
// the string "true". An empty table still creates the key, which then holds no valid value.
TEST_F(DataManagerTest, DataTablesConvertEachCell) {
  data.insertDataTable(QStringLiteral("t"), {{1, 2.5, QStringLiteral("x")}, {QVariant(1.5f), true, 4}});
  EXPECT_EQ(memory->read("t").toString(1), "[[1, 2.5, \"x\"], [1.5, \"true\", 4]]");
  data.insertDataTable(QStringLiteral("empty"), {});
  EXPECT_TRUE(memory->contains("empty"));
  EXPECT_FALSE(memory->read("empty").isValid());
}

// Without memory or preferences, writes are dropped and reads are empty. Bindings and subscription
// counts are kept by the DataManager itself, so they still work. The missing memory is warned
// about only once, in Dialog.DataManager.
TEST(DataManagerWithoutMemory, ReadsAreEmptyAndWritesDoNothing) {
  xu::log::CapturingSink sink;
  DataManager data;  // as a loaded model gets it
  data.insertData(QStringLiteral("k"), QStringLiteral("v"));
  data.raiseEvent(QStringLiteral("k"), QStringLiteral("v"));
  data.insertDataTable(QStringLiteral("k"), {{1, 2, 3}});
  data.removeData(QStringLiteral("k"));
  EXPECT_TRUE(data.getMemoryData(QStringLiteral("k")).isEmpty());
  EXPECT_TRUE(data.getDataList(QString()).isEmpty());
  data.pushMemoryVariable(QStringLiteral("k"), QStringLiteral("bound"));
  EXPECT_EQ(data.getMemoryVariable(QStringLiteral("k")), QStringLiteral("bound"));
  EXPECT_TRUE(data.getPreference(QStringLiteral("d"), QStringLiteral("d/k")).isEmpty());
  data.subscribeToEvent(QStringLiteral("k"), QString());
  EXPECT_EQ(data.getSubscriptionCount(QStringLiteral("k")), 1);
  int warnings = 0;
  for (const auto& record : sink.records())
    warnings += record.category == "Dialog.DataManager" && record.level == xu::log::LogLevel_Warning;
  EXPECT_EQ(warnings, 1);  // said once, not at every access
}

// Preference bindings are kept apart from memory variables, so a memory binding under the same
// name is not seen. The fake stores values under "domain|name". An empty preference binding reads
// through, extra pops do nothing, and setPreference writes to the provider.
TEST_F(DataManagerTest, PreferencesHaveTheirOwnStacks) {
  const QString domain = QStringLiteral("dom");
  const QString name = QStringLiteral("dom/key");
  data.pushMemoryVariable(name, QStringLiteral("memory"));
  EXPECT_TRUE(data.getPreference(domain, name).isEmpty());
  preferences->values["dom|dom/key"] = "stored";
  EXPECT_EQ(data.getPreference(domain, name), QStringLiteral("stored"));
  data.pushPreference(name, QStringLiteral("pref"));
  EXPECT_EQ(data.getPreference(domain, name), QStringLiteral("pref"));
  data.pushPreference(name, QString());
  EXPECT_EQ(data.getPreference(domain, name), QStringLiteral("stored"));
  data.popPreference(name);
  data.popPreference(name);
  data.popPreference(name);
  EXPECT_EQ(data.getPreference(domain, name), QStringLiteral("stored"));
  EXPECT_EQ(data.getMemoryVariable(name), QStringLiteral("memory"));  // untouched by preference pops
  data.setPreference(domain, QStringLiteral("dom/other"), QStringLiteral("v"));
  EXPECT_EQ(preferences->values["dom|dom/other"], "v");
}

// addAlias(t, n, p/) makes n in topic t name p/n; other topics keep plain n. resolveAliasOrigin
// maps back, giving an empty topic for a key that no alias produced. Both subscriptions below land
// on p/n, which reaches the memory in a single subscribe call.
TEST_F(DataManagerTest, AliasesRenameReadsAndSubscriptions) {
  data.addAlias(QStringLiteral("t"), QStringLiteral("n"), QStringLiteral("p/"));
  EXPECT_EQ(data.resolveAlias(QStringLiteral("n"), QStringLiteral("t")), QStringLiteral("p/n"));
  EXPECT_EQ(data.resolveAlias(QStringLiteral("n"), QStringLiteral("u")), QStringLiteral("n"));
  EXPECT_EQ(data.resolveAliasOrigin(QStringLiteral("p/n")), qMakePair(QStringLiteral("n"), QStringLiteral("t")));
  EXPECT_EQ(data.resolveAliasOrigin(QStringLiteral("x")), qMakePair(QStringLiteral("x"), QString()));
  data.insertData(QStringLiteral("p/n"), QStringLiteral("aliased"));
  data.insertData(QStringLiteral("n"), QStringLiteral("plain"));
  EXPECT_EQ(data.getResolvedMemoryVariable(QStringLiteral("n"), QStringLiteral("t")), QStringLiteral("aliased"));
  EXPECT_EQ(data.getResolvedMemoryVariable(QStringLiteral("n"), QString()), QStringLiteral("plain"));
  data.pushPreference(QStringLiteral("p/n"), QStringLiteral("pref"));
  EXPECT_EQ(data.getResolvedPreference(QString(), QStringLiteral("n"), QStringLiteral("t")), QStringLiteral("pref"));

  data.subscribeToEvent(QStringLiteral("n"), QStringLiteral("t"));
  data.subscribeToEvent(QStringLiteral("p/n"), QString());
  EXPECT_EQ(data.getSubscriptionCount(QStringLiteral("p/n")), 2);
  EXPECT_EQ(memory->calls("subscribe"), std::vector<std::string>{"subscribe p/n ZEDialog p/n _eventReceived"});
}

// Counts are kept per key. The memory is subscribed on the first hold and unsubscribed when the
// count returns to 0, and extra releases leave the count at 0. Trace: 0, then 1 (subscribe), 2, 1,
// 0 (unsubscribe), 0, and 1 (subscribe again).
TEST_F(DataManagerTest, SubscriptionCountsNeverGoBelowZero) {
  const QString key = QStringLiteral("Door/Open");
  data.unsubscribeToEvent(key, QString());  // nothing to undo
  EXPECT_EQ(data.getSubscriptionCount(key), 0);
  data.subscribeToEvent(key, QString());
  data.subscribeToEvent(key, QString());
  data.unsubscribeToEvent(key, QString());
  EXPECT_TRUE(memory->isSubscribed("Door/Open", "ZEDialog"));
  data.unsubscribeToEvent(key, QString());
  data.unsubscribeToEvent(key, QString());
  EXPECT_EQ(data.getSubscriptionCount(key), 0);
  data.subscribeToEvent(key, QString());  // reaches the memory again
  EXPECT_EQ(memory->calls(),
            (std::vector<std::string>{"subscribe Door/Open ZEDialog Door/Open _eventReceived",
                                      "unsubscribe Door/Open ZEDialog",
                                      "subscribe Door/Open ZEDialog Door/Open _eventReceived"}));
}

// An alias added (or changed) while a subscription is held does not change
// the key its release lets go of: each key keeps the count of the
// subscriptions that took it.
TEST_F(DataManagerTest, AReleaseLetsGoOfTheKeyItsSubscriptionTook) {
  const QString ev = QStringLiteral("ev");
  const QString t = QStringLiteral("t");
  data.subscribeToEvent(ev, t);  // takes "ev": no alias yet
  data.subscribeToEvent(QStringLiteral("p/ev"), QString());
  data.addAlias(t, ev, QStringLiteral("p/"));
  // Releases ev, the key this subscription took, even though (ev, t) now resolves to p/ev.
  data.unsubscribeToEvent(ev, t);
  EXPECT_EQ(data.getSubscriptionCount(ev), 0);
  EXPECT_FALSE(memory->isSubscribed("ev", "ZEDialog"));
  EXPECT_EQ(data.getSubscriptionCount(QStringLiteral("p/ev")), 1);
  EXPECT_TRUE(memory->isSubscribed("p/ev", "ZEDialog"));  // its other holder still holds it

  data.subscribeToEvent(ev, t);  // takes "p/ev" now
  data.addAlias(t, ev, QStringLiteral("q/"));
  // Releases p/ev, taken while the alias was p/, which leaves it at 1; q/ev was never taken and
  // stays at 0.
  data.unsubscribeToEvent(ev, t);
  data.unsubscribeToEvent(ev, t);  // nothing left under (ev, t)
  EXPECT_EQ(data.getSubscriptionCount(QStringLiteral("p/ev")), 1);
  EXPECT_EQ(data.getSubscriptionCount(QStringLiteral("q/ev")), 0);
  data.unsubscribeToEvent(QStringLiteral("p/ev"), QString());
  // Only two releases reach the memory: ev at its last holder, and p/ev when its count finally
  // reaches 0.
  EXPECT_EQ(memory->calls("unsubscribe"),
            (std::vector<std::string>{"unsubscribe ev ZEDialog", "unsubscribe p/ev ZEDialog"}));
}

// Registers a Sensor service in a session with an int signal, a string signal and a four-string
// signal, and gives the DataManager a broker on that session.
struct ServiceFixture : DataManagerFixture {
  boost::shared_ptr<xu::Session> session = boost::make_shared<xu::Session>();
  std::shared_ptr<xu::GenericObject> sensor = std::make_shared<xu::GenericObject>("Sensor");
  ServiceFixture() {
    sensor->advertiseSignal("touched", "(i)");
    sensor->advertiseSignal("said", "(s)");
    sensor->advertiseSignal("four", "(ssss)");
    session->registerService("Sensor", sensor).value();
    data.setBroker(boost::make_shared<ZE::ZEBroker>(session));
  }
};

using DataManagerSignalTest = ServiceFixture;

// A key names the service by its first dot-separated part and the signal by its last, and repeated
// subscriptions connect only once. An emission from another thread writes the value as text and
// then raises the event, and four strings are joined into abcd. A missing service connects nothing
// yet is still counted, and a key without a dot is accepted.
TEST_F(DataManagerSignalTest, SignalsAreConnectedOncePerEventAndStoreThenRaise) {
  data.subscribeToEvent(QStringLiteral("Sensor.touched"), QString());
  data.subscribeToEvent(QStringLiteral("Sensor.touched"), QString());
  EXPECT_EQ(sensor->subscriberCount("touched"), 1u);
  memory->clearCalls();
  std::thread([&] { sensor->emitValues("touched", 5); }).join();  // a middleware thread
  EXPECT_EQ(memory->calls(), (std::vector<std::string>{"write Sensor.touched \"5\"", "raise Sensor.touched \"5\""}));

  data.subscribeToEvent(QStringLiteral("Sensor.x.four"), QString());  // the last part names the signal
  memory->clearCalls();
  sensor->emitValues("four", std::string("a"), std::string("b"), std::string("c"), std::string("d"));
  EXPECT_EQ(memory->text("Sensor.x.four"), "abcd");

  data.subscribeToEvent(QStringLiteral("Missing.said"), QString());  // no such service: silent
  data.subscribeToEvent(QStringLiteral("NoDot"), QString());
  EXPECT_EQ(data.getSubscriptionCount(QStringLiteral("Missing.said")), 1);
}

// Destroying the DataManager disconnects its signals, so a later emission no longer writes to the
// memory.
TEST_F(DataManagerSignalTest, SignalsAreDisconnectedWithTheDataManager) {
  {
    DataManager other(memory, preferences);
    other.setBroker(boost::make_shared<ZE::ZEBroker>(session));
    other.subscribeToEvent(QStringLiteral("Sensor.said"), QString());
    EXPECT_EQ(sensor->subscriberCount("said"), 1u);
  }
  EXPECT_EQ(sensor->subscriberCount("said"), 0u);
  sensor->emitValues("said", std::string("late"));
  EXPECT_FALSE(memory->contains("Sensor.said"));
}

// Timings are kept only after setTimingMode(true, ...). Asr reads 50, the gap from AsrBegin 100 to
// DialogBegin 150. Dialog reads 250, from 150 to 400, and BNF reads 30, counting from an absent
// begin taken as 0. Context appears only after the SLM pair, whose span is 7. Those times pass
// 2^32, so timings must hold 64 bits.
TEST_F(DataManagerTest, TimingsDeriveDurations) {
  data.addTiming(QStringLiteral("AsrBegin"), 100);
  EXPECT_TRUE(data.getTimings().isEmpty());  // switched off
  data.setTimingMode(true, QStringLiteral("run"));
  data.addTiming(QStringLiteral("AsrBegin"), 100);
  data.addTiming(QStringLiteral("DialogBegin"), 150);
  EXPECT_EQ(data.getTimings().value(QStringLiteral("Asr")), 50);
  EXPECT_EQ(data.getTimings().value(QStringLiteral("Listen")), 10);
  data.addTiming(QStringLiteral("DialogEnd"), 400);
  EXPECT_EQ(data.getTimings().value(QStringLiteral("Dialog")), 250);
  data.addTiming(QStringLiteral("BNFEnd"), 30);  // no begin: counts from 0
  EXPECT_EQ(data.getTimings().value(QStringLiteral("BNF")), 30);
  EXPECT_FALSE(data.getTimings().contains(QStringLiteral("Context")));
  data.addTiming(QStringLiteral("SLMBegin"), 5000000000LL);
  data.addTiming(QStringLiteral("SLMEnd"), 5000000007LL);
  EXPECT_EQ(data.getTimings().value(QStringLiteral("Context")), 37);
}

// setAvailableLanguage changes the list it is given: ["frf"] comes back as ["frf", "jpj"], and the
// second of its two records names the language that was set. formatSignedNumber always prints a
// sign, and zero prints as +0.
TEST_F(DataManagerTest, LanguagesProfilesAndNumbers) {
  xu::log::CapturingSink sink;
  QStringList languages{QStringLiteral("frf")};
  data.setAvailableLanguage(languages);
  EXPECT_EQ(languages, (QStringList{QStringLiteral("frf"), QStringLiteral("jpj")}));
  EXPECT_EQ(data.getAvailableLanguages(), languages);
  ASSERT_EQ(sink.records().size(), 2u);
  EXPECT_EQ(sink.records()[1].text, "Available language set to: jpj");
  data.addProfile(QStringLiteral("kid"));
  EXPECT_EQ(data.getProfiles(), QStringList{QStringLiteral("kid")});
  EXPECT_EQ(formatSignedNumber(0), QStringLiteral("+0"));
  EXPECT_EQ(formatSignedNumber(1.5), QStringLiteral("+1.5"));
  EXPECT_EQ(formatSignedNumber(-2), QStringLiteral("-2"));
}

// User variables go where their user is. With no session open, user 0 too goes to the long-term
// memory. Once a session is open, its user 0 goes to the robot memory, while another user or the
// forced flag still goes to the long-term memory.
TEST(DataManagerLongTermMemory, UserVariablesGoToTheMemoryOrTheDatabase) {
  vxtest::ScratchFolder folder;
  auto memory = boost::make_shared<RecordingMemory>();
  auto store = boost::make_shared<LongTermMemory>(folder.path());
  DataManager data(memory, PreferenceProviderPtr(), store);
  EXPECT_EQ(data.getLongTermMemory(), store);
  // No session is open: nobody is the session's user, so even the record's
  // user 0 is served by the long-term memory (what the robot memory holds
  // would reach the next session's user).
  data.setUserVariable(QStringLiteral("user/name"), QStringLiteral("Ann"), 0, false);
  EXPECT_FALSE(memory->contains("user/name"));
  EXPECT_EQ(data.getUserVariable(QStringLiteral("user/name"), 0, false), QStringLiteral("Ann"));
  EXPECT_EQ(data.getUserVariableNames(0), QStringList{QStringLiteral("user/name")});
  // The open session's user: the robot memory.
  ASSERT_FALSE(data.openSession(0, QStringLiteral("enu"), false, QStringLiteral("real")).isEmpty());
  data.setUserVariable(QStringLiteral("user/name"), QStringLiteral("Ann"), 0, false);
  EXPECT_EQ(memory->text("user/name"), "Ann");
  EXPECT_EQ(data.getUserVariable(QStringLiteral("user/name"), 0, false), QStringLiteral("Ann"));
  // Another user, or asked for: the long-term memory.
  data.setUserVariable(QStringLiteral("user/name"), QStringLiteral("Bob"), 7, false);
  data.setUserVariable(QStringLiteral("user/age"), QStringLiteral("9"), 0, true);
  EXPECT_EQ(data.getUserVariable(QStringLiteral("user/name"), 7, false), QStringLiteral("Bob"));
  EXPECT_EQ(data.getUserVariable(QStringLiteral("user/age"), 0, true), QStringLiteral("9"));
  EXPECT_EQ(data.getUserVariableNames(7), QStringList{QStringLiteral("user/name")});
  // Users 0 and 7 both have values in the long-term memory at this point.
  EXPECT_EQ(data.getUserList(), (QSet<int>{0, 7}));
  // Concepts are learnt per language and read back by that language.
  data.learnConcept(QStringLiteral("c"), QStringLiteral("enu"), {QStringLiteral("a")});
  EXPECT_EQ(data.getConcepts(QStringLiteral("enu")).value(QStringLiteral("c")), QStringList{QStringLiteral("a")});
}

}  // namespace
