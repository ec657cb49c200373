// The keys a session's close could not remove, where a data manager made
// anew cannot know what was left: the table's columns renamed or dropped by
// another process, or the store damaged and set aside. Nothing is guessed:
// every "user/" key the robot memory holds at the next open is withheld as
// left, but those written through the data manager since.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QString>
#include <boost/make_shared.hpp>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "refusing_memory.h"
#include "runtime/datamanager.h"
#include "runtime/longtermmemory.h"
#include "runtime_support.h"
#include "xu/log.h"

using namespace ZE::Dialog;
using vxtest::loggedAt;
using vxtest::opens;
using vxtest::RefusingMemory;

namespace {

const QString kName = QStringLiteral("user/name");
const QString kSecret = QStringLiteral("user/secret");
const QString kAge = QStringLiteral("user/age");
const QString kPet = QStringLiteral("user/pet");

// What another process does to the store.
void runSql(const std::string& path, const char* sql) {
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  sqlite3_busy_timeout(other, 10000);
  EXPECT_EQ(sqlite3_exec(other, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
  sqlite3_close(other);
}

// Every page past the first overwritten: the schema still reads, the tables do not.
void damagePages(const std::string& path) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  ASSERT_GT(size, 4096);
  file.seekp(4096);
  file << std::string(static_cast<std::size_t>(size - 4096), '\xa5');
}

struct Damage {
  const char* name;
  std::function<void(const std::string& userFile)> apply;
};

const Damage kDamages[] = {
    {"the digest column renamed",
     [](const std::string& file) { runSql(file, "ALTER TABLE leftover RENAME COLUMN valueDigest TO vd"); }},
    {"the digest column dropped",
     [](const std::string& file) { runSql(file, "ALTER TABLE leftover DROP COLUMN valueDigest"); }},
    {"the store damaged and set aside", damagePages},
};

// User 1 sets "user/secret"; the memory refuses its removal and its
// emptying, so the close leaves "u1-pin" there, and the store keeps its row.
void leaveSecret(const std::string& folder, const boost::shared_ptr<RefusingMemory>& memory) {
  DataManager first(memory, PreferenceProviderPtr(), boost::make_shared<LongTermMemory>(folder));
  first.setClock(vxtest::fixedNow);
  ASSERT_TRUE(opens(first, 1));
  ASSERT_TRUE(first.setUserVariable(kSecret, QStringLiteral("u1-pin"), 1, false));
  memory->refusals = {{"user/secret", -1}};
  memory->unwritable = {"user/secret"};
  ASSERT_TRUE(first.closeSession());
  ASSERT_EQ(memory->text("user/secret"), "u1-pin");
}

// The robot's reads of user 3's session: nothing of user 1's.
void expectNothingLeftIsRead(DataManager& robot, const LongTermMemoryPtr& store, int user) {
  EXPECT_EQ(robot.getMemoryData(kSecret).toStdString(), "");
  EXPECT_EQ(robot.getUserVariable(kSecret, user, false).toStdString(), "");
  EXPECT_FALSE(robot.getUserVariableNames(user).contains(kSecret));
  ASSERT_TRUE(robot.closeSession());
  EXPECT_EQ(store->getData(kSecret, user).toStdString(), "");
}

// Before user 3's open the application writes two values through the data
// manager (a call and a signal on another thread), and one past it.
TEST(LeftoverUnknownTest, WhereWhatWasLeftCannotBeKnownTheNextOpenWithholdsEveryKeyNotWrittenSince) {
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.name);
    vxtest::ScratchFolder folder;
    auto memory = boost::make_shared<RefusingMemory>();
    leaveSecret(folder.path(), memory);
    damage.apply(folder.file("user.sqlite"));

    xu::log::CapturingSink sink;
    auto store = boost::make_shared<LongTermMemory>(folder.path());
    DataManager robot(memory, PreferenceProviderPtr(), store);
    robot.setClock(vxtest::fixedNow);
    EXPECT_EQ(robot.getMemoryData(kSecret).toStdString(), "");  // before the open too
    robot.insertData(kName, QStringLiteral("Bea"));
    std::thread([&robot] { robot.onIntSignal(7, kAge); }).join();
    memory->write("user/pet", ZE::ZEValue("cat"));
    ASSERT_TRUE(opens(robot, 3));
    EXPECT_TRUE(loggedAt(sink, xu::log::LogLevel_Warning, "user/secret"));
    EXPECT_TRUE(loggedAt(sink, xu::log::LogLevel_Warning, "user/pet"));
    EXPECT_EQ(robot.getMemoryData(kName).toStdString(), "Bea");
    EXPECT_EQ(robot.getUserVariable(kAge, 3, false).toStdString(), "7");
    EXPECT_EQ(robot.getMemoryData(kPet).toStdString(), "");
    EXPECT_FALSE(memory->contains("user/pet"));  // removed as left, with the warning
    EXPECT_EQ(robot.getSessionInfo().getUserName(), QStringLiteral("Bea"));
    expectNothingLeftIsRead(robot, store, 3);
    EXPECT_EQ(store->getData(kName, 3).toStdString(), "Bea");
    EXPECT_EQ(store->getData(kAge, 3).toStdString(), "7");

    // Made anew once more, the next data manager withholds it too (the
    // table read or not).
    DataManager again(memory, PreferenceProviderPtr(), boost::make_shared<LongTermMemory>(folder.path()));
    again.setClock(vxtest::fixedNow);
    ASSERT_TRUE(opens(again, 4));
    expectNothingLeftIsRead(again, store, 4);
  }
}

