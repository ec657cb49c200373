#include "runtime/leftoverkeys.h"

#include <QCryptographicHash>
#include <QSet>
#include <exception>
#include <functional>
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
      written_.clear();
    }
  }
  if (store) xSync(true);
}

void LeftoverKeys::keep(const QString& key, const Left& left) {
  const std::string name = key.toStdString();
  std::lock_guard<std::mutex> lock(mutex_);
  xKeep(name, left);
}

void LeftoverKeys::xKeep(const std::string& name, const Left& left) {
  left_[name] = left;
  forgotten_.erase(name);
}

void LeftoverKeys::forget(const QString& key, bool written) {
  if (!key.startsWith(kUserPrefix)) return;  // never left
  const std::string name = key.toStdString();
  std::lock_guard<std::mutex> lock(mutex_);
  xForget(name, written);
}

void LeftoverKeys::xForget(const std::string& name, bool written) {
  if (left_.erase(name) > 0 || !learned_) forgotten_.insert(name);
  // Until what was left is known, a key written through the data manager
  // is the coming session's; one removed since is no longer.
  if (unsure_ || !learned_) {
    if (written) {
      written_.insert(name);
    } else {
      written_.erase(name);
    }
  }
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
  if (it != left_.end()) return it->second;
  if (unsure_ && key.startsWith(kUserPrefix) && !written_.count(name)) return Left::unknown();
  return std::nullopt;
}

QStringList LeftoverKeys::keys() const {
  QStringList names;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& entry : left_) names.append(QString::fromStdString(entry.first));
  return names;
}

bool LeftoverKeys::mayNeedSync() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return store_ && (!left_.empty() || !forgotten_.empty() || settling_ || unsure_);
}

bool LeftoverKeys::cannotKnow() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return unsure_;
}

void LeftoverKeys::takeAsLeft(const QStringList& keys) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!unsure_) return;
  for (const QString& key : keys) {
    const std::string name = key.toStdString();
    if (!key.startsWith(kUserPrefix) || written_.count(name) || left_.count(name)) continue;
    left_.emplace(name, Left::unknown());
    forgotten_.erase(name);
  }
  unsure_ = false;
  written_.clear();
  // Kept in the table at the next sync, which then marks it complete again
  // if it was set aside.
  settling_ = true;
}

void LeftoverKeys::writeThrough(const QString& key, const std::string& value, const Writer& write) {
  if (!key.startsWith(kUserPrefix)) {  // never left, so never taken
    write(value);
    return;
  }
  const std::string name = key.toStdString();
  WritesAt at;
  unsigned long long order = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    at = writes_.try_emplace(name).first;
    ++at->second.signalling;
    order = ++writeOrder_;
    // An open's clear, or an older value written again, may land after it.
    if (at->second.clears > 0 || at->second.rewrites > 0) at->second.stale = true;
  }
  std::exception_ptr failure;
  try {
    write(value);
  } catch (...) {
    failure = std::current_exception();
  }
  std::optional<std::string> again;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    KeyWrites& writes = at->second;
    --writes.signalling;
    if (!failure) {
      xForget(name, true);  // once the value is there: a read meanwhile withholds it
      // Signals that overlap land in either order; the latest started counts.
      if (order >= writes.valueOrder) {
        writes.value = value;
        writes.valueOrder = order;
      }
      if (writes.taken) writes.written = true;
    }
    again = xSettle(at);
  }
  xRewrite(at, std::move(again), write);
  if (failure) std::rethrow_exception(failure);
}

std::optional<std::string> LeftoverKeys::xSettle(WritesAt at) {
  KeyWrites& writes = at->second;
  if (writes.signalling > 0 || writes.clears > 0 || writes.rewrites > 0) return std::nullopt;  // the last one settles
  if (writes.stale) {
    writes.stale = false;
    if (writes.value) {
      ++writes.rewrites;
      return writes.value;
    }
  }
  if (!writes.taken) writes_.erase(at);
  return std::nullopt;
}

