#pragma once
// DlgEmpty: an element that produces an empty text (type code 20): it
// instantiates to a type-1 command holding the empty text and never lets a
// walk pass.
#include "elements/dlgelement.h"

namespace ZE {
namespace Dialog {

class DlgEmpty : public DlgElement {
public:
  DlgEmpty() = default;
  explicit DlgEmpty(const QString& name) : DlgElement(name) {}
  ~DlgEmpty() override;

  OutputCommand instantiate() override;
  bool isType(int code) const override;
  bool match(const QString& word) override;
  void setServices(const DataManagerPtr&, const ServicePtr&, const ServicePtr&) override {}
};

}  // namespace Dialog
}  // namespace ZE
