#pragma once
// DlgTag: a tag label that names the rules carrying it (type code 13) and is
// the target of goto functions. Interned per language, topic and name.
// Active from creation; an inactive tag blocks a walk (`match("")` false) and
// instantiates to 19, an active one to 18. Rule ids are only ever appended
// (repeats kept). Equality ignores the names: same flag, same rule ids.
#include <QList>

#include "elements/dlgelement.h"

namespace ZE {
namespace Dialog {

class DlgTag : public DlgElement {
public:
  DlgTag() = default;
  explicit DlgTag(const QString& name) : DlgElement(name) {}
  ~DlgTag() override;

  void addRuleId(int ruleId) { ruleIds_.append(ruleId); }
  QList<int> getRuleIds() const { return ruleIds_; }
  // The rule id at `index`; -1 (with a warning when there are no ids at all)
  // outside the list.
  int getRule(int index) const;
  void setActive(bool active) { active_ = active; }
  bool isActive() const { return active_; }

  OutputCommand instantiate() override;
  bool isType(int code) const override;
  bool match(const QString& word) override;
  bool operator==(const DlgElement& other) const override;
  void setServices(const DataManagerPtr&, const ServicePtr&, const ServicePtr&) override {}

  template <class Archive>
  friend void serialize(Archive& ar, DlgTag& tag, const unsigned int version);

private:
  bool active_ = true;
  QList<int> ruleIds_;
};

}  // namespace Dialog
}  // namespace ZE
