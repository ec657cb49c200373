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
  std::lock_guard<std::mutex> lock(mutex_);
  if (attached_) return;
  attached_ = true;
  store_ = store;
  if (!store_) return;
  LongTermMemory::LeftoverDigests stored;
  if (!store_->readLeftovers(stored)) {
    XU_LOG_WARNING(kLog) << "The robot-memory keys earlier sessions left cannot be read from the store";
  }
  for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
    if (writtenBeforeAttaching_.contains(it.key())) {
      xDropStored(it.key());
    } else if (!left_.contains(it.key())) {
      Left left;
      left.digest_ = it.value();
      left_.insert(it.key(), left);
    }
  }
  writtenBeforeAttaching_.clear();
  for (auto it = left_.cbegin(); it != left_.cend(); ++it) {
    const auto kept = stored.constFind(it.key());
    if (kept == stored.constEnd() || kept.value() != it.value().digest_) store_->keepLeftover(it.key(), it.value().digest_);
  }
}

bool LeftoverKeys::isAttached() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return attached_;
}

void LeftoverKeys::keep(const QString& key, const std::optional<QString>& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Left left = Left::of(value);
  left_.insert(key, left);
  writtenBeforeAttaching_.remove(key);
  if (store_ && !store_->keepLeftover(key, left.digest_)) {
    XU_LOG_WARNING(kLog) << "The store cannot keep " << key
                         << ", left in the robot memory: a data manager made anew would not know it";
  }
}

void LeftoverKeys::forget(const QString& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!attached_ && key.startsWith(kUserPrefix)) writtenBeforeAttaching_.insert(key);
  if (left_.remove(key) != 0) xDropStored(key);
}

void LeftoverKeys::forgetIf(const QString& key, const Left& seen) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = left_.find(key);
  if (it == left_.end() || !(it.value() == seen)) return;
  left_.erase(it);
  xDropStored(key);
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

void LeftoverKeys::xDropStored(const QString& key) {
  if (store_ && !store_->dropLeftover(key)) {
    XU_LOG_WARNING(kLog) << "The store still keeps " << key
                         << " as left in the robot memory: a data manager made anew withholds it";
  }
}

}  // namespace Dialog
}  // namespace ZE
