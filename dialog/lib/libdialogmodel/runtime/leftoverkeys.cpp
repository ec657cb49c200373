#include "runtime/leftoverkeys.h"

#include <QCryptographicHash>
#include <QSet>
#include <utility>
#include <vector>

#include "runtime/longtermmemory.h"
#include "xu/logstream.h"

namespace ZE {
namespace Dialog {

namespace {

xu::log::CategoryHandle kLog = xu::log::addCategory("Dialog.DataManager");

// Only these keys are ever left: a close removes nothing else.
const QString kUserPrefix = QStringLiteral("user/");

std::string digestOf(const QString& value) {
  return QCryptographicHash::hash(value.toUtf8(), QCryptographicHash::Sha256).toHex().toStdString();
}

std::optional<QString> asStored(const std::optional<std::string>& digest) {
  if (!digest) return std::nullopt;
  return QString::fromStdString(*digest);
}

}  // namespace

LeftoverKeys::Left LeftoverKeys::Left::of(const QString& value) {
  Left left;
  left.digest_ = digestOf(value);
  return left;
}

bool LeftoverKeys::Left::holds(const QString& value) const { return !digest_ || *digest_ == digestOf(value); }

void LeftoverKeys::attach(const boost::shared_ptr<LongTermMemory>& store) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (attached_) return;
    attached_ = true;
    store_ = store;
    if (!store) {
      learned_ = true;  // nothing to learn, nothing to drop
      forgotten_.clear();
    }
  }
  if (store) sync();
}

void LeftoverKeys::keep(const QString& key, const Left& left) {
  const std::string name = key.toStdString();
  std::lock_guard<std::mutex> lock(mutex_);
  left_[name] = left;
  forgotten_.erase(name);
}

void LeftoverKeys::forget(const QString& key) {
  if (!key.startsWith(kUserPrefix)) return;  // never left
  const std::string name = key.toStdString();
  std::lock_guard<std::mutex> lock(mutex_);
  if (left_.erase(name) > 0 || !learned_) forgotten_.insert(name);
}

void LeftoverKeys::forgetIf(const QString& key, const Left& seen) {
  const std::string name = key.toStdString();
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = left_.find(name);
  if (it == left_.end() || !(it->second == seen)) return;
  left_.erase(it);
  forgotten_.insert(name);
}

std::optional<LeftoverKeys::Left> LeftoverKeys::find(const QString& key) const {
  const std::string name = key.toStdString();
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = left_.find(name);
  if (it == left_.end()) return std::nullopt;
  return it->second;
}

QStringList LeftoverKeys::keys() const {
  QStringList names;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& entry : left_) names.append(QString::fromStdString(entry.first));
  return names;
}

bool LeftoverKeys::mayNeedSync() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return store_ && (!left_.empty() || !forgotten_.empty());
}

void LeftoverKeys::sync() {
  boost::shared_ptr<LongTermMemory> store;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Nothing kept, nothing to drop: the rows of keys never known here are
    // another data manager's, and the store is not touched at all.
    if (!store_ || (learned_ && left_.empty() && forgotten_.empty())) return;
    store = store_;
  }
  // Read anew each time: another data manager over the store, or a reset
  // past this one, may have dropped a row this object wrote.
  LongTermMemory::LeftoverDigests table;
  if (!store->readLeftovers(table)) {
    XU_LOG_WARNING(kLog) << "The robot-memory keys earlier sessions left cannot be read from the store";
    return;
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> kept;
  std::vector<std::string> forgotten;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!learned_) {
      for (auto it = table.cbegin(); it != table.cend(); ++it) {
        const std::string name = it.key().toStdString();
        // Written anew meanwhile: its row goes below.
        if (forgotten_.count(name) || left_.count(name)) continue;
        Left left;
        if (it.value()) left.digest_ = it.value()->toStdString();
        left_.emplace(name, left);
      }
      learned_ = true;
    }
    for (const auto& entry : left_) kept.emplace_back(entry.first, entry.second.digest_);
    forgotten.assign(forgotten_.begin(), forgotten_.end());
  }
  // Outside the lock: a read or a signal that forgets a key meanwhile is
  // written at the next sync.
  LongTermMemory::LeftoverDigests toKeep;
  for (const auto& entry : kept) {
    const QString key = QString::fromStdString(entry.first);
    const std::optional<QString> digest = asStored(entry.second);
    const auto row = table.constFind(key);
    if (row == table.constEnd() || row.value() != digest) toKeep.insert(key, digest);
  }
  QSet<QString> toDrop;
  for (const std::string& name : forgotten) {
    const QString key = QString::fromStdString(name);
    if (table.contains(key)) toDrop.insert(key);
  }
  // All rows in one go: a store another process holds is waited for once,
  // never once per row, and what it did not take is tried at the next sync.
  const bool written = store->updateLeftovers(toKeep, toDrop);
  if (!written) {
    for (const auto& entry : kept) {
      const QString key = QString::fromStdString(entry.first);
      if (!toKeep.contains(key)) continue;
      XU_LOG_WARNING(kLog) << "The store cannot keep " << key
                           << ", left in the robot memory: a data manager made anew would not know it";
    }
    for (const std::string& name : forgotten) {
      const QString key = QString::fromStdString(name);
      if (!toDrop.contains(key)) continue;
      XU_LOG_WARNING(kLog) << "The store still keeps " << key
                           << " as left in the robot memory: a data manager made anew withholds it";
    }
  }
  // A forgotten key whose row is still there stays to be dropped.
  std::lock_guard<std::mutex> lock(mutex_);
  for (const std::string& name : forgotten)
    if (written || !toDrop.contains(QString::fromStdString(name))) forgotten_.erase(name);
}

}  // namespace Dialog
}  // namespace ZE
