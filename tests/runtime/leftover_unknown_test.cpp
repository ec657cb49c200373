// The keys a session's close could not remove, where a data manager made
// anew cannot know what was left: the table's columns renamed or dropped by
// another process, the store damaged and set aside, or out of reach when the
// data manager first reaches it (busy, immutable, no folder, no file; a
// damaged store then set aside at the next reach). Nothing is guessed: every
// "user/" key the robot memory holds at the next open is withheld as left,
// but those written through the data manager since; a reset keeps what was
// left, known or not, with no sync after it; and a value a signal writes
// while the open removes a key taken as left is the coming session's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QString>
#include <boost/make_shared.hpp>
#include <csignal>
#include <cstdio>
#include <fstream>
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

using namespace ZE::Dialog;
using vxtest::loggedAt;
using vxtest::opens;
using vxtest::runSql;
using vxtest::RefusingMemory;

namespace {

const QString kName = QStringLiteral("user/name");
const QString kSecret = QStringLiteral("user/secret");
const QString kAge = QStringLiteral("user/age");
const QString kPet = QStringLiteral("user/pet");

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
  SCOPED_TRACE("user " + std::to_string(user));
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

namespace {

// The store's files out of reach: what the tests below do to a store, and
// undo, as another process or an administrator would. Every change is
// undone when the object goes, whatever the test's outcome.
class Obstacles {
public:
  ~Obstacles() {
    release();
    for (auto it = immutable_.rbegin(); it != immutable_.rend(); ++it) setImmutable(*it, false);
    for (auto it = moved_.rbegin(); it != moved_.rend(); ++it) std::rename(it->second.c_str(), it->first.c_str());
  }
  // False where the file system or the user's rights do not allow it.
  bool makeImmutable(const std::string& path) {
    if (!setImmutable(path, true)) return false;
    immutable_.push_back(path);
    return true;
  }
  void undoImmutable() {
    for (auto it = immutable_.rbegin(); it != immutable_.rend(); ++it) EXPECT_TRUE(setImmutable(*it, false)) << *it;
    immutable_.clear();
  }
  // Another process's connection to a file of the store, in exclusive
  // locking mode: its first read takes the lock, held until it closes.
  bool holdExclusively(const std::string& path) {
    return sqlite3_open(path.c_str(), &holder_) == SQLITE_OK &&
           sqlite3_exec(holder_, "PRAGMA locking_mode=EXCLUSIVE; SELECT count(*) FROM sqlite_master;", nullptr,
                        nullptr, nullptr) == SQLITE_OK;
  }
  void release() {
    sqlite3_close(holder_);
    holder_ = nullptr;
  }
  bool move(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return false;
    moved_.emplace_back(from, to);
    return true;
  }
  void moveBack() {
    for (auto it = moved_.rbegin(); it != moved_.rend(); ++it)
      EXPECT_EQ(std::rename(it->second.c_str(), it->first.c_str()), 0) << it->second;
    moved_.clear();
  }

