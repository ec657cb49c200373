#pragma once
// LocalMemory: an in-process robot memory for applications that run without
// a robot (and for tests). Keys map to values; `read` of an unknown key
// answers an Invalid value (or throws ZEError when `setThrowOnMissing` is
// on, as a robot memory does); `raise` stores like `write` and counts the
// event; subscriptions are remembered per key and module. Thread-safe.
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "runtime/memoryproxy.h"

namespace ZE {
namespace Dialog {

class LocalMemory : public MemoryProxy {
public:
  void raise(const std::string& key, const ZEValue& value) override;
  ZEValue read(const std::string& key) override;
  void write(const std::string& key, const ZEValue& value) override;
  void subscribe(const std::string& key, const std::string& module, const std::string& message,
                 const std::string& callback) override;
  void unsubscribe(const std::string& key, const std::string& module) override;
  std::vector<std::string> listKeys(const std::string& prefix) override;
  void remove(const std::string& key) override;

  void setThrowOnMissing(bool enabled);
  bool contains(const std::string& key) const;
  bool isSubscribed(const std::string& key, const std::string& module) const;
  int raisedCount(const std::string& key) const;

private:
  mutable std::mutex mutex_;
  std::map<std::string, ZEValue> values_;
  std::map<std::string, int> raised_;
  std::set<std::pair<std::string, std::string>> subscriptions_;
  bool throwOnMissing_ = false;
};

}  // namespace Dialog
}  // namespace ZE
