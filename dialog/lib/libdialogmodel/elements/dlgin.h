#pragma once
// DlgIn: an input label naming the rules it belongs to (type code 7).
// Interned per language, topic and name. It never matches and never lets a
// walk pass; it produces nothing (type 0). Equal names and equal rule ids.
#include <QList>

#include "elements/dlgelement.h"

namespace ZE {
namespace Dialog {

class DlgIn : public DlgElement {
public:
  DlgIn() = default;
  explicit DlgIn(const QString& name) : DlgElement(name) {}
  ~DlgIn() override;

  void addRuleId(int ruleId) { ruleIds_.append(ruleId); }
  QList<int> getRuleIds() const { return ruleIds_; }
  // The rule id at `index`; -1 (with a warning when there are no ids at all)
  // outside the list.
  int getRule(int index) const;

  bool isType(int code) const override;
  bool match(const QString& word) override;
  bool operator==(const DlgElement& other) const override;
  void setServices(const DataManagerPtr&, const ServicePtr&, const ServicePtr&) override {}

  template <class Archive>
  friend void serialize(Archive& ar, DlgIn& in, const unsigned int version);

private:
  QList<int> ruleIds_;
};

}  // namespace Dialog
}  // namespace ZE
