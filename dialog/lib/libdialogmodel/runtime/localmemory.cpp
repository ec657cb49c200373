/*
 * Keeps an in-process robot memory as an ordered key-to-value map, each method holding one mutex
 * for its whole body. raise stores like write and also counts per key, for raisedCount.
 * Subscriptions are kept as key and module pairs.
 */
#include "runtime/localmemory.h"

#include "zeerror.h"

namespace ZE {
namespace Dialog {

void LocalMemory::raise(const std::string& key, const ZEValue& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  values_[key] = value;
  // Raising the same value again still adds one; write never changes the count.
  ++raised_[key];
}

ZEValue LocalMemory::read(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = values_.find(key);
  if (it != values_.end()) return it->second;
  if (throwOnMissing_) throw ZEError("LocalMemory", "read", "Unknown key: " + key, __FILE__, __LINE__);
  return ZEValue();
}

void LocalMemory::write(const std::string& key, const ZEValue& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  values_[key] = value;
}

// The message and callback are ignored, and subscribing twice keeps one pair.
void LocalMemory::subscribe(const std::string& key, const std::string& module, const std::string&,
                            const std::string&) {
  std::lock_guard<std::mutex> lock(mutex_);
  subscriptions_.emplace(key, module);
}

void LocalMemory::unsubscribe(const std::string& key, const std::string& module) {
  std::lock_guard<std::mutex> lock(mutex_);
  subscriptions_.erase(std::make_pair(key, module));
}

std::vector<std::string> LocalMemory::listKeys(const std::string& prefix) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> keys;
  // Keys sharing the prefix sit together from lower_bound on, so the scan stops at the first key
  // without it. An empty prefix lists every key.
  for (auto it = values_.lower_bound(prefix); it != values_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
       ++it)
    keys.push_back(it->first);
  return keys;
}

void LocalMemory::remove(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Raise counts and subscriptions of the key stay.
  values_.erase(key);
}

void LocalMemory::setThrowOnMissing(bool enabled) {
  std::lock_guard<std::mutex> lock(mutex_);
  throwOnMissing_ = enabled;
}

bool LocalMemory::contains(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_.count(key) != 0;
}

bool LocalMemory::isSubscribed(const std::string& key, const std::string& module) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return subscriptions_.count(std::make_pair(key, module)) != 0;
}

int LocalMemory::raisedCount(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = raised_.find(key);
  return it == raised_.end() ? 0 : it->second;
}

}  // namespace Dialog
}  // namespace ZE
