#include "elements/dlgevent.h"

#include <exception>
#include <iterator>

#include "runtime/datamanager.h"
#include "xu/logstream.h"

namespace ZE {
namespace Dialog {

static xu::log::CategoryHandle kLog = xu::log::addCategory("Dialog.DlgEvent");

namespace {

constexpr int kMsecsPerDay = 24 * 60 * 60 * 1000;

// The age of a raise made at `raised` when the time of day is `now`. The
// caller stamps the raise with its own clock, so a raise a little ahead of
// ours (on either side of midnight) is fresh; a time of day further ahead is
// a raise made before midnight.
int raiseAge(const QTime& raised, const QTime& now) {
  int age = raised.msecsTo(now);
  if (age > kMsecsPerDay - DlgEvent::kClockSkewMs)
    age -= kMsecsPerDay;
  if (age < 0)
    age = age >= -DlgEvent::kClockSkewMs ? 0 : age + kMsecsPerDay;
  return age;
}

DlgEvent::Clock clock_ = nullptr;

}  // namespace

DlgEvent::DlgEvent(const QString& name, DataManagerPtr dataManager)
    : DlgElement(name), dataManager_(std::move(dataManager)), timeout_(kDefaultTimeout) {}

// The subscriptions still held belong to rules going away with the model,
// which will not release them.
DlgEvent::~DlgEvent() {
  for (const Subscription& held : subscriptions_) {
    if (!held.dataManager)
      continue;
    try {
      held.dataManager->unsubscribeToEvent(name_, held.scope, held.key);
    } catch (const std::exception& error) {
      XU_LOG_WARNING(kLog) << "Cannot unsubscribe from " << name_ << ": " << error.what();
    } catch (...) {
      XU_LOG_WARNING(kLog) << "Cannot unsubscribe from " << name_;
    }
  }
}

void DlgEvent::setClock(Clock clock) { clock_ = clock; }

QTime DlgEvent::now() { return clock_ ? clock_() : QTime::currentTime(); }

bool DlgEvent::isRaised() {
  if (raised_ && timeout_ >= 0) {
    if (raiseAge(raiseTime_, now()) > timeout_)
      raised_ = false;
  }
  return raised_;
}

bool DlgEvent::isType(int code) const { return code == ElementType::Event; }

bool DlgEvent::match(const QString& word) { return word.isEmpty() && isRaised(); }

void DlgEvent::subscribe(bool on, const QString& scope, const void* holder) {
  if (on) {
    subscriptions_.push_back(Subscription{dataManager_, scope, holder, QString()});
    if (!dataManager_)
      return;
    try {
      subscriptions_.back().key = dataManager_->subscribeToEvent(name_, scope);
    } catch (...) {
      // The data manager does not count one that failed.
      subscriptions_.pop_back();
      throw;
    }
    return;
  }
  for (auto it = subscriptions_.rbegin(); it != subscriptions_.rend(); ++it) {
    if (it->holder != holder || it->scope != scope)
      continue;
    // Let go of first: the data manager counts it released even when its
    // memory then fails.
    const DataManagerPtr held = it->dataManager;
    const QString key = it->key;
    subscriptions_.erase(std::next(it).base());
    if (held)
      held->unsubscribeToEvent(name_, scope, key);
    return;
  }
}

void DlgEvent::setRaised(bool raised, const QTime& time) {
  if (raised)
    raiseTime_ = time;
  raised_ = raised;
}

bool DlgEvent::operator==(const DlgElement& other) const {
  const DlgEvent* event = dynamic_cast<const DlgEvent*>(&other);
  if (!event || name_ != event->name_ || raised_ != event->raised_ || timeout_ != event->timeout_)
    return false;
  if (raiseTime_.isValid() && event->raiseTime_.isValid())
    return raiseTime_ == event->raiseTime_;
  return true;
}

void DlgEvent::setServices(const DataManagerPtr& dataManager, const ServicePtr&,
                           const ServicePtr&) {
  dataManager_ = dataManager;
  // Each subscription is made in the new data manager before the old one lets
  // go, so one that fails stays where it was, to be released there.
  for (Subscription& held : subscriptions_) {
    if (held.dataManager == dataManager)
      continue;
    const QString key = dataManager ? dataManager->subscribeToEvent(name_, held.scope) : QString();
    const DataManagerPtr previous = held.dataManager;
    const QString previousKey = held.key;
    held.dataManager = dataManager;
    held.key = key;
    if (previous)
      previous->unsubscribeToEvent(name_, held.scope, previousKey);
  }
}

}  // namespace Dialog
}  // namespace ZE
