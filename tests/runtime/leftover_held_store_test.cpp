// The keys a session's close could not remove, kept in the store while
// another process holds it in a write transaction: a sync (at an open, a
// close or the data manager's end) waits for the store once, whatever the
// number of rows, tells which rows it could not write, and a later sync
// writes them.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <boost/make_shared.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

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

namespace {

using Clock = std::chrono::steady_clock;

// Short, so a wait per row shows at once: a sync that waits once stays
// under 1.8 times it, one that waits per row takes three times it for
// three rows. The margin is for a loaded machine.
constexpr int kBusyTimeoutMs = 1000;
constexpr double kOneWait = 1.8 * kBusyTimeoutMs;

long long millisecondsOf(const std::function<void()>& run) {
  const Clock::time_point start = Clock::now();
  run();
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Another process's write transaction on a store, from `BEGIN IMMEDIATE`
// until `release` (or the end of the object).
class HeldStore {
public:
  explicit HeldStore(const std::string& path) : holder_(path) { held_ = holder_.beginTransaction() == 0; }
  ~HeldStore() { release(); }
  bool isHeld() const { return held_; }
  void release() {
    if (held_) holder_.rollbackTransaction();
    held_ = false;
  }

private:
  ZE::ZEDatabaseManager holder_;
  bool held_ = false;
};

// User 1's close leaves `keys` (the memory refuses to remove or write them),
// so their rows are in the store of a data manager whose busy timeout is short.
struct LeftKeys {
  explicit LeftKeys(const QStringList& keys) : keys(keys) {
    robot->setClock(vxtest::fixedNow);
    if (!opens(*robot, 1)) return;
    for (const QString& key : keys) {
      robot->setUserVariable(key, QStringLiteral("u1-") + key, 1, false);
      memory->refusals[key.toStdString()] = -1;
      memory->unwritable.insert(key.toStdString());
    }
    robot->closeSession();
  }
  // The faults clear and the application writes the key anew for the next user.
  void writeAnew(const QString& key) {
    memory->refusals.erase(key.toStdString());
    memory->unwritable.erase(key.toStdString());
    robot->insertData(key, QStringLiteral("new-") + key);
  }
  // Another process over the store (a data manager, say) drops the key's row.
  void dropRowElsewhere(const QString& key) { LongTermMemory(folder.path()).dropLeftover(key); }
  QStringList rows() const {
    LongTermMemory::LeftoverDigests read;
    if (!store->readLeftovers(read)) return {QStringLiteral("(the table cannot be read)")};
    QStringList names = read.keys();
    names.sort();
    return names;
  }

  QStringList keys;
  vxtest::ScratchFolder folder;
  LongTermMemoryPtr store = boost::make_shared<LongTermMemory>(folder.path(), kBusyTimeoutMs);
  boost::shared_ptr<RefusingMemory> memory = boost::make_shared<RefusingMemory>();
  std::unique_ptr<DataManager> robot = std::make_unique<DataManager>(memory, PreferenceProviderPtr(), store);
};

// User 1 sets three keys the memory refuses to remove or write, so the
// close leaves them; the faults clear and the application writes each anew;
// another process holds the store: the data manager's end waits once for
// it, not once per row, and tells each row it could not drop.
TEST(LeftoverHeldStoreTest, TheDataManagersEndWaitsForAHeldStoreOnce) {
  LeftKeys left({QStringLiteral("user/k0"), QStringLiteral("user/k1"), QStringLiteral("user/k2")});
  ASSERT_EQ(left.rows(), left.keys);
  for (const QString& key : left.keys) left.writeAnew(key);

  HeldStore hold(left.folder.file("user.sqlite"));
  ASSERT_TRUE(hold.isHeld());
  xu::log::CapturingSink sink;
  const long long elapsed = millisecondsOf([&] { left.robot.reset(); });
  EXPECT_LT(elapsed, kOneWait) << "busy timeout " << kBusyTimeoutMs << " ms";
  for (const QString& key : left.keys)
    EXPECT_TRUE(loggedAt(sink, xu::log::LogLevel_Warning, "The store still keeps " + key.toStdString()))
        << key.toStdString();
}

// A sync at an open or a close with several rows to write (another data
// manager dropped them), to drop (written anew) or both, while another
// process holds the store: it waits once, tells each row, and writes
// nothing; once the store is free, the next sync writes and drops them all
// (a key whose drop failed is still to be dropped).
TEST(LeftoverHeldStoreTest, ASyncAtAnOpenOrACloseWaitsOnceAndALaterSyncCatchesUp) {
  const QStringList keys = {QStringLiteral("user/k0"), QStringLiteral("user/k1"), QStringLiteral("user/k2"),
                            QStringLiteral("user/k3")};
  struct Rows {
    const char* name;
    QStringList dropElsewhere;  // rows to write again
    QStringList writeAnew;      // rows to drop
  };
  const Rows rowCases[] = {
      {"rows to write", keys, {}},
      {"rows to drop", {}, keys},
      {"rows to write and rows to drop", {keys[0], keys[1]}, {keys[2], keys[3]}},
  };
  for (const bool atTheOpen : {true, false}) {
    for (const Rows& rows : rowCases) {
      SCOPED_TRACE(std::string(atTheOpen ? "at an open, " : "at a close, ") + rows.name);
      LeftKeys left(keys);
      ASSERT_EQ(left.rows(), keys);
      // The other sync of the guest's session, with the store free.
      if (!atTheOpen) {
        ASSERT_TRUE(opens(*left.robot, -1));
      }
      for (const QString& key : rows.dropElsewhere) left.dropRowElsewhere(key);
      for (const QString& key : rows.writeAnew) left.writeAnew(key);
      const QStringList before = left.rows();

      HeldStore hold(left.folder.file("user.sqlite"));
      ASSERT_TRUE(hold.isHeld());
      xu::log::CapturingSink sink;
      const long long elapsed = millisecondsOf(
          [&] { EXPECT_TRUE(atTheOpen ? opens(*left.robot, -1) : left.robot->closeSession()); });
      EXPECT_LT(elapsed, kOneWait) << "busy timeout " << kBusyTimeoutMs << " ms";
      for (const QString& key : rows.dropElsewhere)
        EXPECT_TRUE(loggedAt(sink, xu::log::LogLevel_Warning, "The store cannot keep " + key.toStdString()))
            << key.toStdString();
      for (const QString& key : rows.writeAnew)
        EXPECT_TRUE(loggedAt(sink, xu::log::LogLevel_Warning, "The store still keeps " + key.toStdString()))
        << key.toStdString();
      EXPECT_EQ(left.rows(), before);

      hold.release();
      ASSERT_TRUE(atTheOpen ? left.robot->closeSession() : opens(*left.robot, -1));
      QStringList after = keys;
      for (const QString& key : rows.writeAnew) after.removeAll(key);
      EXPECT_EQ(left.rows(), after);
    }
  }
}

// With nothing to write or drop (no key kept, or the table holds every
// kept key as it is), an open, a close and the data manager's end do not
// wait on a held store at all, and warn of nothing.
TEST(LeftoverHeldStoreTest, ASyncWithNothingToChangeDoesNotWaitOnAHeldStore) {
  const std::pair<const char*, QStringList> cases[] = {
      {"no key kept", {}},
      {"the table holds what is kept", {QStringLiteral("user/k0"), QStringLiteral("user/k1")}},
  };
  for (const auto& keys : cases) {
    SCOPED_TRACE(keys.first);
    LeftKeys left(keys.second);
    ASSERT_EQ(left.rows(), keys.second);

    HeldStore hold(left.folder.file("user.sqlite"));
    ASSERT_TRUE(hold.isHeld());
    xu::log::CapturingSink sink;
    const long long elapsed = millisecondsOf([&] {
      EXPECT_TRUE(opens(*left.robot, -1));
      EXPECT_TRUE(left.robot->closeSession());
      left.robot.reset();
    });
    EXPECT_LT(elapsed, kBusyTimeoutMs * 9 / 10);  // a wait would take the whole timeout
    EXPECT_FALSE(loggedAt(sink, xu::log::LogLevel_Warning, "The store"));
    EXPECT_EQ(left.rows(), keys.second);
  }
}

}  // namespace
