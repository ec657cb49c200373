#include "runtime/leftoverkeys.h"

#include <QCryptographicHash>

#include "runtime/longtermmemory.h"
#include "xu/logstream.h"

namespace ZE {
namespace Dialog {

namespace {

xu::log::CategoryHandle kLog = xu::log::addCategory("Dialog.DataManager");

// Only these keys are ever left: a close removes nothing else.
const QString kUserPrefix = QStringLiteral("user/");

QString digestOf(const QString& value) {
  return QString::fromLatin1(QCryptographicHash::hash(value.toUtf8(), QCryptographicHash::Sha256).toHex());
}

}  // namespace

LeftoverKeys::Left LeftoverKeys::Left::of(const std::optional<QString>& value) {
  Left left;
  if (value) left.digest_ = digestOf(*value);
  return left;
}

bool LeftoverKeys::Left::holds(const QString& value) const { return !digest_ || *digest_ == digestOf(value); }

void LeftoverKeys::attach(const boost::shared_ptr<LongTermMemory>& store) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (attached_) return;
    attached_ = true;
    store_ = store;
  }
  if (store) sync();
}

void LeftoverKeys::xLearn(const boost::shared_ptr<LongTermMemory>& store) {
  LongTermMemory::LeftoverDigests stored;
  if (!store->readLeftovers(stored)) {
    XU_LOG_WARNING(kLog) << "The robot-memory keys earlier sessions left cannot be read from the store";
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
    stored_.insert(it.key(), it.value());
    // Written anew meanwhile: the row stays in `stored_` alone, and goes at the sync.
    if (writtenBeforeLearning_.contains(it.key()) || left_.contains(it.key())) continue;
    Left left;
    left.digest_ = it.value();
    left_.insert(it.key(), left);
  }
  writtenBeforeLearning_.clear();
  learned_ = true;
}

void LeftoverKeys::keep(const QString& key, const std::optional<QString>& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  left_.insert(key, Left::of(value));
  writtenBeforeLearning_.remove(key);
}

void LeftoverKeys::forget(const QString& key, const std::optional<QString>& written) {
  if (!key.startsWith(kUserPrefix)) return;  // never left
  std::lock_guard<std::mutex> lock(mutex_);
  if (!learned_) writtenBeforeLearning_.insert(key);
  left_.remove(key);
  if (written) {
    seen_.insert(key, *written);
  } else {
    seen_.remove(key);
  }
}

void LeftoverKeys::forgetIf(const QString& key, const Left& seen) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = left_.find(key);
  if (it != left_.end() && it.value() == seen) left_.erase(it);
}

std::optional<LeftoverKeys::Left> LeftoverKeys::find(const QString& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = left_.constFind(key);
  if (it == left_.constEnd()) return std::nullopt;
  return it.value();
}

QStringList LeftoverKeys::keys() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return left_.keys();
}

void LeftoverKeys::see(const QString& key, const QString& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  seen_.insert(key, value);
}

std::optional<QString> LeftoverKeys::lastSeen(const QString& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = seen_.constFind(key);
  if (it == seen_.constEnd()) return std::nullopt;
  return it.value();
}

void LeftoverKeys::forgetSeen() {
  std::lock_guard<std::mutex> lock(mutex_);
  seen_.clear();
}

void LeftoverKeys::sync() {
  boost::shared_ptr<LongTermMemory> store;
  bool learned = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    store = store_;
    learned = learned_;
  }
  if (!store) return;
  if (!learned) xLearn(store);
  QHash<QString, Left> left;
  QHash<QString, std::optional<QString>> stored;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    left = left_;
    stored = stored_;
  }
  // Outside the lock: a read or a signal that forgets a key meanwhile is
  // written at the next sync.
  for (auto it = left.cbegin(); it != left.cend(); ++it) {
    const auto kept = stored.constFind(it.key());
    if (kept != stored.constEnd() && kept.value() == it.value().digest_) continue;
    if (store->keepLeftover(it.key(), it.value().digest_)) {
      std::lock_guard<std::mutex> lock(mutex_);
      stored_.insert(it.key(), it.value().digest_);
    } else {
      XU_LOG_WARNING(kLog) << "The store cannot keep " << it.key()
                           << ", left in the robot memory: a data manager made anew would not know it";
    }
  }
  for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
    if (left.contains(it.key())) continue;
    if (store->dropLeftover(it.key())) {
      std::lock_guard<std::mutex> lock(mutex_);
      stored_.remove(it.key());
    } else {
      XU_LOG_WARNING(kLog) << "The store still keeps " << it.key()
                           << " as left in the robot memory: a data manager made anew withholds it";
    }
  }
}

void LeftoverKeys::storeLost() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stored_.clear();
  }
  sync();
}

}  // namespace Dialog
}  // namespace ZE
