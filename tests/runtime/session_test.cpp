// Dialog sessions: user variables from the long-term memory to the robot
// memory and back, connection keys, guest sessions, the session log.
#include <gtest/gtest.h>

#include <QDir>
#include <QUrl>
#include <boost/make_shared.hpp>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "runtime/datamanager.h"
#include "runtime/longtermmemory.h"
#include "refusing_memory.h"
#include "runtime_support.h"
#include "xu/eventloop.h"
#include "xu/log.h"
#include "xu/path.h"
#include "zedatabasemanager.h"

using namespace ZE::Dialog;
using vxtest::opens;
using vxtest::RecordingMemory;
using vxtest::RefusingMemory;
using vxtest::RefusingRobot;

namespace {

struct SessionTest : ::testing::Test {
  vxtest::ScratchFolder folder;
  boost::shared_ptr<RecordingMemory> memory = boost::make_shared<RecordingMemory>();
  LongTermMemoryPtr store = boost::make_shared<LongTermMemory>(folder.path());
  DataManager data{memory, PreferenceProviderPtr(), store};

  void SetUp() override {
    data.setClock(vxtest::fixedNow);
    memory->write("Dialog/RobotModel", ZE::ZEValue("model"));
    memory->write("RobotConfig/Head/FullHeadId", ZE::ZEValue("HEAD42"));
  }
};

TEST_F(SessionTest, ClosingWithoutASessionOnlyLogs) {
  xu::log::CapturingSink sink;
  memory->clearCalls();
  data.closeSession();
  ASSERT_EQ(sink.records().size(), 1u);
  EXPECT_EQ(sink.records()[0].text, "DataManager: No session was open");
  EXPECT_EQ(sink.records()[0].level, xu::log::LogLevel_Error);
  EXPECT_TRUE(memory->calls().empty());
}

TEST_F(SessionTest, UserVariablesMoveBetweenTheStoreAndTheMemory) {
  store->insertRow(QStringLiteral("user/name"), QStringLiteral("Ann"), 7);
  store->insertRow(QStringLiteral("user/lastconnection"), QStringLiteral("040320260406"), 7);  // an hour ago
  memory->write("DialogOpenSessionID", ZE::ZEValue("7"));

  const QString id = data.openSession(7, QStringLiteral("enu"), false, QStringLiteral("real"));
  EXPECT_EQ(id, QStringLiteral("20260304050607089089HEAD42"));
  EXPECT_EQ(memory->text("user/name"), "Ann");
  EXPECT_EQ(data.getSessionInfo().getUserName(), QStringLiteral("Ann"));
  EXPECT_EQ(data.getSessionInfo().getRobotModel(), QStringLiteral("model"));
  EXPECT_EQ(data.getSessionInfo().getOpenTime(),
            vxtest::fixedNow().toUTC().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss.zzz")));
  EXPECT_TRUE(data.getSessionInfo().isOpen());
  EXPECT_FALSE(data.isGuestSession());
  EXPECT_EQ(data.getCurrentUserId(), 7);
  EXPECT_EQ(memory->raisedCount("Dialog/OpenSession"), 1);
  EXPECT_EQ(memory->text("user/previousconnection"), "040320260406");
  EXPECT_EQ(memory->text("user/lastconnection"), "040320260506");
  EXPECT_EQ(memory->text("user/lastconnectiondate"), "04/03/2026");
  EXPECT_EQ(memory->text("user/lastconnectiontime"), "05:06");
  EXPECT_EQ(memory->text("user/lastconnectionsecond"), "3607");
  EXPECT_EQ(memory->text("Dialog/SameUser"), "1");
  EXPECT_EQ(data.getUserVariableNames(7).size(), 6);

  data.setUserVariable(QStringLiteral("user/name"), QStringLiteral("Anna"), 7, false);
  data.setUserVariable(QStringLiteral("user/new"), QStringLiteral("x"), 7, false);
  memory->clearCalls();
  data.closeSession();
  EXPECT_FALSE(data.getSessionInfo().isOpen());
  EXPECT_TRUE(memory->listKeys("user/").empty());
  EXPECT_EQ(store->getData(QStringLiteral("user/name"), 7), QStringLiteral("Anna"));
  EXPECT_EQ(store->getData(QStringLiteral("user/new"), 7), QStringLiteral("x"));
  EXPECT_EQ(store->getData(QStringLiteral("user/lastconnection"), 7), QStringLiteral("040320260506"));
  EXPECT_EQ(memory->calls("write"),
            (std::vector<std::string>{"write Dialog/Answered \"\"", "write Dialog/LastAnswer \"\"",
                                      "write Dialog/MatchedInput \"\"", "write Dialog/MatchedTopic \"\"",
                                      "write Dialog/MatchedLine \"\"", "write Dialog/MatchedApp \"\"",
                                      "write Dialog/MatchedAppVersion \"\"", "write Dialog/UsedGrammar \"\""}));

  // The next session of the user finds everything again.
  data.openSession(7, QStringLiteral("enu"), false, QStringLiteral("real"));
  EXPECT_EQ(memory->text("user/name"), "Anna");
  EXPECT_EQ(memory->text("user/new"), "x");
}

TEST_F(SessionTest, VariablesThatCannotBeStoredStayWithTheOpenSession) {
  data.openSession(7, QStringLiteral("enu"), false, QStringLiteral("real"));
  data.setUserVariable(QStringLiteral("user/name"), QStringLiteral("Ann"), 7, false);
  ASSERT_TRUE(store->dropTable("user", "variable"));  // the store can no longer take them
  xu::log::CapturingSink sink;
  data.closeSession();
  EXPECT_TRUE(data.getSessionInfo().isOpen());
  EXPECT_EQ(memory->text("user/name"), "Ann");
  EXPECT_TRUE(memory->calls("remove").empty());
  bool reported = false;
  for (const auto& record : sink.records())
    reported = reported || (record.level == xu::log::LogLevel_Error &&
                            record.text.find("variables of user 7 could not be stored") != std::string::npos);
  EXPECT_TRUE(reported);

  // Once the store works again, closing stores them.
  ASSERT_TRUE(store->resetDatabase("user"));
  data.closeSession();
  EXPECT_FALSE(data.getSessionInfo().isOpen());
  EXPECT_EQ(store->getData(QStringLiteral("user/name"), 7), QStringLiteral("Ann"));
}

// Another connection (as another process would) holds the write lock past
// the busy timeout when user 1's session closes. User 2 waits: no session of
// theirs opens over user 1's variables, and once the store works again user
// 1's session stores them under user 1.
TEST_F(SessionTest, AnotherUserWaitsForASessionThatCannotBeStored) {
  DataManager robot(memory, PreferenceProviderPtr(), boost::make_shared<LongTermMemory>(folder.path(), 100));
  robot.setClock(vxtest::fixedNow);
  ASSERT_FALSE(robot.openSession(1, QStringLiteral("enu"), false, QStringLiteral("real")).isEmpty());
  robot.insertData(QStringLiteral("user/secret"), QStringLiteral("Alice's secret"));
  ZE::ZEDatabaseManager other(folder.file("user.sqlite"));
  ASSERT_EQ(other.beginTransaction(), 0);
  EXPECT_FALSE(robot.closeSession());

  xu::log::CapturingSink sink;
  EXPECT_TRUE(robot.openSession(2, QStringLiteral("enu"), false, QStringLiteral("real")).isEmpty());
  EXPECT_TRUE(vxtest::loggedAt(sink, xu::log::LogLevel_Error, "Cannot open a session for user 2: the session of user 1 stays open"));
  EXPECT_TRUE(robot.openTestSession(2, QStringLiteral("enu"), QStringLiteral("logs.example")).isEmpty());
  EXPECT_FALSE(robot.getLogManager().isEnabled());  // user 1's session keeps its log settings
  EXPECT_TRUE(robot.getSessionInfo().isOpen());
  EXPECT_EQ(robot.getCurrentUserId(), 1);
  EXPECT_EQ(memory->text("user/secret"), "Alice's secret");

  ASSERT_EQ(other.rollbackTransaction(), 0);
  EXPECT_TRUE(robot.closeSession());
  EXPECT_EQ(store->getData(QStringLiteral("user/secret"), 1), QStringLiteral("Alice's secret"));
  ASSERT_FALSE(robot.openSession(2, QStringLiteral("enu"), false, QStringLiteral("real")).isEmpty());
  EXPECT_FALSE(memory->contains("user/secret"));
  EXPECT_TRUE(robot.closeSession());
  EXPECT_TRUE(store->getData(QStringLiteral("user/secret"), 2).isEmpty());
  EXPECT_EQ(store->getData(QStringLiteral("user/secret"), 1), QStringLiteral("Alice's secret"));
}

// A long-term memory whose folder cannot even be opened (a path under a
// file: no permission lets it through, so it holds for root too) against a
// working one. The writes tell what they stored, and no session opens
// without its user's stored variables; a guest needs none.
TEST_F(SessionTest, AStoreThatCannotBeOpenedIsTold) {
  std::ofstream(folder.file("plain")) << "a file, not a folder";
  struct Case {
    const char* name;
    LongTermMemoryPtr store;
    bool works;
  };
  const Case cases[] = {
      {"working", store, true},
      {"cannot be opened", boost::make_shared<LongTermMemory>(folder.file("plain/databases")), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto robotMemory = boost::make_shared<RecordingMemory>();
    DataManager robot(robotMemory, PreferenceProviderPtr(), c.store);
    robot.setClock(vxtest::fixedNow);
    EXPECT_EQ(robot.setUserVariable(QStringLiteral("user/name"), QStringLiteral("Cy"), 3, false), c.works);
    EXPECT_EQ(robot.insertRow(QStringLiteral("user/age"), QStringLiteral("9"), 3), c.works);
    EXPECT_EQ(robot.learnConcept(QStringLiteral("pets"), QStringLiteral("enu"), {QStringLiteral("cat")}), c.works);

    xu::log::CapturingSink sink;
    EXPECT_EQ(robot.openSession(3, QStringLiteral("enu"), false, QStringLiteral("real")).isEmpty(), !c.works);
    EXPECT_EQ(robot.getSessionInfo().isOpen(), c.works);
    EXPECT_EQ(robotMemory->contains("user/name"), c.works);
    EXPECT_EQ(vxtest::loggedAt(sink, xu::log::LogLevel_Error, "Cannot open a session for user 3: the stored variables cannot be read"), !c.works);
    if (c.works) {
      EXPECT_EQ(robotMemory->text("user/name"), "Cy");
      EXPECT_TRUE(robot.setUserVariable(QStringLiteral("user/name"), QStringLiteral("Cyd"), 3, false));
      EXPECT_EQ(robotMemory->text("user/name"), "Cyd");
    }
    EXPECT_EQ(robot.closeSession(), c.works);

    EXPECT_FALSE(robot.openSession(-1, QStringLiteral("enu"), true, QStringLiteral("real")).isEmpty());
    EXPECT_TRUE(robot.setUserVariable(QStringLiteral("user/name"), QStringLiteral("Guest"), -1, false));
    EXPECT_TRUE(robot.closeSession());
  }
  EXPECT_EQ(store->getData(QStringLiteral("user/name"), 3), QStringLiteral("Cyd"));
}

// Once a session closed, its user is nobody's current user: what is written
// for them goes to the store, not to a robot memory the next user's session
// takes over, and their reads and names come from the store too.
TEST_F(SessionTest, AClosedSessionsUserIsServedByTheStore) {
  ASSERT_FALSE(data.openSession(1, QStringLiteral("enu"), false, QStringLiteral("real")).isEmpty());
  ASSERT_TRUE(data.closeSession());
  EXPECT_TRUE(data.setUserVariable(QStringLiteral("user/secret"), QStringLiteral("Alice's secret"), 1, false));
  EXPECT_FALSE(memory->contains("user/secret"));
  EXPECT_EQ(store->getData(QStringLiteral("user/secret"), 1), QStringLiteral("Alice's secret"));
  EXPECT_EQ(data.getUserVariable(QStringLiteral("user/secret"), 1, false), QStringLiteral("Alice's secret"));
  EXPECT_TRUE(data.getUserVariableNames(1).contains(QStringLiteral("user/secret")));

  ASSERT_FALSE(data.openSession(2, QStringLiteral("enu"), false, QStringLiteral("real")).isEmpty());
  EXPECT_FALSE(memory->contains("user/secret"));
  ASSERT_TRUE(data.closeSession());
  EXPECT_TRUE(store->getData(QStringLiteral("user/secret"), 2).isEmpty());
}

// A guest's id (a negative one, or the id of the open guest session) is
// never a key in the store: what is written for a guest, during its session
// or after, is not kept, and what an earlier build left there under a guest
// id is served to nobody, whichever path asks.
TEST_F(SessionTest, AGuestsVariablesNeverReachTheStore) {
  ASSERT_TRUE(store->insertRow(QStringLiteral("user/old"), QStringLiteral("left by a guest"), -1));
  const QString x = QStringLiteral("user/x");
  const QString value = QStringLiteral("a guest's secret");

  data.openGuestSession(QStringLiteral("enu"));
  ASSERT_EQ(data.getCurrentUserId(), -1);
  EXPECT_FALSE(memory->contains("user/old"));
  EXPECT_FALSE(data.setUserVariable(x, value, -1, true));
  EXPECT_TRUE(data.getUserVariable(QStringLiteral("user/old"), -1, true).isEmpty());
  ASSERT_TRUE(data.closeSession());
  // The session is closed; the application writes for the current user.
  EXPECT_FALSE(data.setUserVariable(x, value, data.getCurrentUserId(), false));
  EXPECT_FALSE(data.insertRow(x, value, -1));
  EXPECT_FALSE(data.insertRow(x, value, -2));

  // A guest session under a user's own id keeps nothing under that id either.
  ASSERT_FALSE(data.openSession(5, QStringLiteral("enu"), true, QStringLiteral("real")).isEmpty());
  EXPECT_FALSE(data.setUserVariable(x, value, 5, true));
  ASSERT_TRUE(data.closeSession());
  // A session opened for a negative id without saying "guest" is a guest's.
  ASSERT_FALSE(data.openSession(-1, QStringLiteral("enu"), false, QStringLiteral("real")).isEmpty());
  EXPECT_TRUE(data.isGuestSession());
  EXPECT_FALSE(memory->contains("user/old"));
  data.insertData(x, value);
  ASSERT_TRUE(data.closeSession());

  EXPECT_EQ(store->getUserVariables(-1), QStringList{QStringLiteral("user/old")});  // only the old row
  EXPECT_TRUE(store->getUserVariables(-2).isEmpty());
  EXPECT_TRUE(store->getUserVariables(5).isEmpty());

  // The next guest, in a new data manager over the same store, reads nothing.
  DataManager next(memory, PreferenceProviderPtr(), store);
  for (const bool fromDatabase : {false, true}) {
    EXPECT_TRUE(next.getUserVariable(QStringLiteral("user/old"), -1, fromDatabase).isEmpty());
    EXPECT_TRUE(next.getUserVariable(x, -1, fromDatabase).isEmpty());
  }
  EXPECT_TRUE(next.getUserVariableNames(-1).isEmpty());
}

// What the application puts under "user/" before a session opens (a name
// from a face or a badge) belongs to that session: it stays, the user's
// stored variables are written over it, and the close stores it all under
// the user. A guest's close drops it all.
TEST_F(SessionTest, WhatTheApplicationSetsBeforeTheOpenBelongsToTheSession) {
  ASSERT_TRUE(store->insertRow(QStringLiteral("user/name"), QStringLiteral("Bo"), 5));
  ASSERT_TRUE(store->insertRow(QStringLiteral("user/color"), QStringLiteral("blue"), 5));
  struct Case {
    const char* name;
    int user;
    bool guest;
    const char* sessionName;  // the name in the record and in the memory while open
  };
  const Case cases[] = {
      {"a user with nothing stored", 7, false, "Ann"},
      {"a user whose stored variables are written over", 5, false, "Bo"},
      {"a guest", 6, true, "Ann"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    data.insertData(QStringLiteral("user/name"), QStringLiteral("Ann"));
    data.insertData(QStringLiteral("user/badge"), QStringLiteral("B-12"));

    ASSERT_FALSE(data.openSession(c.user, QStringLiteral("enu"), c.guest, QStringLiteral("real")).isEmpty());
    EXPECT_EQ(data.getSessionInfo().getUserName().toStdString(), c.sessionName);
    EXPECT_EQ(memory->text("user/name"), c.sessionName);
    EXPECT_EQ(memory->text("user/badge"), "B-12");
    ASSERT_TRUE(data.closeSession());
    EXPECT_FALSE(memory->contains("user/name"));
    EXPECT_FALSE(memory->contains("user/badge"));

    const QStringList stored = store->getUserVariables(c.user);
    if (c.guest) {
      EXPECT_TRUE(stored.isEmpty()) << stored.join(QLatin1Char(' ')).toStdString();
      continue;
    }
    EXPECT_EQ(store->getData(QStringLiteral("user/name"), c.user).toStdString(), c.sessionName);
    EXPECT_EQ(store->getData(QStringLiteral("user/badge"), c.user).toStdString(), "B-12");
  }
  EXPECT_EQ(store->getData(QStringLiteral("user/color"), 5), QStringLiteral("blue"));
}

// A robot memory that cannot remove a key: the session opens all the same
// (the key is the session's), and its close stores it and ends the session.
// The next session opens and closes all the same, without the key, which
// still holds what the first one left.
TEST_F(SessionTest, AKeyTheMemoryCannotRemoveKeepsNoSessionFromOpening) {
  class StickyMemory : public vxtest::RecordingMemory {
  public:
    void remove(const std::string& key) override {
      if (key == "user/pet") throw std::runtime_error("cannot remove " + key);
      RecordingMemory::remove(key);
    }
  };
  auto sticky = boost::make_shared<StickyMemory>();
  DataManager robot(sticky, PreferenceProviderPtr(), store);
  robot.setClock(vxtest::fixedNow);
  sticky->write("user/pet", ZE::ZEValue("a cat"));
  for (const int user : {5, 6}) {
    SCOPED_TRACE(user);
    EXPECT_FALSE(robot.openSession(user, QStringLiteral("enu"), false, QStringLiteral("real")).isEmpty());
    EXPECT_TRUE(robot.getSessionInfo().isOpen());
    EXPECT_EQ(robot.getCurrentUserId(), user);
    EXPECT_TRUE(robot.closeSession());
    EXPECT_FALSE(robot.getSessionInfo().isOpen());
    EXPECT_EQ(store->getData(QStringLiteral("user/pet"), user).toStdString(), user == 5 ? "a cat" : "");
  }
}

// User 1's session (or a guest's) sets "user/name" and "user/secret", and its
// close cannot remove them; it empties them, or (a memory that refuses that
// too) they keep their values. What the memory still holds of that session
// reaches neither user 2's record, reads nor store, nor a later user's;
// what the application sets between the sessions belongs to user 2.
TEST_F(SessionTest, AValueTheMemoryCouldNotRemoveReachesNoOtherUser) {
  const QString name = QStringLiteral("user/name");
  const QString secret = QStringLiteral("user/secret");
  const QString badge = QStringLiteral("user/badge");
  using Between = std::function<void(DataManager&, RefusingMemory&)>;
  const Between nothing = [](DataManager&, RefusingMemory&) {};
  struct Case {
    const char* name;
    int firstUser;  // negative: a guest
    int refusals;   // of each key's removal; -1: always
    Between between;
    const char* secretOf2;  // what user 2 reads and has stored; "" for nothing
    const char* badgeOf2;
    bool leftValueWrittenPast;  // told apart from the leftover once the close emptied the key
  };
  const auto setThrough = [](const QString& key, const char* value) -> Between {
    return [key, value](DataManager& d, RefusingMemory&) { d.insertData(key, QString::fromUtf8(value)); };
  };
  const auto writePast = [](const char* key, const char* value) -> Between {
    return [key, value](DataManager&, RefusingMemory& m) { m.write(key, ZE::ZEValue(value)); };
  };
  const Case cases[] = {
      {"a user's leftover", 1, -1, nothing, "", "", false},
      {"a guest's leftover", -1, -1, nothing, "", "", false},
      {"another value set through the data manager", 1, -1, setThrough(secret, "bo-pin-5678"), "bo-pin-5678", "",
       false},
      {"another value written into the memory", 1, -1, writePast("user/secret", "bo-pin-5678"), "bo-pin-5678", "",
       false},
      {"a key set anew", 1, -1, setThrough(badge, "B-12"), "", "B-12", false},
      // The data manager sees the application's write: the value is user 2's.
      {"the same value set again through the data manager", 1, -1, setThrough(secret, "ann-pin-1234"),
       "ann-pin-1234", "", false},
      // Written past the data manager into a key that still holds it, it
      // cannot be told from the leftover.
      {"the same value written into the memory", 1, -1, writePast("user/secret", "ann-pin-1234"), "", "", true},
      {"a removal that works at the next open", 1, 1, nothing, "", "", false},
  };
  for (const bool emptied : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(emptied ? "the close empties the keys" : "the keys keep their values");
      const std::string secretOf2 = c.leftValueWrittenPast && emptied ? "ann-pin-1234" : c.secretOf2;
      vxtest::ScratchFolder caseFolder;
      auto caseStore = boost::make_shared<LongTermMemory>(caseFolder.path());
      auto robotMemory = boost::make_shared<RefusingMemory>();
      robotMemory->refusals = {{"user/name", c.refusals}, {"user/secret", c.refusals}, {"user/badge", -1}};
      DataManager robot(robotMemory, PreferenceProviderPtr(), caseStore);
      robot.setClock(vxtest::fixedNow);
      const bool guest = c.firstUser < 0;

      ASSERT_FALSE(robot.openSession(c.firstUser, QStringLiteral("enu"), guest, QStringLiteral("real")).isEmpty());
      robot.setUserVariable(name, QStringLiteral("Ann"), c.firstUser, false);
      robot.setUserVariable(secret, QStringLiteral("ann-pin-1234"), c.firstUser, false);
      if (!emptied) robotMemory->unwritable = {"user/name", "user/secret"};
      ASSERT_TRUE(robot.closeSession());  // the close goes on
      robotMemory->unwritable.clear();
      EXPECT_EQ(caseStore->getData(secret, c.firstUser).toStdString(), guest ? "" : "ann-pin-1234");
      EXPECT_EQ(robotMemory->text("user/secret"), emptied ? "" : "ann-pin-1234");

      c.between(robot, *robotMemory);
      ASSERT_FALSE(robot.openSession(2, QStringLiteral("enu"), false, QStringLiteral("real")).isEmpty());
      EXPECT_EQ(robot.getSessionInfo().getUserName().toStdString(), "");
      EXPECT_EQ(robot.getUserVariable(name, 2, false).toStdString(), "");
      EXPECT_EQ(robot.getUserVariable(secret, 2, false).toStdString(), secretOf2);
      EXPECT_EQ(robot.getUserVariableNames(2).contains(secret), !secretOf2.empty());
      EXPECT_FALSE(robot.getUserVariableNames(2).contains(name));
      if (c.refusals > 0) {
        EXPECT_FALSE(robotMemory->contains("user/secret"));
        EXPECT_FALSE(robotMemory->contains("user/name"));
      }
      ASSERT_TRUE(robot.closeSession());
      EXPECT_EQ(caseStore->getData(secret, 2).toStdString(), secretOf2);
      EXPECT_EQ(caseStore->getData(badge, 2).toStdString(), c.badgeOf2);
      EXPECT_EQ(caseStore->getData(name, 2).toStdString(), "");

      // What is still left reaches no later user either.
      ASSERT_FALSE(robot.openSession(3, QStringLiteral("enu"), false, QStringLiteral("real")).isEmpty());
      EXPECT_EQ(robot.getSessionInfo().getUserName().toStdString(), "");
      ASSERT_TRUE(robot.closeSession());
      EXPECT_EQ(caseStore->getData(secret, 3).toStdString(), "");
      EXPECT_EQ(caseStore->getData(badge, 3).toStdString(), "");
      EXPECT_EQ(caseStore->getData(name, 3).toStdString(), "");
    }
  }
}

// The setup of the next tests: the memory cannot remove "user/name" and
// "user/secret"; user 1's session sets them to "Ann" and "ann-pin-1234" and
// closes. Unless `emptied`, the memory cannot write them either (from the
// close on), so they keep those values.
void leaveAnnsValues(DataManager& robot, RefusingMemory& memory, bool emptied) {
  memory.refusals = {{"user/name", -1}, {"user/secret", -1}};
  ASSERT_FALSE(robot.openSession(1, QStringLiteral("enu"), false, QStringLiteral("real")).isEmpty());
  ASSERT_TRUE(robot.setUserVariable(QStringLiteral("user/name"), QStringLiteral("Ann"), 1, false));
  ASSERT_TRUE(robot.setUserVariable(QStringLiteral("user/secret"), QStringLiteral("ann-pin-1234"), 1, false));
  if (!emptied) memory.unwritable = {"user/name", "user/secret"};
  ASSERT_TRUE(robot.closeSession());
  memory.failingReads.clear();
  ASSERT_EQ(memory.text("user/secret"), emptied ? "" : "ann-pin-1234");
}

// User 2's session (open already) takes nothing of Ann's: not into its
// record, its reads, its names or its store.
void expectNothingOfAnn(DataManager& robot, LongTermMemory& store) {
  const QString name = QStringLiteral("user/name");
  const QString secret = QStringLiteral("user/secret");
  ASSERT_TRUE(robot.getSessionInfo().isOpen());
  ASSERT_EQ(robot.getCurrentUserId(), 2);
  EXPECT_EQ(robot.getSessionInfo().getUserName().toStdString(), "");
  for (const QString& key : {name, secret}) {
    SCOPED_TRACE(key.toStdString());
    EXPECT_EQ(robot.getUserVariable(key, 2, false).toStdString(), "");
    EXPECT_EQ(robot.getMemoryData(key).toStdString(), "");
    EXPECT_EQ(robot.getMemoryVariable(key).toStdString(), "");
    EXPECT_FALSE(robot.getUserVariableNames(2).contains(key));
  }
  ASSERT_TRUE(robot.closeSession());
  EXPECT_EQ(store.getData(name, 2).toStdString(), "");
  EXPECT_EQ(store.getData(secret, 2).toStdString(), "");
}

// A read of a key that is left may fail (the memory may throw on any call):
// at the close, the read after the refused removal, or at the next open,
// the read of the retry. The key stays withheld: a read that fails tells
// nothing of what the key holds.
TEST_F(SessionTest, AFailedReadLeavesWhatWasLeftWithheld) {
  struct Case {
    const char* name;
    int failingAtTheClose;    // reads of a key after its refused removal; -1: all until the close ends
    int failingAtTheNextOpen;  // the first reads of each key at the next open
  };
  const Case cases[] = {
      {"one read at the close", 1, 0},
      {"every read at the close", -1, 0},
      {"the first read at the next open", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vxtest::ScratchFolder caseFolder;
    auto caseStore = boost::make_shared<LongTermMemory>(caseFolder.path());
    auto robotMemory = boost::make_shared<RefusingMemory>();
    DataManager robot(robotMemory, PreferenceProviderPtr(), caseStore);
    robot.setClock(vxtest::fixedNow);
    robotMemory->failingReadsAfterARefusal = c.failingAtTheClose;
    leaveAnnsValues(robot, *robotMemory, false);
    robotMemory->failingReadsAfterARefusal = 0;
    robotMemory->failingReads = {{"user/name", c.failingAtTheNextOpen}, {"user/secret", c.failingAtTheNextOpen}};
    ASSERT_FALSE(robot.openSession(2, QStringLiteral("enu"), false, QStringLiteral("real")).isEmpty());
    expectNothingOfAnn(robot, *caseStore);
    EXPECT_EQ(caseStore->getData(QStringLiteral("user/secret"), 1), QStringLiteral("ann-pin-1234"));
  }
}

// The robot memory outlives the dialog module: a data manager made anew
// over the same memory and the same store (a restart) knows what an earlier
// data manager's session left, whether or not that close could empty it.
TEST_F(SessionTest, ADataManagerMadeAnewKnowsWhatWasLeft) {
  for (const bool emptied : {true, false}) {
    SCOPED_TRACE(emptied ? "emptied" : "kept");
    vxtest::ScratchFolder caseFolder;
    auto robotMemory = boost::make_shared<RefusingMemory>();
    {
      DataManager before(robotMemory, PreferenceProviderPtr(), boost::make_shared<LongTermMemory>(caseFolder.path()));
      before.setClock(vxtest::fixedNow);
      leaveAnnsValues(before, *robotMemory, emptied);
    }
    auto caseStore = boost::make_shared<LongTermMemory>(caseFolder.path());
    DataManager robot(robotMemory, PreferenceProviderPtr(), caseStore);
    robot.setClock(vxtest::fixedNow);
    // Before any session too.
    EXPECT_EQ(robot.getMemoryData(QStringLiteral("user/secret")).toStdString(), "");
    ASSERT_FALSE(robot.openSession(2, QStringLiteral("enu"), false, QStringLiteral("real")).isEmpty());
    expectNothingOfAnn(robot, *caseStore);
    EXPECT_EQ(caseStore->getData(QStringLiteral("user/name"), 1), QStringLiteral("Ann"));

    // What user 3's session sets there is user 3's, in this data manager
    // and in the next one.
    robotMemory->unwritable.clear();
    ASSERT_FALSE(robot.openSession(3, QStringLiteral("enu"), false, QStringLiteral("real")).isEmpty());
    robot.insertData(QStringLiteral("user/name"), QStringLiteral("Ann"));
    EXPECT_EQ(robot.getUserVariable(QStringLiteral("user/name"), 3, false), QStringLiteral("Ann"));
    ASSERT_TRUE(robot.closeSession());
    EXPECT_EQ(caseStore->getData(QStringLiteral("user/name"), 3), QStringLiteral("Ann"));
    DataManager after(robotMemory, PreferenceProviderPtr(), boost::make_shared<LongTermMemory>(caseFolder.path()));
    after.setClock(vxtest::fixedNow);
    ASSERT_FALSE(after.openSession(3, QStringLiteral("enu"), false, QStringLiteral("real")).isEmpty());
    EXPECT_EQ(after.getSessionInfo().getUserName(), QStringLiteral("Ann"));
    EXPECT_EQ(after.getUserVariable(QStringLiteral("user/name"), 3, false), QStringLiteral("Ann"));
    EXPECT_EQ(after.getUserVariable(QStringLiteral("user/secret"), 3, false).toStdString(), "");
  }
}

// A service signal that brings the very value left is the session's, as
// `insertData` makes it: read, and stored under its user. The signal comes
// on another thread while the dialog's thread reads the key.
TEST_F(SessionTest, ASignalWithTheVeryValueLeftBelongsToTheSession) {
  using Signal = std::function<void(DataManager&)>;
  const std::pair<const char*, Signal> callbacks[] = {
      {"one string", [](DataManager& d) { d.onStringSignal("Ann", QStringLiteral("user/name")); }},
      {"four strings", [](DataManager& d) { d.onStringsSignal("A", "n", "", "n", QStringLiteral("user/name")); }},
  };
  for (const bool emptied : {true, false}) {
    for (const auto& signal : callbacks) {
      SCOPED_TRACE(signal.first);
      SCOPED_TRACE(emptied ? "emptied" : "kept");
      vxtest::ScratchFolder caseFolder;
      auto caseStore = boost::make_shared<LongTermMemory>(caseFolder.path());
      auto robotMemory = boost::make_shared<RefusingMemory>();
      DataManager robot(robotMemory, PreferenceProviderPtr(), caseStore);
      robot.setClock(vxtest::fixedNow);
      leaveAnnsValues(robot, *robotMemory, emptied);
      ASSERT_FALSE(robot.openSession(2, QStringLiteral("enu"), false, QStringLiteral("real")).isEmpty());
      robotMemory->unwritable.clear();  // for the signal
      std::thread middleware([&] { signal.second(robot); });
      std::set<std::string> read;  // by the dialog's thread meanwhile
      for (int n = 0; n < 100; ++n)
        read.insert(robot.getUserVariable(QStringLiteral("user/name"), 2, false).toStdString());
      middleware.join();
      read.erase("");
      read.erase("Ann");
      EXPECT_TRUE(read.empty()) << *read.begin();
      EXPECT_EQ(robot.getUserVariable(QStringLiteral("user/name"), 2, false), QStringLiteral("Ann"));
      EXPECT_EQ(robot.getMemoryVariable(QStringLiteral("user/name")), QStringLiteral("Ann"));
      EXPECT_EQ(robotMemory->raisedCount("user/name"), 1);
      EXPECT_EQ(robot.getUserVariable(QStringLiteral("user/secret"), 2, false).toStdString(), "");
      ASSERT_TRUE(robot.closeSession());
      EXPECT_EQ(caseStore->getData(QStringLiteral("user/name"), 2), QStringLiteral("Ann"));
      EXPECT_EQ(caseStore->getData(QStringLiteral("user/secret"), 2).toStdString(), "");
    }
  }
}

// A close cannot remove "user/name" from the memory: the key is left. What
// the application then writes there for the coming user is that user's as
// soon as it can be read: a read that fails at the open neither removes
// nor empties it. A close that could read nothing (a guest's, which could
// not empty it either) leaves the key with its value unknown: a value
// written past the data manager then cannot be told from the guest's and
// is withheld; written through the data manager or a signal, it is the
// coming user's.
TEST_F(SessionTest, AValueSetForTheComingUserSurvivesAFailedRead) {
  using Write = std::function<void(DataManager&, RefusingMemory&)>;
  const Write past = [](DataManager&, RefusingMemory& m) { m.write("user/name", ZE::ZEValue("Carl")); };
  const Write through = [](DataManager& d, RefusingMemory&) { d.insertData(QStringLiteral("user/name"), "Carl"); };
  const Write signal = [](DataManager& d, RefusingMemory&) {
    std::thread([&d] { d.onStringSignal("Carl", QStringLiteral("user/name")); }).join();
  };
  struct Case {
    const char* name;
    int firstUser;             // negative: a guest
    bool closeReadsNothing;    // nor empties the key
    int failingReadsAtTheOpen;
    Write write;  // "Carl", by the application for the coming user
    const char* nameOf2;
  };
  const Case cases[] = {
      {"a user's close, one read failing at the open", 1, false, 1, past, "Carl"},
      {"a guest's close that reads and empties nothing, a value written past", -1, true, 0, past, ""},
      {"the same, one read failing at the open", -1, true, 1, past, ""},
      {"a guest's close that reads and empties nothing, a value set through the data manager", -1, true, 0, through,
       "Carl"},
      {"a guest's close that reads and empties nothing, a value a signal brings", -1, true, 0, signal, "Carl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vxtest::RefusingRobotAndStore fresh;
    DataManager& robot = fresh.data;
    RefusingMemory* robotMemory = &fresh.memory;
    LongTermMemory* caseStore = fresh.store.get();
    robotMemory->refusals = {{"user/name", -1}};
    ASSERT_TRUE(opens(robot, c.firstUser));
    ASSERT_TRUE(robot.setUserVariable(QStringLiteral("user/name"), QStringLiteral("Ann"), c.firstUser, false));
    if (c.closeReadsNothing) {
      robotMemory->unwritable = {"user/name"};
      robotMemory->failingReadsAfterARefusal = -1;
    }
    ASSERT_TRUE(robot.closeSession());
    robotMemory->unwritable.clear();
    robotMemory->failingReadsAfterARefusal = 0;
    robotMemory->failingReads.clear();

    c.write(robot, *robotMemory);
    robotMemory->failingReads = {{"user/name", c.failingReadsAtTheOpen}};
    ASSERT_TRUE(opens(robot, 2));
    EXPECT_EQ(robot.getSessionInfo().getUserName().toStdString(), c.nameOf2);
    EXPECT_EQ(robot.getMemoryData(QStringLiteral("user/name")).toStdString(), c.nameOf2);
    ASSERT_TRUE(robot.closeSession());
    EXPECT_EQ(caseStore->getData(QStringLiteral("user/name"), 2).toStdString(), c.nameOf2);
  }
}

// A guest's close leaves "user/secret", which the memory can neither remove
// nor write. User 3's value there (written past the data manager, another
// value) is user 3's: a read of it that fails once at the close is tried
// again, and the close stores it.
TEST_F(SessionTest, AFailedReadAtACloseLosesNoValueOfTheSession) {
  RefusingRobot refusing(store);
  DataManager& robot = refusing.data;
  const boost::shared_ptr<RefusingMemory>& robotMemory = refusing.memory;
  robotMemory->refusals = {{"user/secret", -1}};
  ASSERT_TRUE(opens(robot, -1));
  robot.insertData(QStringLiteral("user/secret"), QStringLiteral("guest-pin"));
  robotMemory->unwritable = {"user/secret"};
  ASSERT_TRUE(robot.closeSession());

  ASSERT_TRUE(opens(robot, 3));
  EXPECT_EQ(robot.getMemoryData(QStringLiteral("user/secret")).toStdString(), "");
  robotMemory->unwritable.clear();
  robotMemory->write("user/secret", ZE::ZEValue("u3-pin"));
  robotMemory->failingReads = {{"user/secret", 1}};
  ASSERT_TRUE(robot.closeSession());  // the read is tried again within the close
  EXPECT_FALSE(robot.getSessionInfo().isOpen());
  EXPECT_EQ(store->getData(QStringLiteral("user/secret"), 3).toStdString(), "u3-pin");
}

// Resetting the user database drops the table of the keys left with the
// rest; the data manager keeps them there anew, so one made anew over the
// same memory and folder still withholds them.
TEST_F(SessionTest, WhatWasLeftSurvivesAResetAndARestart) {
  auto robotMemory = boost::make_shared<RefusingMemory>();
  {
    DataManager before(robotMemory, PreferenceProviderPtr(), store);
    before.setClock(vxtest::fixedNow);
    leaveAnnsValues(before, *robotMemory, false);
    ASSERT_TRUE(opens(before, 2));
    EXPECT_EQ(before.getMemoryData(QStringLiteral("user/secret")).toStdString(), "");
    ASSERT_TRUE(before.closeSession());
    ASSERT_TRUE(before.resetDatabase("user"));
  }
  auto restarted = boost::make_shared<LongTermMemory>(folder.path());
  DataManager robot(robotMemory, PreferenceProviderPtr(), restarted);
  robot.setClock(vxtest::fixedNow);
  ASSERT_TRUE(opens(robot, 3));
  EXPECT_EQ(robot.getMemoryData(QStringLiteral("user/secret")).toStdString(), "");
  EXPECT_EQ(robot.getUserVariable(QStringLiteral("user/secret"), 3, false).toStdString(), "");
  ASSERT_TRUE(robot.closeSession());
  EXPECT_EQ(restarted->getData(QStringLiteral("user/secret"), 3).toStdString(), "");
}

// The default user data folder, a scratch one for the test's span.
struct UserDataFolder {
  vxtest::ScratchFolder root;
  UserDataFolder() { xu::path::setUserDataFolder(root.path()); }
  ~UserDataFolder() { xu::path::resetFolders(); }
  std::string databases() const { return root.file("databases"); }
};

// A read of the robot memory makes no database file. Once the store is
// there, a data manager made anew over it (none given) knows what an
// earlier one's session left before any read.
TEST_F(SessionTest, AReadMakesNoDatabaseFile) {
  UserDataFolder user;
  auto robotMemory = boost::make_shared<RefusingMemory>();
  {
    DataManager robot(robotMemory, PreferenceProviderPtr());
    robot.setClock(vxtest::fixedNow);
    EXPECT_EQ(robot.getMemoryData(QStringLiteral("user/name")).toStdString(), "");
    EXPECT_EQ(robot.getMemoryData(QStringLiteral("Dialog/Mood")).toStdString(), "");
    EXPECT_FALSE(QDir(QString::fromStdString(user.databases())).exists());
    leaveAnnsValues(robot, *robotMemory, false);
  }
  DataManager restarted(robotMemory, PreferenceProviderPtr());
  EXPECT_EQ(restarted.getMemoryData(QStringLiteral("user/secret")).toStdString(), "");
  EXPECT_EQ(restarted.getMemoryData(QStringLiteral("user/name")).toStdString(), "");
}

// An open that throws part-way (a stored variable the memory cannot write)
// shows the user it was opening, and no earlier user's name.
TEST_F(SessionTest, AFailedOpenShowsNoEarlierUsersName) {
  RefusingRobot refusing(store);
  DataManager& robot = refusing.data;
  const boost::shared_ptr<RefusingMemory>& robotMemory = refusing.memory;
  ASSERT_TRUE(store->insertRow(QStringLiteral("user/age"), QStringLiteral("40"), 2));
  robotMemory->write("user/name", ZE::ZEValue("Ann"));
  ASSERT_TRUE(opens(robot, 1));
  ASSERT_EQ(robot.getSessionInfo().getUserName(), QStringLiteral("Ann"));
  ASSERT_TRUE(robot.closeSession());

  robotMemory->failingWrites = {{"user/age", 1}};
  EXPECT_THROW(robot.openSession(2, QStringLiteral("enu"), false, QStringLiteral("real")), std::runtime_error);
  EXPECT_EQ(robot.getCurrentUserId(), 2);
  EXPECT_EQ(robot.getSessionInfo().getUserName().toStdString(), "");
  EXPECT_FALSE(robot.getSessionInfo().toJson().contains(QStringLiteral("Ann")))
      << robot.getSessionInfo().toJson().toStdString();
}

// Another process holds the user database in a write transaction. A signal
// callback and a read of an unrelated key return at once, no user reads
// what user 1 left, and a guest session over the keys left opens and
// closes without waiting (their rows are not rewritten). What changed
// reaches the store once it is free.
TEST_F(SessionTest, AStoreHeldByAnotherProcessKeepsNoReadWaiting) {
  using Clock = std::chrono::steady_clock;
  // Far below the store's busy timeout (15 s), far above a call that does not wait.
  const auto within = [](Clock::time_point start) { return Clock::now() - start < std::chrono::seconds(2); };
  const auto took = [](Clock::time_point start) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()) + " ms";
  };
  RefusingRobot refusing(store);
  DataManager& robot = refusing.data;
  const boost::shared_ptr<RefusingMemory>& robotMemory = refusing.memory;
  leaveAnnsValues(robot, *robotMemory, false);
  ASSERT_TRUE(opens(robot, -1));

  ZE::ZEDatabaseManager other(folder.file("user.sqlite"));
  ASSERT_EQ(other.beginTransaction(), 0);
  Clock::time_point start = Clock::now();
  ASSERT_TRUE(robot.closeSession());
  ASSERT_TRUE(opens(robot, -2));
  EXPECT_TRUE(within(start)) << "a guest's close and open waited for the store: " << took(start);

  robotMemory->unwritable.clear();  // for the signal
  start = Clock::now();
  std::thread middleware([&] {
    robot.onStringSignal("from-signal", QStringLiteral("user/name"));
    EXPECT_TRUE(within(start)) << "the signal waited for the store: " << took(start);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the signal is under way
  const Clock::time_point readStart = Clock::now();
  EXPECT_EQ(robot.getMemoryData(QStringLiteral("Dialog/Mood")).toStdString(), "");
  EXPECT_TRUE(within(readStart)) << "the read waited for the store: " << took(readStart);
  middleware.join();
  EXPECT_EQ(robot.getMemoryData(QStringLiteral("user/name")).toStdString(), "from-signal");
  EXPECT_EQ(robot.getMemoryData(QStringLiteral("user/secret")).toStdString(), "");
  ASSERT_EQ(other.rollbackTransaction(), 0);

  ASSERT_TRUE(robot.closeSession());
  DataManager restarted(robotMemory, PreferenceProviderPtr(), boost::make_shared<LongTermMemory>(folder.path()));
  restarted.setClock(vxtest::fixedNow);
  ASSERT_TRUE(opens(restarted, 3));
  EXPECT_EQ(restarted.getMemoryData(QStringLiteral("user/secret")).toStdString(), "");
  EXPECT_EQ(restarted.getMemoryData(QStringLiteral("user/name")).toStdString(), "");
  ASSERT_TRUE(restarted.closeSession());
  EXPECT_EQ(store->getData(QStringLiteral("user/secret"), 3).toStdString(), "");
}

// An open while a session is open closes it first: what the memory holds
// then, a name set for the coming user included, is stored under the user
// of the session it closes.
TEST_F(SessionTest, AnOpenStoresWhatTheMemoryHoldsUnderTheSessionItCloses) {
  ASSERT_FALSE(data.openSession(1, QStringLiteral("enu"), false, QStringLiteral("real")).isEmpty());
  data.insertData(QStringLiteral("user/name"), QStringLiteral("Bo"));  // for the coming user
  ASSERT_FALSE(data.openSession(2, QStringLiteral("enu"), false, QStringLiteral("real")).isEmpty());
  EXPECT_EQ(store->getData(QStringLiteral("user/name"), 1), QStringLiteral("Bo"));
  EXPECT_TRUE(data.getSessionInfo().getUserName().isEmpty());
  EXPECT_FALSE(memory->contains("user/name"));
}

// A guest session under a user's own id keeps nothing of that user: removing
// the current (guest) user's data touches nothing stored.
TEST_F(SessionTest, RemovingAGuestsDataTouchesNothingStored) {
  ASSERT_TRUE(store->insertRow(QStringLiteral("user/name"), QStringLiteral("Bo"), 5));
  ASSERT_FALSE(data.openSession(5, QStringLiteral("enu"), true, QStringLiteral("real")).isEmpty());
  data.removeUserData(data.getCurrentUserId());
  EXPECT_EQ(store->getData(QStringLiteral("user/name"), 5), QStringLiteral("Bo"));
  ASSERT_TRUE(data.closeSession());
  data.removeUserData(5);  // no longer a guest's: the user's rows go
  EXPECT_TRUE(store->getUserVariables(5).isEmpty());
}

TEST_F(SessionTest, FirstConnectionAndAnotherUser) {
  memory->write("DialogOpenSessionID", ZE::ZEValue("12"));  // not exactly "1"
  data.openSession(1, QStringLiteral("frf"), false, QStringLiteral("real"));
  EXPECT_FALSE(memory->contains("user/previousconnection"));
  EXPECT_FALSE(memory->contains("user/lastconnectionsecond"));
  EXPECT_EQ(memory->text("Dialog/SameUser"), "0");
}

TEST_F(SessionTest, MissingOptionalKeysDoNotStopTheOpening) {
  auto strict = boost::make_shared<RecordingMemory>();
  strict->setThrowOnMissing(true);  // as a robot memory does for unknown keys
  strict->write("Dialog/RobotModel", ZE::ZEValue("model"));
  DataManager other(strict, PreferenceProviderPtr(), store);
  other.setClock(vxtest::fixedNow);
  EXPECT_EQ(other.openSession(3, QStringLiteral("enu"), false, QStringLiteral("real")),
            QStringLiteral("20260304050607089089"));  // no head id: the date-time alone
  EXPECT_TRUE(other.getSessionInfo().getUserName().isEmpty());
  EXPECT_EQ(strict->text("user/lastconnection"), "040320260506");
  EXPECT_EQ(strict->text("Dialog/SameUser"), "0");
  other.closeSession();
  EXPECT_FALSE(other.getSessionInfo().isOpen());
}

// The robot model only goes into the record and the log: a robot memory
// that holds none opens and closes its sessions all the same.
TEST_F(SessionTest, ARobotWithoutAModelKeyOpensItsSession) {
  auto strict = boost::make_shared<RecordingMemory>();
  strict->setThrowOnMissing(true);
  store->insertRow(QStringLiteral("user/name"), QStringLiteral("Di"), 3);
  DataManager other(strict, PreferenceProviderPtr(), store);
  other.setClock(vxtest::fixedNow);
  const QString id = other.openSession(3, QStringLiteral("enu"), false, QStringLiteral("real"));
  EXPECT_EQ(id, QStringLiteral("20260304050607089089"));
  EXPECT_EQ(other.getLogManager().getSessionId(), id.toStdString());
  EXPECT_TRUE(other.getSessionInfo().getRobotModel().isEmpty());
  EXPECT_EQ(other.getSessionInfo().getUserName(), QStringLiteral("Di"));
  EXPECT_EQ(strict->raisedCount("Dialog/OpenSession"), 1);
  EXPECT_TRUE(other.closeSession());
  EXPECT_FALSE(strict->contains("user/name"));
}

// A test session that does not open switches nothing: the log keeps the
// application's settings, and the next guest's input goes nowhere.
TEST_F(SessionTest, ATestSessionThatDoesNotOpenSwitchesNothing) {
  std::ofstream(folder.file("plain")) << "a file, not a folder";
  DataManager robot(memory, PreferenceProviderPtr(),
                    boost::make_shared<LongTermMemory>(folder.file("plain/databases")));
  robot.setClock(vxtest::fixedNow);
  xu::ManualEventLoop loop;
  xu::setEventLoop(&loop);
  auto client = std::make_shared<vxtest::RecordingClient>();
  robot.getLogManager().setClient(client);
  robot.setLogHidden(true);
  robot.setLogServer("prod.example");

  EXPECT_TRUE(robot.openTestSession(3, QStringLiteral("enu"), QStringLiteral("test.example")).isEmpty());
  EXPECT_FALSE(robot.getSessionInfo().isOpen());
  EXPECT_FALSE(robot.getLogManager().isEnabled());
  EXPECT_TRUE(robot.getLogManager().isHidden());
  EXPECT_EQ(client->address(), "prod.example");
  robot.addTiming(QStringLiteral("AsrBegin"), 1);
  EXPECT_TRUE(robot.getTimings().isEmpty());  // the timing switch stayed off

  robot.openGuestSession(QStringLiteral("enu"));
  robot.addLog(3, "text", "my secret");
  robot.addLog(4, "end", "1");
  robot.sendInteractionLogs();
  robot.closeSession();
  EXPECT_EQ(loop.runPending(), 0);
  xu::setEventLoop(nullptr);
  EXPECT_TRUE(client->posts().empty());
}

TEST_F(SessionTest, GuestSessionsKeepNothing) {
  data.openGuestSession(QStringLiteral("enu"));
  EXPECT_EQ(data.getCurrentUserId(), -1);
  data.setUserVariable(QStringLiteral("user/name"), QStringLiteral("Guest"), -1, false);
  data.openGuestSession(QStringLiteral("enu"));  // closes the first one
  EXPECT_EQ(data.getCurrentUserId(), -2);
  EXPECT_FALSE(memory->contains("user/name"));
  EXPECT_TRUE(store->getUserVariables(-1).isEmpty());
  EXPECT_TRUE(data.isGuestSession());
  EXPECT_EQ(data.getSessionInfo().getSessionType(), QStringLiteral("real"));

  data.openSession(5, QStringLiteral("enu"), false, QStringLiteral("real"));
  data.openGuestSession(QStringLiteral("enu"));  // a user is there: nothing happens
  EXPECT_EQ(data.getCurrentUserId(), 5);
}

TEST_F(SessionTest, TestSessionSendsItsLogs) {
  xu::ManualEventLoop loop;
  xu::setEventLoop(&loop);
  auto client = std::make_shared<vxtest::RecordingClient>();
  data.getLogManager().setClient(client);
  data.addProfile(QStringLiteral("kid"));
  memory->write("Dialog/RobotName", ZE::ZEValue("Robo"));
  memory->write("Device/DeviceList/ChestBoard/BodyId", ZE::ZEValue("BODY"));

  const QString id = data.openTestSession(4, QStringLiteral("enu"), QStringLiteral("logs.example"));
  EXPECT_EQ(client->address(), "logs.example");
  EXPECT_TRUE(data.getSessionInfo().isTest());
  data.addLog(3, "text", "hello");
  data.addLog(4, "end", "1");
  data.sendInteractionLogs();
  data.closeSession();
  EXPECT_EQ(loop.runPending(), 2);
  xu::setEventLoop(nullptr);

  const auto posts = client->posts();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[1].first, "/trekmora/api/1/sessions");
  const std::string body = posts[1].second;
  ASSERT_EQ(body.substr(body.size() - 10), "&type=test");
  const std::string message =
      QUrl::fromPercentEncoding(QByteArray::fromStdString(body.substr(8, body.size() - 18))).toStdString();
  const std::string sid = id.toStdString();
  EXPECT_EQ(message, "{\"session_id\":\"" + sid +
                         "\",\"user_satisfaction\":\"0\",\"open_time\":\"2026-03-04T05:06:07.089089\","
                         "\"profiles\":[\"kid\"],\"robot\":{\"name\":\"\",\"head_id\":\"HEAD42\","
                         "\"rhm_id\":\"HEAD42-BODY\",\"model\":\"model\"},\"session_type\":\"test\","
                         "\"interactions\":[\"" + sid + "_0\"],\"close_time\":\"2026-03-04T05:06:07.089089\"}");
  EXPECT_EQ(data.getSessionInfo().toJson().toStdString(),
            QStringLiteral("{\\\"DialogSessionID\\\":\\\"4\\\",\\\"DialogSessionName\\\":\\\"\\\","
                           "\\\"DialogSessionLanguage\\\":\\\"enu\\\",\\\"DialogRobotModel\\\":\\\"model\\\","
                           "\\\"DialogOpenSessionTime\\\":\\\"%1\\\",\\\"DialogCloseSessionTime\\\":\\\"%1\\\","
                           "\\\"DialogSessionInputSum\\\":\\\"0\\\"}")
                .arg(vxtest::fixedNow().toUTC().toString(QStringLiteral("dd\\/MM\\/yyyy hh:mm:ss.zzz")))
                .toStdString());
}

TEST_F(SessionTest, ClearLastAnswerAndTimingsOfATestSession) {
  data.setTimingMode(true, QString());
  data.addTiming(QStringLiteral("AsrBegin"), 1);
  data.openSession(2, QStringLiteral("enu"), false, QStringLiteral("real"));
  EXPECT_TRUE(data.getTimings().isEmpty());
  memory->clearCalls();
  data.clearLastAnswer();
  EXPECT_EQ(memory->calls(),
            (std::vector<std::string>{"write Dialog/LastAnswer \"\"", "write Dialog/Answered \"\"",
                                      "write Dialog/MatchedInput \"\"", "write Dialog/UsedGrammar \"\""}));
}

}  // namespace