void LeftoverKeys::xRewrite(WritesAt at, std::optional<std::string> value, const Writer& write) {
  // The record stays while the rewrite is in flight, so its key can be read.
  while (value) {
    bool wrote = false;
    try {
      write(*value);
      wrote = true;
    } catch (const std::exception& e) {
      XU_LOG_WARNING(kLog) << "The value a signal wrote under " << at->first
                           << " while an open removed or emptied it cannot be written back (" << e.what() << ")";
    } catch (...) {
      XU_LOG_WARNING(kLog) << "The value a signal wrote under " << at->first
                           << " while an open removed or emptied it cannot be written back";
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (wrote) xForget(at->first, true);
    --at->second.rewrites;
    value = xSettle(at);
  }
}

LeftoverKeys::Take::Take(LeftoverKeys& keys, const QString& key, Writer rewrite)
    : keys_(keys), rewrite_(std::move(rewrite)) {
  std::lock_guard<std::mutex> lock(keys_.mutex_);
  at_ = keys_.writes_.try_emplace(key.toStdString()).first;
  at_->second.taken = true;
  at_->second.written = false;
}

LeftoverKeys::Take::~Take() {
  std::optional<std::string> again;
  {
    std::lock_guard<std::mutex> lock(keys_.mutex_);
    at_->second.taken = false;
    at_->second.written = false;
    again = keys_.xSettle(at_);
  }
  keys_.xRewrite(at_, std::move(again), rewrite_);
}

void LeftoverKeys::Take::clear(const std::function<void()>& clear) {
  {
    std::lock_guard<std::mutex> lock(keys_.mutex_);
    ++at_->second.clears;
  }
  std::exception_ptr failure;
  try {
    clear();
  } catch (...) {
    failure = std::current_exception();  // a refusal may still have cleared it
  }
  std::optional<std::string> again;
  {
    std::lock_guard<std::mutex> lock(keys_.mutex_);
    KeyWrites& writes = at_->second;
    --writes.clears;
    // Landed after a signal's write that began before it ended, maybe.
    if (writes.signalling > 0 || writes.rewrites > 0 || writes.value) writes.stale = true;
    again = keys_.xSettle(at_);
  }
  keys_.xRewrite(at_, std::move(again), rewrite_);
  if (failure) std::rethrow_exception(failure);
}

void LeftoverKeys::Take::keep(const Left& left) {
  std::lock_guard<std::mutex> lock(keys_.mutex_);
  if (!at_->second.written) keys_.xKeep(at_->first, left);
}

bool LeftoverKeys::Take::written() const {
  std::lock_guard<std::mutex> lock(keys_.mutex_);
  return at_->second.written;
}

void LeftoverKeys::sync() { xSync(false); }

void LeftoverKeys::xSync(bool attaching) {
  boost::shared_ptr<LongTermMemory> store;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Nothing kept, nothing to drop, nothing unknown: the rows of keys never
    // known here are another data manager's, and the store is not touched.
    if (!store_ || (learned_ && !settling_ && !unsure_ && left_.empty() && forgotten_.empty())) return;
    store = store_;
  }
  // Read anew each time: another data manager over the store, or a reset
  // past this one, may have dropped a row this object wrote.
  LongTermMemory::LeftoverDigests table;
  bool complete = true;
  if (!store->readLeftovers(table, &complete)) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (attaching) {
      // Nothing known of what was left guesses nothing: every key the robot
      // memory holds until the next open is taken as left, its value unknown.
      unsure_ = true;
      XU_LOG_WARNING(kLog) << "The robot-memory keys earlier sessions left cannot be read from the store: every "
                              "\"user/\" key the robot memory holds at the next open, but those written through "
                              "the data manager since, is withheld and removed as left";
    } else {
      XU_LOG_WARNING(kLog) << "The robot-memory keys earlier sessions left cannot be read from the store";
    }
    return;
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> kept;
  std::vector<std::string> forgotten;
  bool settle = false;
  bool unsettle = false;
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
    if (attaching && !complete) {
      // The file that held the table was set aside: the keys it knew went with it.
      unsure_ = true;
      XU_LOG_WARNING(kLog) << "The robot-memory keys earlier sessions left went with a damaged store set aside: "
                              "every \"user/\" key the robot memory holds at the next open, but those written "
                              "through the data manager since, is withheld and removed as left";
    }
    if (!unsure_) written_.clear();
    // Until the next open takes the memory's keys, the table says that what
    // was left is not known, as this object holds it: another program
    // dropped the mark with the table, or the table never read here; a data
    // manager made anew over the store before that open
    // must not take it for complete.
    unsettle = unsure_ && complete;
    settle = settling_ && !complete;
    if (complete) settling_ = false;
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
  const bool written = store->updateLeftovers(toKeep, toDrop, settle, unsettle);
  if (!written) {
    if (unsettle) {
      XU_LOG_WARNING(kLog) << "The store cannot record that the robot-memory keys earlier sessions left are "
                              "unknown: a data manager made anew before the next open would take it as complete";
    }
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
  if (written && settle) settling_ = false;
  for (const std::string& name : forgotten)
    if (written || !toDrop.contains(QString::fromStdString(name))) forgotten_.erase(name);
}

}  // namespace Dialog
}  // namespace ZE
