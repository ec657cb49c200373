// The keys a session's close could not remove, through the faults around
// them: reads that fail at a close, another data manager over the same
// store, a restart before the next open, signals and reads on other threads.
#include <gtest/gtest.h>

#include <QString>
#include <atomic>
#include <boost/make_shared.hpp>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "refusing_memory.h"
#include "runtime/datamanager.h"
#include "runtime/longtermmemory.h"
#include "runtime_support.h"
#include "xu/log.h"
#include "zedatabasemanager.h"

using namespace ZE::Dialog;
using vxtest::loggedAt;
using vxtest::opens;
using vxtest::RefusingMemory;
using vxtest::RefusingRobot;

namespace {

const QString kName = QStringLiteral("user/name");
const QString kSecret = QStringLiteral("user/secret");
const QString kAge = QStringLiteral("user/age");

struct LeftoverGuardTest : ::testing::Test {
  vxtest::ScratchFolder folder;
  LongTermMemoryPtr store = boost::make_shared<LongTermMemory>(folder.path());
};

// A guest's close can read nothing of "user/secret" (nor remove or write
// it): what the key holds is unknown, so whatever it holds is withheld, a
// value the application wrote past the data manager included (it cannot be
// told from the guest's), and it is removed at the next open with a warning.
TEST_F(LeftoverGuardTest, AGuestsValueWrittenPastTheDataManagerReachesNoOtherUser) {
  for (const bool setBeforeTheOpen : {false, true}) {
    SCOPED_TRACE(setBeforeTheOpen ? "both values set before the guest opens" : "both set in the guest's session");
    vxtest::RefusingRobotAndStore fresh;
    DataManager& robot = fresh.data;
    RefusingMemory& memory = fresh.memory;
    LongTermMemory* caseStore = fresh.store.get();
    const auto setValues = [&] {
      robot.insertData(kSecret, QStringLiteral("guest-A"));
      memory.write("user/secret", ZE::ZEValue("guest-B"));  // the application, past the data manager
    };
    if (setBeforeTheOpen) setValues();
    ASSERT_TRUE(opens(robot, -1));
    if (!setBeforeTheOpen) setValues();
    memory.refusals = {{"user/secret", -1}};
    memory.unwritable = {"user/secret"};
    memory.failingReads = {{"user/secret", 2}};
    ASSERT_TRUE(robot.closeSession());
    ASSERT_EQ(memory.text("user/secret"), "guest-B");

    xu::log::CapturingSink sink;
    ASSERT_TRUE(opens(robot, 2));
    EXPECT_TRUE(loggedAt(sink, xu::log::LogLevel_Warning, "user/secret"));
    EXPECT_EQ(robot.getMemoryData(kSecret).toStdString(), "");
    EXPECT_EQ(robot.getUserVariable(kSecret, 2, false).toStdString(), "");
    EXPECT_FALSE(robot.getUserVariableNames(2).contains(kSecret));
    ASSERT_TRUE(robot.closeSession());
    EXPECT_EQ(caseStore->getData(kSecret, 2).toStdString(), "");
  }
}

// The memory refuses the removal of "user/secret" twice (user 1's close and
// user 2's open leave it); then every read of it fails. It cannot show a
// value of user 2's session: user 2's close stores the rest and answers
// true, and the next sessions (another user, a guest, a test session) open
// and close.
TEST_F(LeftoverGuardTest, AKeyWhoseReadKeepsFailingKeepsNoSessionFromClosing) {
  RefusingRobot refusing(store);
  DataManager& robot = refusing.data;
  RefusingMemory& memory = *refusing.memory;
  memory.refusals = {{"user/secret", 2}};
  ASSERT_TRUE(opens(robot, 1));
  ASSERT_TRUE(robot.setUserVariable(kSecret, QStringLiteral("u1-pin"), 1, false));
  ASSERT_TRUE(robot.closeSession());
  ASSERT_TRUE(opens(robot, 2));
  ASSERT_TRUE(memory.contains("user/secret"));
  ASSERT_TRUE(robot.setUserVariable(kAge, QStringLiteral("42"), 2, false));
  memory.failingReads = {{"user/secret", -1}};

  xu::log::CapturingSink sink;
  EXPECT_TRUE(robot.closeSession());
  EXPECT_FALSE(robot.getSessionInfo().isOpen());
  EXPECT_TRUE(loggedAt(sink, xu::log::LogLevel_Error, "user/secret"));
  EXPECT_EQ(store->getData(kAge, 2).toStdString(), "42");
  EXPECT_EQ(store->getData(kSecret, 2).toStdString(), "");
  EXPECT_EQ(store->getData(kSecret, 1).toStdString(), "u1-pin");

  ASSERT_TRUE(opens(robot, 3));
  EXPECT_EQ(robot.getUserVariable(kAge, 3, false).toStdString(), "");
  EXPECT_TRUE(robot.closeSession());
  ASSERT_TRUE(opens(robot, -1));
  EXPECT_TRUE(robot.closeSession());
  EXPECT_FALSE(robot.openTestSession(4, QStringLiteral("enu"), QStringLiteral("logs.example")).isEmpty());
  EXPECT_TRUE(robot.closeSession());
  for (const int user : {3, 4}) EXPECT_EQ(store->getData(kSecret, user).toStdString(), "") << user;

  // Once it reads again, no later user reads what it held (unknown since),
  // and it is gone.
  memory.failingReads.clear();
  ASSERT_TRUE(opens(robot, 5));
  EXPECT_EQ(robot.getMemoryData(kSecret).toStdString(), "");
  EXPECT_FALSE(memory.contains("user/secret"));
  EXPECT_TRUE(robot.closeSession());
}

// A value user 2's session wrote through the data manager cannot be read at
// its close: the close does not answer true, but an open of another user,
// a guest or a test session ends that session (the key withheld as left,
// an error logged) and opens; user 2's other values are stored.
TEST_F(LeftoverGuardTest, AnOpenOfAnotherUserEndsASessionWhoseValueCannotBeRead) {
  using Open = std::function<QString(DataManager&)>;
  const QString enu = QStringLiteral("enu");
  const std::pair<const char*, Open> opensOfOthers[] = {
      {"another user", [&](DataManager& d) { return d.openSession(3, enu, false, QStringLiteral("real")); }},
      {"a guest", [&](DataManager& d) { return d.openSession(-1, enu, true, QStringLiteral("real")); }},
      {"a test session", [&](DataManager& d) { return d.openTestSession(3, enu, QStringLiteral("logs.example")); }},
  };
  for (const auto& next : opensOfOthers) {
    SCOPED_TRACE(next.first);
    vxtest::RefusingRobotAndStore fresh;
    DataManager& robot = fresh.data;
    RefusingMemory& memory = fresh.memory;
    LongTermMemory* caseStore = fresh.store.get();
    ASSERT_TRUE(opens(robot, 2));
    ASSERT_TRUE(robot.setUserVariable(kName, QStringLiteral("Bo"), 2, false));
    ASSERT_TRUE(robot.setUserVariable(kAge, QStringLiteral("42"), 2, false));
    memory.failingReads = {{"user/age", -1}};
    EXPECT_THROW(robot.closeSession(), std::runtime_error);
    EXPECT_TRUE(robot.getSessionInfo().isOpen());

    xu::log::CapturingSink sink;
    EXPECT_FALSE(next.second(robot).isEmpty());
    EXPECT_NE(robot.getCurrentUserId(), 2);
    EXPECT_TRUE(loggedAt(sink, xu::log::LogLevel_Error, "user/age"));
    EXPECT_EQ(caseStore->getData(kName, 2).toStdString(), "Bo");
    EXPECT_EQ(caseStore->getData(kAge, 2).toStdString(), "");
    memory.failingReads.clear();
    EXPECT_EQ(robot.getMemoryData(kAge).toStdString(), "");  // user 2's, or unknown: not this session's
    EXPECT_TRUE(robot.closeSession());
    EXPECT_EQ(caseStore->getData(kAge, 3).toStdString(), "");
  }
}

// Data manager A's memory can neither remove nor write "user/secret", so
// user 1's "u1-pin" stays there. Another data manager over the same store
// (another process, with its own memory) drops the row A keeps of it, or the
// store is reset; A's next sessions keep it there, so A made anew still
// withholds it.
TEST_F(LeftoverGuardTest, WhatWasLeftSurvivesAnotherDataManagerOverTheStore) {
  using Other = std::function<void(const std::string& folder, DataManager& a)>;
  const auto anotherProcess = [](const char* secretThere) -> Other {
    return [secretThere](const std::string& path, DataManager&) {
      auto otherMemory = boost::make_shared<vxtest::RecordingMemory>();
      if (secretThere) otherMemory->write("user/secret", ZE::ZEValue(secretThere));
      DataManager b(otherMemory, PreferenceProviderPtr(), boost::make_shared<LongTermMemory>(path));
      b.setClock(vxtest::fixedNow);
      ASSERT_TRUE(opens(b, 7));
      ASSERT_TRUE(b.closeSession());
    };
  };
  const std::pair<const char*, Other> others[] = {
      {"a session of another data manager whose memory holds nothing there", anotherProcess(nullptr)},
      {"a session of another data manager whose memory holds another value", anotherProcess("b-pin")},
      {"another process resets the store",
       [](const std::string& path, DataManager&) { ASSERT_TRUE(LongTermMemory(path).resetDatabase("user")); }},
      {"a reset past the data manager",
       [](const std::string&, DataManager& a) { ASSERT_TRUE(a.getLongTermMemory()->resetDatabase("user")); }},
  };
  for (const auto& other : others) {
    SCOPED_TRACE(other.first);
    vxtest::ScratchFolder caseFolder;
    auto memory = boost::make_shared<RefusingMemory>();
    memory->refusals = {{"user/secret", -1}};
    {
      DataManager a(memory, PreferenceProviderPtr(), boost::make_shared<LongTermMemory>(caseFolder.path()));
      a.setClock(vxtest::fixedNow);
      ASSERT_TRUE(opens(a, 1));
      ASSERT_TRUE(a.setUserVariable(kSecret, QStringLiteral("u1-pin"), 1, false));
      memory->unwritable = {"user/secret"};
      ASSERT_TRUE(a.closeSession());
      other.second(caseFolder.path(), a);
      ASSERT_TRUE(opens(a, 2));
      ASSERT_TRUE(a.closeSession());
    }
    auto restartedStore = boost::make_shared<LongTermMemory>(caseFolder.path());
    DataManager restarted(memory, PreferenceProviderPtr(), restartedStore);
    restarted.setClock(vxtest::fixedNow);
    ASSERT_TRUE(opens(restarted, 3));
    EXPECT_EQ(restarted.getMemoryData(kSecret).toStdString(), "");
    EXPECT_EQ(restarted.getUserVariable(kSecret, 3, false).toStdString(), "");
    ASSERT_TRUE(restarted.closeSession());
    EXPECT_EQ(restartedStore->getData(kSecret, 3).toStdString(), "");
  }
}

// The partial case: a sync finds the row gone but cannot write it (another
// connection holds the store). The warning tells it, and a later sync (here
// the one as the data manager goes) writes it.
TEST_F(LeftoverGuardTest, ARowTheStoreCouldNotTakeIsWrittenAtALaterSync) {
  auto memory = boost::make_shared<RefusingMemory>();
  memory->refusals = {{"user/secret", -1}};
  {
    DataManager a(memory, PreferenceProviderPtr(), boost::make_shared<LongTermMemory>(folder.path(), 100));
    a.setClock(vxtest::fixedNow);
    ASSERT_TRUE(opens(a, 1));
    ASSERT_TRUE(a.setUserVariable(kSecret, QStringLiteral("u1-pin"), 1, false));
    memory->unwritable = {"user/secret"};
    ASSERT_TRUE(a.closeSession());
    // Another data manager over the store drops the row (a reset keeps it).
    vxtest::runSql(folder.file("user.sqlite"), "DELETE FROM leftover WHERE variableName = 'user/secret'");

    ZE::ZEDatabaseManager other(folder.file("user.sqlite"));
    ASSERT_EQ(other.beginTransaction(), 0);
    xu::log::CapturingSink sink;
    ASSERT_TRUE(opens(a, -1));  // a guest's session: nothing of it is stored
    ASSERT_TRUE(a.closeSession());
    EXPECT_TRUE(loggedAt(sink, xu::log::LogLevel_Warning, "The store cannot keep user/secret"));
    ASSERT_EQ(other.rollbackTransaction(), 0);
  }
  DataManager restarted(memory, PreferenceProviderPtr(), store);
  restarted.setClock(vxtest::fixedNow);
  ASSERT_TRUE(opens(restarted, 3));
  EXPECT_EQ(restarted.getMemoryData(kSecret).toStdString(), "");
  ASSERT_TRUE(restarted.closeSession());
  EXPECT_EQ(store->getData(kSecret, 3).toStdString(), "");
}

// User 1's close leaves "Ann" (one removal and one write refused); the
// application writes "Ann" anew for the coming user, through the data
// manager or a signal on another thread, and the data manager is made anew
// before the open: the value is user 2's.
TEST_F(LeftoverGuardTest, TheVeryValueLeftWrittenAnewSurvivesARestartBeforeTheOpen) {
  using Write = std::function<void(DataManager&)>;
  const std::pair<const char*, Write> writes[] = {
      {"insertData", [](DataManager& d) { d.insertData(kName, QStringLiteral("Ann")); }},
      {"a signal on another thread",
       [](DataManager& d) { std::thread([&d] { d.onStringSignal("Ann", kName); }).join(); }},
  };
  for (const auto& write : writes) {
    SCOPED_TRACE(write.first);
    vxtest::ScratchFolder caseFolder;
    auto memory = boost::make_shared<RefusingMemory>();
    {
      DataManager before(memory, PreferenceProviderPtr(), boost::make_shared<LongTermMemory>(caseFolder.path()));
      before.setClock(vxtest::fixedNow);
      ASSERT_TRUE(opens(before, 1));
      ASSERT_TRUE(before.setUserVariable(kName, QStringLiteral("Ann"), 1, false));
      memory->refusals = {{"user/name", 1}};
      memory->failingWrites = {{"user/name", 1}};
      ASSERT_TRUE(before.closeSession());
      ASSERT_EQ(memory->text("user/name"), "Ann");
      write.second(before);
    }
    auto caseStore = boost::make_shared<LongTermMemory>(caseFolder.path());
    DataManager robot(memory, PreferenceProviderPtr(), caseStore);
    robot.setClock(vxtest::fixedNow);
    ASSERT_TRUE(opens(robot, 2));
    EXPECT_EQ(robot.getSessionInfo().getUserName(), QStringLiteral("Ann"));
    EXPECT_EQ(robot.getUserVariable(kName, 2, false), QStringLiteral("Ann"));
    ASSERT_TRUE(robot.closeSession());
    EXPECT_EQ(caseStore->getData(kName, 2), QStringLiteral("Ann"));
  }
}

// Sessions whose closes leave keys open and close on the dialog's thread
// while signals write those keys and reads come from other threads (the
// runtime tests run under ThreadSanitizer too). Every open and close goes
// through, and no read shows a value nobody set.
TEST_F(LeftoverGuardTest, SignalsAndReadsOnOtherThreadsDuringOpensAndCloses) {
  RefusingRobot refusing(store);
  DataManager& robot = refusing.data;
  refusing.memory->refusals = {{"user/name", -1}, {"user/secret", -1}};
  // Bounded, so that the memory's record of calls stays small.
  const int rounds = 3000;
  std::atomic<bool> done{false};
  std::atomic<int> started{0};
  std::vector<std::thread> threads;
  std::vector<std::set<std::string>> seen(2);
  threads.emplace_back([&] {
    ++started;
    for (int n = 0; n < rounds && !done; ++n) {
      robot.onStringSignal("from-signal", kName);
      robot.onIntSignal(n % 3, kSecret);
    }
  });
  for (std::set<std::string>& values : seen) {
    threads.emplace_back([&] {
      ++started;
      for (int n = 0; n < rounds && !done; ++n) {
        values.insert(robot.getMemoryData(kName).toStdString());
        values.insert(robot.getMemoryData(kSecret).toStdString());
      }
    });
  }
  while (started < static_cast<int>(threads.size())) std::this_thread::yield();
  std::set<std::string> set = {"", "from-signal", "0", "1", "2"};
  int failures = 0;
  for (int user = 1; user <= 40; ++user) {
    const int id = user % 4 == 0 ? -user : user;
    const std::string pin = "pin-" + std::to_string(user);
    if (!opens(robot, id)) ++failures;
    robot.insertData(kSecret, QString::fromStdString(pin));
    set.insert(pin);
    if (!robot.closeSession()) ++failures;
  }
  done = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  for (const std::set<std::string>& values : seen)
    for (const std::string& value : values) EXPECT_TRUE(set.count(value)) << value;
}

}  // namespace
