#pragma once
// Test support for rules, topics and the rule manager: a listener that records
// every activation report and an event element that counts its subscriptions.
#include <QList>
#include <QString>
#include <QTime>
#include <tuple>

#include "compiler/activationlistener.h"
#include "elements/dlgelement.h"

namespace ZE {
namespace Dialog {
namespace test {

struct ActivationReport {
  bool active;
  QString name;
  int id;
  bool operator==(const ActivationReport& other) const {
    return std::tie(active, name, id) == std::tie(other.active, other.name, other.id);
  }
};

inline std::ostream& operator<<(std::ostream& out, const ActivationReport& report) {
  return out << "(" << report.active << ", " << report.name.toStdString() << ", " << report.id << ")";
}

class RecordingListener : public ActivationListener {
public:
  void onActivationChanged(bool active, const QString& name, int id) override {
    reports.append({active, name, id});
  }
  QList<ActivationReport> reports;
};

// An event: counts (un)subscriptions per scope and its raised state.
class CountingEvent : public DlgElement {
public:
  explicit CountingEvent(const QString& name) : DlgElement(name) {}
  bool isType(int code) const override { return code == ElementType::Event; }
  bool match(const QString&) override { return false; }
  void subscribe(bool on, const QString& scope, const void*) override {
    subscriptions += on ? 1 : -1;
    lastScope = scope;
  }
  void setRaised(bool on, const QTime&) override { raised = on; }
  void setServices(const DataManagerPtr&, const ServicePtr&, const ServicePtr&) override {}
  int subscriptions = 0;
  QString lastScope;
  bool raised = false;
};

}  // namespace test
}  // namespace Dialog
}  // namespace ZE
