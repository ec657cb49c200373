// Signal callbacks that write "user/" keys while the robot memory calls back,
// notifies under a lock of its own or takes its time, and while an open
// removes or empties a key an earlier session left. The data manager holds no
// lock of its own across a call into the memory, so none of these waits on
// another, and a value a signal writes while the open handles the key is the
// coming session's, whenever the signal comes.
#include <gtest/gtest.h>

#include <QString>
#include <atomic>
#include <boost/make_shared.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "refusing_memory.h"
#include "runtime/datamanager.h"
#include "runtime/longtermmemory.h"
#include "runtime_support.h"

using namespace ZE::Dialog;
using vxtest::opens;
using vxtest::RefusingMemory;

namespace {

using Clock = std::chrono::steady_clock;

const QString kName = QStringLiteral("user/name");
const QString kSecret = QStringLiteral("user/secret");

// Runs `body` on a thread of its own. One still running after `limit` hangs:
// the test fails and the process ends there, since a thread that never
// returns cannot be joined.
void finishesWithin(std::chrono::seconds limit, const char* what, const std::function<void()>& body) {
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  std::thread runner([&] {
    try {
      body();
    } catch (const std::exception& e) {
      ADD_FAILURE() << what << " threw: " << e.what();
    }
    done.set_value();
  });
  if (finished.wait_for(limit) != std::future_status::ready) {
    std::fprintf(stderr, "%s did not finish within %lld s: it hangs\n", what, static_cast<long long>(limit.count()));
    std::fflush(stderr);
    std::_Exit(1);
  }
  runner.join();
}

// A robot memory that runs hooks on the calling thread: after each write it
// stores, and at one read of one key (counted from the first), before or
// after that read.
class HookedMemory : public RefusingMemory {
public:
  std::function<void(const std::string& key)> afterWrite;
  std::string readKey;
  int atRead = 0;
  bool afterTheRead = false;
  std::function<void()> atThatRead;
  std::atomic<int> reads{0};
  std::atomic<bool> hookRan{false};

