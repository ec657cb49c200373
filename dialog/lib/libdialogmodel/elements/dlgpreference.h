#pragma once
// DlgPreference: a preference inside a rule (type code 4), named
// domain "/" key.
//
// Contract:
// - The domain is the part of the name before its first "/"; a name without
//   "/" gets "NoDomain" (logged once, at construction).
// - Its value is read afresh through the data manager at every use, with the
//   whole name (domain included); without a data manager it is empty.
// - Instantiates to a text command with the value, or to type 19 with the
//   name while the value is empty.
// - Matches only the empty word, and only while it has a value; takes no input.
#include "elements/dlgelement.h"

namespace ZE {
namespace Dialog {

class DlgPreference : public DlgElement {
public:
  DlgPreference();
  DlgPreference(const QString& name, DataManagerPtr dataManager);
  ~DlgPreference() override;

  const QString& getDomain() const { return domain_; }
  // The current value; empty without a data manager.
  QString getValue() const;

  OutputCommand instantiate() override;
  bool isType(int code) const override;
  bool match(const QString& word) override;
  // Equal names and domains; false for an element that is no preference.
  bool operator==(const DlgElement& other) const override;
  void setServices(const DataManagerPtr& dataManager, const ServicePtr&, const ServicePtr&) override;

  template <class Archive>
  friend void serialize(Archive& ar, DlgPreference& preference, const unsigned int version);

private:
  void xSetDomain();

  DataManagerPtr dataManager_;
  QString domain_;
};

}  // namespace Dialog
}  // namespace ZE
