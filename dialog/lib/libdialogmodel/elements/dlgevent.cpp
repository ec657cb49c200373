#include "elements/dlgevent.h"

#include "runtime/datamanager.h"

namespace ZE {
namespace Dialog {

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

DlgEvent::~DlgEvent() = default;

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

void DlgEvent::subscribe(bool on, const QString& scope) {
  if (!dataManager_)
    return;
  if (on)
    dataManager_->subscribeToEvent(name_, scope);
  else
    dataManager_->unsubscribeToEvent(name_, scope);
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
}

}  // namespace Dialog
}  // namespace ZE
