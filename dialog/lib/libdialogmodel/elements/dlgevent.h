#pragma once
// DlgEvent: an external event in a rule's input (type code 1), such as a
// robot-memory key that is raised or a service signal "service.signal".
//
// Contract:
// - Raised from outside (`setRaised`); a raise stays valid for the timeout
//   (2000 ms by default, a negative timeout never expires), measured from the
//   raise time to the current time of day. The raise time is the caller's:
//   one up to `kClockSkewMs` ahead of the clock counts as just made (also
//   across midnight); a check after midnight of a raise made before it counts
//   the time across midnight, so such a raise expires too.
// - While raised it matches the empty word (and so passes without taking
//   input); a non-empty word never matches. It instantiates to nothing.
// - `subscribe` (un)subscribes the event's name through the data manager,
//   with the caller's scope for aliases. The event keeps each subscription
//   its holders (a rule, while active) hold, with the data manager that has
//   it (none without one) and the key it took there: unsubscribing releases
//   one of the holder's in the scope, on the key it took, and nothing when
//   the holder holds none; `setServices` moves every one to the new data
//   manager (taking the key the alias there gives); destruction releases
//   them all. So a data manager counts exactly the keys held through it,
//   whatever aliases were added since. An error of the data manager reaches
//   the caller, each subscription then staying recorded where the data
//   manager has it.
// - Equal when names, flags and timeouts are equal and, when both raise times
//   are valid, the raise times too.
// - The current time of day comes from a process-wide clock that tests may
//   replace (`setClock`).
#include <QTime>
#include <vector>

#include "elements/dlgelement.h"

namespace ZE {
namespace Dialog {

class DlgEvent : public DlgElement {
public:
  using Clock = QTime (*)();
  static constexpr int kDefaultTimeout = 2000;
  // How far ahead of the clock a raise time may be and still count as now.
  static constexpr int kClockSkewMs = 1000;

  DlgEvent() = default;
  DlgEvent(const QString& name, DataManagerPtr dataManager);
  ~DlgEvent() override;

  // The raised flag after expiring a raise older than the timeout.
  bool isRaised();
  int getTimeout() const { return timeout_; }
  void setTimeout(int milliseconds) { timeout_ = milliseconds; }
  QTime getRaiseTime() const { return raiseTime_; }

  bool isType(int code) const override;
  bool match(const QString& word) override;
  void subscribe(bool on, const QString& scope, const void* holder) override;
  // Raising stores `time` as the raise time; lowering keeps it.
  void setRaised(bool raised, const QTime& time) override;
  bool operator==(const DlgElement& other) const override;
  void setServices(const DataManagerPtr& dataManager, const ServicePtr&, const ServicePtr&) override;

  // Replaces the clock of every event; null restores the system clock.
  static void setClock(Clock clock);
  static QTime now();

  template <class Archive>
  friend void serialize(Archive& ar, DlgEvent& event, const unsigned int version);

private:
  // One subscription held by `holder`; `dataManager` has it on `key` (none
  // when the event had no data manager then).
  struct Subscription {
    DataManagerPtr dataManager;
    QString scope;
    const void* holder;
    QString key;
  };

  DataManagerPtr dataManager_;
  // Not archived: a loaded model's rules subscribe again (they come
  // without services).
  std::vector<Subscription> subscriptions_;
  bool raised_ = false;
  int timeout_ = 0;
  QTime raiseTime_;
};

}  // namespace Dialog
}  // namespace ZE