  void write(const std::string& key, const ZE::ZEValue& value) override {
    RefusingMemory::write(key, value);
    if (afterWrite) afterWrite(key);
  }
  ZE::ZEValue read(const std::string& key) override {
    const bool hook = key == readKey && ++reads == atRead && atThatRead;
    if (hook && !afterTheRead) xRunHook();
    ZE::ZEValue value = RefusingMemory::read(key);
    if (hook && afterTheRead) xRunHook();
    return value;
  }

private:
  void xRunHook() {
    hookRan = true;
    atThatRead();
  }
};

// User 1 sets the key; the memory refuses its removal and its emptying once,
// so the close leaves "Ann" there and the store keeps its row.
void leaveAnn(const std::string& folder, const boost::shared_ptr<RefusingMemory>& memory, const QString& key) {
  DataManager first(memory, PreferenceProviderPtr(), boost::make_shared<LongTermMemory>(folder));
  first.setClock(vxtest::fixedNow);
  ASSERT_TRUE(opens(first, 1));
  ASSERT_TRUE(first.setUserVariable(key, QStringLiteral("Ann"), 1, false));
  memory->refusals = {{key.toStdString(), 1}};
  memory->failingWrites = {{key.toStdString(), 1}};
  ASSERT_TRUE(first.closeSession());
  ASSERT_EQ(memory->text(key.toStdString()), "Ann");
}

// A robot made anew over the memory and the store once user 1 left "Ann"
// under the key.
template <class Memory>
struct RobotAfterAnn {
  explicit RobotAfterAnn(const QString& key) {
    leaveAnn(folder.path(), memory, key);
    store = boost::make_shared<LongTermMemory>(folder.path());
    robot = std::make_unique<DataManager>(memory, PreferenceProviderPtr(), store);
    robot->setClock(vxtest::fixedNow);
  }
  vxtest::ScratchFolder folder;
  boost::shared_ptr<Memory> memory = boost::make_shared<Memory>();
  LongTermMemoryPtr store;
  std::unique_ptr<DataManager> robot;
};

// A memory whose write of one key signals another, on the writing thread:
// the signal of the first key returns, both written.
TEST(LeftoverSignalTest, ASignalWhoseMemoryWriteSignalsAnotherKeyReturns) {
  vxtest::ScratchFolder folder;
  auto memory = boost::make_shared<HookedMemory>();
  DataManager robot(memory, PreferenceProviderPtr(), boost::make_shared<LongTermMemory>(folder.path()));
  memory->afterWrite = [&robot](const std::string& key) {
    if (key == "user/a") robot.onStringSignal("b-v", QStringLiteral("user/b"));
  };
  finishesWithin(std::chrono::seconds(10), "a signal whose write signals another key",
                 [&] { robot.onStringSignal("a-v", QStringLiteral("user/a")); });
  EXPECT_EQ(memory->text("user/a"), "a-v");
  EXPECT_EQ(memory->text("user/b"), "b-v");
}

// User 1 left "user/name". At the open's first read of it another thread
// signals it, and from then on each write of "user/name" signals "user/b"
// on the writing thread: the open returns, and the signal's value is the
// session's.
TEST(LeftoverSignalTest, AnOpenReturnsWhenASignalDuringItsReadSignalsAgain) {
  RobotAfterAnn<HookedMemory> after(kName);
  DataManager& robot = *after.robot;
  const boost::shared_ptr<HookedMemory>& memory = after.memory;
  memory->readKey = "user/name";
  memory->atRead = 1;
  memory->atThatRead = [&] {
    memory->afterWrite = [&robot](const std::string& key) {
      if (key == "user/name") robot.onStringSignal("b-v", QStringLiteral("user/b"));
    };
    std::thread([&robot] { robot.onStringSignal("Bea", kName); }).join();
  };
  finishesWithin(std::chrono::seconds(10), "the open", [&] { EXPECT_TRUE(opens(robot, 3)); });
  EXPECT_TRUE(memory->hookRan);
  EXPECT_EQ(robot.getMemoryData(kName).toStdString(), "Bea");
  EXPECT_EQ(memory->text("user/b"), "b-v");
  ASSERT_TRUE(robot.closeSession());
  EXPECT_EQ(after.store->getData(kName, 3).toStdString(), "Bea");
}

// A memory that calls its subscribers under its own (recursive) lock.
class NotifyingUnderLockMemory : public vxtest::RecordingMemory {
public:
  std::function<void(const std::string& key)> beforeLocking;
  std::function<void(const std::string& key)> underLock;
  void write(const std::string& key, const ZE::ZEValue& value) override {
    if (beforeLocking) beforeLocking(key);
    std::lock_guard<std::recursive_mutex> held(lock_);
    RecordingMemory::write(key, value);
    if (underLock) underLock(key);
  }

private:
  std::recursive_mutex lock_;
};

// Waits up to two seconds for the flag.
void awaitFlag(const std::atomic<bool>& flag) {
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  while (!flag && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Thread 1 writes "user/a" past the data manager and, under the memory's
// lock, its subscriber signals "user/b"; thread 2 signals "user/c" the
// moment thread 1 holds that lock. Neither waits on the other for good.
TEST(LeftoverSignalTest, SignalsOfAMemoryThatNotifiesUnderItsLockDoNotDeadlock) {
  vxtest::ScratchFolder folder;
  auto memory = boost::make_shared<NotifyingUnderLockMemory>();
  DataManager robot(memory, PreferenceProviderPtr(), boost::make_shared<LongTermMemory>(folder.path()));
  std::atomic<bool> aHeld{false};
  std::atomic<bool> cEntered{false};
  memory->beforeLocking = [&](const std::string& key) {
    if (key == "user/c") cEntered = true;
  };
  memory->underLock = [&](const std::string& key) {
    if (key != "user/a") return;
    aHeld = true;
    awaitFlag(cEntered);  // thread 2 is in its signal, waiting for the memory's lock
    robot.onStringSignal("b-v", QStringLiteral("user/b"));
  };
  finishesWithin(std::chrono::seconds(10), "the two threads", [&] {
    std::thread first([&] { memory->write("user/a", ZE::ZEValue(std::string("a-v"))); });
    std::thread second([&] {
      awaitFlag(aHeld);
      robot.onStringSignal("c-v", QStringLiteral("user/c"));
    });
    first.join();
    second.join();
  });
  EXPECT_TRUE(cEntered);
  EXPECT_EQ(memory->text("user/b"), "b-v");
  EXPECT_EQ(memory->text("user/c"), "c-v");
}

// A memory whose write of "user/slow" waits until released (12 s at most).
class SlowWriteMemory : public RefusingMemory {
public:
  std::atomic<bool> slowWriteWaits{false};
  void write(const std::string& key, const ZE::ZEValue& value) override {
    if (key == "user/slow") {
      std::unique_lock<std::mutex> lock(mutex_);
      slowWriteWaits = true;
      released_.wait_for(lock, std::chrono::seconds(12), [this] { return release_; });
    }
    RefusingMemory::write(key, value);
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      release_ = true;
    }
    released_.notify_all();
  }

private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
};

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// While a signal's write of "user/slow" waits, an open (which retries a key
// left elsewhere) and another key's signal each go through at once.
TEST(LeftoverSignalTest, ASlowSignalWriteDelaysNeitherAnOpenNorAnotherKeysSignal) {
  RobotAfterAnn<SlowWriteMemory> after(kSecret);
  DataManager& robot = *after.robot;
  SlowWriteMemory& memory = *after.memory;
  std::thread slow([&robot] { robot.onStringSignal("slow-v", QStringLiteral("user/slow")); });
  awaitFlag(memory.slowWriteWaits);
  ASSERT_TRUE(memory.slowWriteWaits);

  Clock::time_point start = Clock::now();
  EXPECT_TRUE(opens(robot, 3));
  const double open = secondsSince(start);
  start = Clock::now();
  robot.onStringSignal("other-v", QStringLiteral("user/other"));
  const double signal = secondsSince(start);
  memory.release();
  slow.join();

  EXPECT_LT(open, 1.0) << "the open waited for the slow write";
  EXPECT_LT(signal, 1.0) << "the other key's signal waited for the slow write";
  EXPECT_EQ(robot.getMemoryData(kSecret).toStdString(), "");
  EXPECT_EQ(robot.getMemoryData(QStringLiteral("user/other")).toStdString(), "other-v");
  EXPECT_EQ(robot.getMemoryData(QStringLiteral("user/slow")).toStdString(), "slow-v");
}

// User 1 left "Ann" under "user/name". During user 3's open another thread
// signals "from-signal" there at one read of the key (the first, second,
// ...; before or after the read itself), with the memory removing the key
// or refusing to. Whenever it comes, the session reads the signal's value
// and its close stores it.
TEST(LeftoverSignalTest, ASignalAtAnyReadOfAKeyTheOpenHandlesAsLeftIsTheSessions) {
  for (const bool refused : {false, true}) {
    for (int read = 1; read <= 5; ++read) {
      for (const bool afterTheRead : {false, true}) {
        SCOPED_TRACE(std::string(refused ? "the removal refused" : "the key removed") + ", the signal at read " +
                     std::to_string(read) + (afterTheRead ? ", after it" : ", before it"));
        RobotAfterAnn<HookedMemory> after(kName);
        DataManager& robot = *after.robot;
        const boost::shared_ptr<HookedMemory>& memory = after.memory;
        if (refused) memory->refusals = {{"user/name", 1}};
        memory->readKey = "user/name";
        memory->atRead = read;
        memory->afterTheRead = afterTheRead;
        memory->atThatRead = [&robot] {
          std::thread([&robot] { robot.onStringSignal("from-signal", kName); }).join();
        };
        ASSERT_TRUE(opens(robot, 3));
        // Every open reads it at least twice: to retry it, and for the record.
        if (read <= 2) {
          EXPECT_TRUE(memory->hookRan);
        }
        if (!memory->hookRan) continue;
        EXPECT_EQ(memory->text("user/name"), "from-signal");
        EXPECT_EQ(robot.getMemoryData(kName).toStdString(), "from-signal");
        EXPECT_EQ(robot.getUserVariable(kName, 3, false).toStdString(), "from-signal");
        ASSERT_TRUE(robot.closeSession());
        EXPECT_EQ(after.store->getData(kName, 3).toStdString(), "from-signal");
      }
    }
  }
}

}  // namespace
