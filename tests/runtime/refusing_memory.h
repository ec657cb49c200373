#pragma once
// A robot memory that fails on request, and a data manager over it: the
// faults the leftover guard of the data manager has to live through.
#include <QString>
#include <boost/make_shared.hpp>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>

#include "runtime/datamanager.h"
#include "runtime/longtermmemory.h"
#include "runtime_support.h"

namespace vxtest {

// A robot memory that refuses to remove some keys, each a number of times
// (-1: always), refuses to write others (always, or a number of times) and
// fails some reads, each a number of times too. The tables are set while no
// other thread uses the memory; the calls may come from any thread.
class RefusingMemory : public RecordingMemory {
public:
  std::map<std::string, int> refusals;
  std::set<std::string> unwritable;
  std::map<std::string, int> failingWrites;
  std::map<std::string, int> failingReads;
  int failingReadsAfterARefusal = 0;  // of the key refused
  void remove(const std::string& key) override {
    {
      std::lock_guard<std::mutex> lock(failuresMutex_);
      if (xFails(refusals, key)) {
        if (failingReadsAfterARefusal != 0) failingReads[key] = failingReadsAfterARefusal;
        throw std::runtime_error("cannot remove " + key);
      }
    }
    RecordingMemory::remove(key);
  }
  void write(const std::string& key, const ZE::ZEValue& value) override {
    {
      std::lock_guard<std::mutex> lock(failuresMutex_);
      if (unwritable.count(key) || xFails(failingWrites, key)) throw std::runtime_error("cannot write " + key);
    }
    RecordingMemory::write(key, value);
  }
  ZE::ZEValue read(const std::string& key) override {
    {
      std::lock_guard<std::mutex> lock(failuresMutex_);
      if (xFails(failingReads, key)) throw std::runtime_error("cannot read " + key);
    }
    return RecordingMemory::read(key);
  }

private:
  static bool xFails(std::map<std::string, int>& counts, const std::string& key) {
    const auto it = counts.find(key);
    if (it == counts.end() || it->second == 0) return false;
    if (it->second > 0) --it->second;
    return true;
  }
  std::mutex failuresMutex_;
};

// A data manager on the fixed clock over a refusing memory and the store.
struct RefusingRobot {
  explicit RefusingRobot(const ZE::Dialog::LongTermMemoryPtr& store)
      : data(memory, ZE::Dialog::PreferenceProviderPtr(), store) {
    data.setClock(fixedNow);
  }
  boost::shared_ptr<RefusingMemory> memory = boost::make_shared<RefusingMemory>();
  ZE::Dialog::DataManager data;
};

// A refusing robot over a store of its own, in a scratch folder.
struct RefusingRobotAndStore {
  ScratchFolder folder;
  ZE::Dialog::LongTermMemoryPtr store = boost::make_shared<ZE::Dialog::LongTermMemory>(folder.path());
  RefusingRobot robot{store};
  ZE::Dialog::DataManager& data = robot.data;
  RefusingMemory& memory = *robot.memory;
};

// Opens a "real" session for the user (a guest's for a negative id).
inline bool opens(ZE::Dialog::DataManager& robot, int user) {
  return !robot.openSession(user, QStringLiteral("enu"), user < 0, QStringLiteral("real")).isEmpty();
}

}  // namespace vxtest