  static bool setImmutable(const std::string& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
  }

private:
  sqlite3* holder_ = nullptr;
  std::vector<std::string> immutable_;
  std::vector<std::pair<std::string, std::string>> moved_;
};

// The store lies in a folder of its own inside the scratch folder, so the
// scratch folder itself can be made immutable without touching anything else.
struct StoreFolder {
  vxtest::ScratchFolder root;
  std::string path() const { return root.file("store"); }
  std::string file(const std::string& name) const { return path() + "/" + name; }
};

// Whether this machine lets the tests make a file immutable (root on a file
// system that has the flag).
bool immutableFilesAllowed(const StoreFolder& folder) {
  const std::string probe = folder.root.file("probe");
  std::ofstream(probe) << "probe";
  const bool allowed = Obstacles::setImmutable(probe, true);
  if (allowed) Obstacles::setImmutable(probe, false);
  std::remove(probe.c_str());
  return allowed;
}

constexpr int kShortBusyTimeoutMs = 100;

// One way the store is out of reach when the data manager is made: `block`,
// then `release` before the open.
struct OutOfReach {
  const char* name;
  std::function<bool(const StoreFolder&, Obstacles&)> block;
  std::function<void(Obstacles&)> release;
};

const OutOfReach kOutOfReach[] = {
    {"another process holds user.sqlite in exclusive locking mode",
     [](const StoreFolder& folder, Obstacles& obstacles) { return obstacles.holdExclusively(folder.file("user.sqlite")); },
     [](Obstacles& obstacles) { obstacles.release(); }},
    {"user.sqlite a folder",
     [](const StoreFolder& folder, Obstacles& obstacles) {
       return obstacles.move(folder.file("user.sqlite"), folder.root.file("user.sqlite.kept")) &&
              ::mkdir(folder.file("user.sqlite").c_str(), 0700) == 0;
     },
     [](Obstacles&) {}},
};

// The same where files must be made immutable (root on a file system with the flag).
const OutOfReach kOutOfReachImmutable[] = {
    {"the store's folder and files immutable",
     [](const StoreFolder& folder, Obstacles& obstacles) {
       for (const char* name : {"user.sqlite", "learning.sqlite", "testLearning.sqlite"})
         if (!obstacles.makeImmutable(folder.file(name))) return false;
       return obstacles.makeImmutable(folder.path());
     },
     [](Obstacles& obstacles) { obstacles.undoImmutable(); }},
    {"the store's folder moved away, none made in its place",
     [](const StoreFolder& folder, Obstacles& obstacles) {
       return obstacles.move(folder.path(), folder.root.file("away")) && obstacles.makeImmutable(folder.root.path());
     },
     [](Obstacles& obstacles) {
       obstacles.undoImmutable();
       obstacles.moveBack();
     }},
    {"user.sqlite damaged in a read-only folder",
     [](const StoreFolder& folder, Obstacles& obstacles) {
       damagePages(folder.file("user.sqlite"));
       return obstacles.makeImmutable(folder.path());  // it cannot be set aside
     },
     [](Obstacles& obstacles) { obstacles.undoImmutable(); }},
};

// User 1 leaves "u1-pin"; a data manager is made anew over the same robot
// memory while the store is out of reach; a value for the coming user is
// written through it; the store comes back (or not) before the open of user
// 3 or of a guest. Nothing of user 1's is read, before the open or after,
// whether the open goes through or not; the value written since is the
// session's.
void expectNothingLeftIsReadPastAStoreOutOfReach(const OutOfReach& obstacle) {
  for (const int user : {3, -1}) {
    SCOPED_TRACE(std::string(obstacle.name) + (user < 0 ? ", a guest's open" : ", a user's open"));
    StoreFolder folder;
    auto memory = boost::make_shared<RefusingMemory>();
    leaveSecret(folder.path(), memory);
    Obstacles obstacles;
    ASSERT_TRUE(obstacle.block(folder, obstacles));

    auto store = boost::make_shared<LongTermMemory>(folder.path(), kShortBusyTimeoutMs);
    DataManager robot(memory, PreferenceProviderPtr(), store);
    robot.setClock(vxtest::fixedNow);
    EXPECT_EQ(robot.getMemoryData(kSecret).toStdString(), "");
    robot.insertData(kName, QStringLiteral("Bea"));
    obstacle.release(obstacles);

    // A user's open may be refused (the user's variables cannot be read); a guest's is not.
    const bool opened = opens(robot, user);
    if (user < 0) {
      EXPECT_TRUE(opened);
    }
    EXPECT_EQ(robot.getMemoryData(kSecret).toStdString(), "");
    EXPECT_EQ(robot.getUserVariable(kSecret, user, false).toStdString(), "");
    EXPECT_EQ(robot.getMemoryData(kName).toStdString(), "Bea");
    if (opened) {
      EXPECT_FALSE(robot.getUserVariableNames(user).contains(kSecret));
      // A file opened read-only while it was immutable stays so: that close
      // cannot store, and keeps the session open.
      robot.closeSession();
      EXPECT_EQ(store->getData(kSecret, user).toStdString(), "");
    }
  }
}

TEST(LeftoverUnknownTest, AStoreOutOfReachAtTheFirstReachIsNoStoreWhereNothingWasLeft) {
  for (const OutOfReach& obstacle : kOutOfReach) expectNothingLeftIsReadPastAStoreOutOfReach(obstacle);
}

TEST(LeftoverUnknownTest, AnImmutableStoreAtTheFirstReachIsNoStoreWhereNothingWasLeft) {
  if (!immutableFilesAllowed(StoreFolder()))
    GTEST_SKIP() << "files cannot be made immutable here (not root, or no such flag on this file system)";
  for (const OutOfReach& obstacle : kOutOfReachImmutable) expectNothingLeftIsReadPastAStoreOutOfReach(obstacle);
}

// Ends this process at once: no destructor runs, so no data manager syncs.
[[noreturn]] void killSelf() {
  ::kill(::getpid(), SIGKILL);
  ::_exit(2);
}

// Runs `step` in a child process, which should end it by `killSelf` with
// what it made still alive. True when it did; a child that hangs is ended
// by its alarm, and reads as a failure.
bool killedIn(const std::function<void()>& step) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(60);
    step();
    ::_exit(1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Another process holding a file of the store in exclusive locking mode,
// from the making of this object until `release`.
class ExclusiveHolder {
public:
  explicit ExclusiveHolder(const std::string& path) {
    int ready[2];
    int go[2];
    if (::pipe(ready) != 0) return;
    if (::pipe(go) != 0) {
      ::close(ready[0]);
      ::close(ready[1]);
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::alarm(60);  // a holder left hanging ends, and the parent's wait with it
      ::close(ready[0]);
      ::close(go[1]);  // else its own copy keeps its read from ending
      Obstacles obstacles;
      const char held = obstacles.holdExclusively(path) ? 1 : 0;
      char none = 0;
      if (::write(ready[1], &held, 1) != 1 || held == 0 || ::read(go[0], &none, 1) < 0) ::_exit(1);
      obstacles.release();
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(go[0]);
    go_ = go[1];
    char held = 0;
    held_ = pid_ > 0 && ::read(ready[0], &held, 1) == 1 && held == 1;
    ::close(ready[0]);
  }
  ~ExclusiveHolder() { release(); }
  bool isHeld() const { return held_; }
  // True when the holder let the file go and ended.
  bool release() {
    if (go_ >= 0) ::close(go_);  // its read ends
    go_ = -1;
    if (pid_ <= 0) return false;
    int status = 0;
    const bool ended = ::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    pid_ = -1;
    return ended && held_;
  }

private:
  pid_t pid_ = -1;
  int go_ = -1;
  bool held_ = false;
};

// Another process holds user.sqlite exclusively while a page of it is
// damaged, and a data manager is made meanwhile (the one before it killed,
// or ended): its first reach finds the store busy, not damaged. Once the
// holder is gone the next reach checks the store, sets it aside and opens,
// with no restart; what user 1 left is still withheld.
TEST(LeftoverUnknownTest, AStoreBusyAtTheFirstReachIsCheckedAtTheNext) {
  for (const bool killed : {true, false}) {
    SCOPED_TRACE(killed ? "the data manager before killed" : "the data manager before ended");
    vxtest::ScratchFolder folder;
    auto memory = boost::make_shared<RefusingMemory>();
    leaveSecret(folder.path(), memory);
    if (killed) {
      ASSERT_TRUE(killedIn([&] {
        DataManager before(memory, PreferenceProviderPtr(), boost::make_shared<LongTermMemory>(folder.path()));
        if (opens(before, 2)) killSelf();
      }));
    }
    ExclusiveHolder holder(folder.file("user.sqlite"));
    ASSERT_TRUE(holder.isHeld());
    damagePages(folder.file("user.sqlite"));
    auto store = boost::make_shared<LongTermMemory>(folder.path(), kShortBusyTimeoutMs);
    DataManager robot(memory, PreferenceProviderPtr(), store);
    robot.setClock(vxtest::fixedNow);
    EXPECT_EQ(robot.getMemoryData(kSecret).toStdString(), "");
    ASSERT_TRUE(holder.release());

    int opened = 0;
    for (int attempt = 0; attempt < 3; ++attempt) opened += opens(robot, 3) ? 1 : 0;
    EXPECT_EQ(opened, 3);
    const QDir files(QString::fromStdString(folder.path()));
    EXPECT_FALSE(files.entryList({QStringLiteral("user.sqlite.damaged-*")}).isEmpty());  // set aside
    if (opened > 0) expectNothingLeftIsRead(robot, store, 3);
  }
}

// What was left cannot be known (the store was set aside, or the table does
// not read), and the user database is reset, through the data manager or
// past it, then the robot restarts before the next open: the restarted data
// manager cannot know either, and withholds user 1's value.
TEST(LeftoverUnknownTest, AResetKeepsWhatWasLeftUnknown) {
  const Damage unknowns[] = {kDamages[0], kDamages[2]};
  using Reset = std::function<bool(DataManager&)>;
  const std::pair<const char*, Reset> resets[] = {
      {"through the data manager", [](DataManager& d) { return d.resetDatabase("user"); }},
      {"past the data manager", [](DataManager& d) { return d.getLongTermMemory()->resetDatabase("user"); }},
  };
  for (const Damage& damage : unknowns) {
    for (const auto& reset : resets) {
      SCOPED_TRACE(std::string(damage.name) + ", a reset " + reset.first);
      vxtest::ScratchFolder folder;
      auto memory = boost::make_shared<RefusingMemory>();
      leaveSecret(folder.path(), memory);
      damage.apply(folder.file("user.sqlite"));
      {
        DataManager unsure(memory, PreferenceProviderPtr(), boost::make_shared<LongTermMemory>(folder.path()));
        EXPECT_EQ(unsure.getMemoryData(kSecret).toStdString(), "");
        ASSERT_TRUE(reset.second(unsure));
        EXPECT_EQ(unsure.getMemoryData(kSecret).toStdString(), "");
      }
      auto store = boost::make_shared<LongTermMemory>(folder.path());
      DataManager restarted(memory, PreferenceProviderPtr(), store);
      restarted.setClock(vxtest::fixedNow);
      EXPECT_EQ(restarted.getMemoryData(kSecret).toStdString(), "");
      ASSERT_TRUE(opens(restarted, 3));
      expectNothingLeftIsRead(restarted, store, 3);
    }
  }
}

// User 1 left "u1-pin", and the user data is reset with no sync of a data
// manager after it: the process whose data manager's long-term memory reset
// it is killed first, or another program resets it while no data manager
// runs; the store set aside as damaged before (its table marked), or not
// (its table holds the row). The next data manager gives user 3 and a guest
// nothing of user 1's, and user 1's stored variables are gone.
TEST(LeftoverUnknownTest, AResetThatNoSyncFollowsKeepsWhatWasLeft) {
  using Reset = std::function<bool(const std::string& folder, const boost::shared_ptr<RefusingMemory>& memory)>;
  const std::pair<const char*, Reset> resets[] = {
      {"through a data manager's long-term memory, the process killed before its next sync",
       [](const std::string& folder, const boost::shared_ptr<RefusingMemory>& memory) {
         return killedIn([&] {
           DataManager doomed(memory, PreferenceProviderPtr(), boost::make_shared<LongTermMemory>(folder));
           if (doomed.getLongTermMemory()->resetDatabase("user")) killSelf();
         });
       }},
      {"by another program, no data manager running",
       [](const std::string& folder, const boost::shared_ptr<RefusingMemory>&) {
         return LongTermMemory(folder).resetDatabase("user");
       }},
  };
  for (const bool setAside : {false, true}) {
    for (const auto& reset : resets) {
      for (const int user : {3, -1}) {
        SCOPED_TRACE(std::string(setAside ? "the store set aside before, " : "") + "a reset " + reset.first +
                     ", then user " + std::to_string(user));
        vxtest::ScratchFolder folder;
        auto memory = boost::make_shared<RefusingMemory>();
        leaveSecret(folder.path(), memory);
        if (setAside) {
          damagePages(folder.file("user.sqlite"));
          DataManager settingAside(memory, PreferenceProviderPtr(), boost::make_shared<LongTermMemory>(folder.path()));
        } else {
          ASSERT_EQ(LongTermMemory(folder.path()).getData(kSecret, 1).toStdString(), "u1-pin");
        }
        ASSERT_TRUE(reset.second(folder.path(), memory));

        auto store = boost::make_shared<LongTermMemory>(folder.path());
        EXPECT_TRUE(store->getUserVariables(1).isEmpty());
        DataManager next(memory, PreferenceProviderPtr(), store);
        next.setClock(vxtest::fixedNow);
        EXPECT_EQ(next.getMemoryData(kSecret).toStdString(), "");  // before the open too
        ASSERT_TRUE(opens(next, user));
        expectNothingLeftIsRead(next, store, user);
      }
    }
  }
}

// A robot memory whose removal of a key first runs a signal on another
// thread, once, and waits for it: the signal writes the key between the
// open's read of what was left and its removal.
class SignalBeforeRemoval : public RefusingMemory {
public:
  std::string key;
  std::function<void()> signal;
  void remove(const std::string& removed) override {
    if (removed == key && signal) {
      const std::function<void()> run = std::move(signal);
      signal = nullptr;
      std::thread(run).join();
    }
    RefusingMemory::remove(removed);
  }
};

// The application's signal writes "user/name" for user 3 while the open
// removes the value an earlier session left there ("Ann", known; or, where
// the table cannot be known, whatever the key held, taken as left). The
// session reads the signal's value and its close stores it, whether the
// memory removes the key or refuses.
TEST(LeftoverUnknownTest, ASignalWhileTheOpenRemovesAKeyLeftKeepsItsValue) {
  for (const bool known : {true, false}) {
    for (const bool refused : {false, true}) {
      SCOPED_TRACE(std::string(known ? "the table reads, the value left known" : "the table cannot be known") +
                   (refused ? ", the removal refused" : ", the key removed"));
      vxtest::ScratchFolder folder;
      auto memory = boost::make_shared<SignalBeforeRemoval>();
      {
        DataManager first(memory, PreferenceProviderPtr(), boost::make_shared<LongTermMemory>(folder.path()));
        first.setClock(vxtest::fixedNow);
        ASSERT_TRUE(opens(first, 1));
        ASSERT_TRUE(first.setUserVariable(kName, QStringLiteral("Ann"), 1, false));
        memory->refusals = {{"user/name", 1}};
        memory->failingWrites = {{"user/name", 1}};
        ASSERT_TRUE(first.closeSession());
        ASSERT_EQ(memory->text("user/name"), "Ann");
      }
      if (!known) kDamages[0].apply(folder.file("user.sqlite"));
      auto store = boost::make_shared<LongTermMemory>(folder.path());
      DataManager robot(memory, PreferenceProviderPtr(), store);
      robot.setClock(vxtest::fixedNow);
      if (refused) memory->refusals = {{"user/name", 1}};
      memory->key = "user/name";
      memory->signal = [&robot] { robot.onStringSignal("Bea", kName); };
      ASSERT_TRUE(opens(robot, 3));
      EXPECT_FALSE(memory->signal);  // it ran
      EXPECT_EQ(memory->text("user/name"), "Bea");
      EXPECT_EQ(robot.getMemoryData(kName).toStdString(), "Bea");
      EXPECT_EQ(robot.getUserVariable(kName, 3, false).toStdString(), "Bea");
      EXPECT_EQ(robot.getSessionInfo().getUserName(), QStringLiteral("Bea"));
      ASSERT_TRUE(robot.closeSession());
      EXPECT_EQ(store->getData(kName, 3).toStdString(), "Bea");
    }
  }
}

}  // namespace