// The set-aside store's mark is in the file: a restart before any open
// (another process, the same folder, a healthy file now) still withholds.
TEST(LeftoverUnknownTest, AStoreSetAsideStaysUnknownUntilAnOpenTookTheKeys) {
  vxtest::ScratchFolder folder;
  auto memory = boost::make_shared<RefusingMemory>();
  leaveSecret(folder.path(), memory);
  damagePages(folder.file("user.sqlite"));
  { DataManager neverOpened(memory, PreferenceProviderPtr(), boost::make_shared<LongTermMemory>(folder.path())); }
  auto store = boost::make_shared<LongTermMemory>(folder.path());
  DataManager robot(memory, PreferenceProviderPtr(), store);
  robot.setClock(vxtest::fixedNow);
  ASSERT_TRUE(opens(robot, 3));
  LongTermMemory::LeftoverDigests read;
  ASSERT_TRUE(store->readLeftovers(read));
  EXPECT_TRUE(read.contains(kSecret));  // the open took the memory's keys: the table knows them
  expectNothingLeftIsRead(robot, store, 3);
}

// The partial case: the table reads when a data manager is made, and no
// longer once it has learned it. That one still knows what was left, and a
// key written through it for the coming session is that session's; one made
// anew after cannot know either, and withholds both.
TEST(LeftoverUnknownTest, ATableThatReadsForOneDataManagerAndThenNot) {
  vxtest::ScratchFolder folder;
  auto memory = boost::make_shared<RefusingMemory>();
  leaveSecret(folder.path(), memory);
  auto store = boost::make_shared<LongTermMemory>(folder.path());
  {
    DataManager learned(memory, PreferenceProviderPtr(), store);
    learned.setClock(vxtest::fixedNow);
    runSql(folder.file("user.sqlite"), "ALTER TABLE leftover RENAME COLUMN valueDigest TO vd");
    ASSERT_TRUE(opens(learned, 2));
    expectNothingLeftIsRead(learned, store, 2);
    learned.insertData(kName, QStringLiteral("Cy"));
    memory->write("user/pet", ZE::ZEValue("dog"));  // past the data manager: a value of user 2's own
    ASSERT_TRUE(opens(learned, 2));
    EXPECT_EQ(learned.getMemoryData(kName).toStdString(), "Cy");
    EXPECT_EQ(learned.getMemoryData(kPet).toStdString(), "dog");
    expectNothingLeftIsRead(learned, store, 2);
    learned.insertData(kName, QStringLiteral("Dee"));
  }
  DataManager anew(memory, PreferenceProviderPtr(), boost::make_shared<LongTermMemory>(folder.path()));
  anew.setClock(vxtest::fixedNow);
  ASSERT_TRUE(opens(anew, 3));
  EXPECT_EQ(anew.getMemoryData(kName).toStdString(), "");  // written through another data manager
  expectNothingLeftIsRead(anew, store, 3);
}

}  // namespace
