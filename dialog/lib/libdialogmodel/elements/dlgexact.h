#pragma once
// DlgExact: the marker that asks for an exact match (type code 19), named
// "exact". One per element manager. Consumes no input, produces nothing.
#include "elements/dlgelement.h"

namespace ZE {
namespace Dialog {

class DlgExact : public DlgElement {
public:
  DlgExact();
  ~DlgExact() override;

  bool isType(int code) const override;
  bool match(const QString& word) override;
  void setServices(const DataManagerPtr&, const ServicePtr&, const ServicePtr&) override {}
};

}  // namespace Dialog
}  // namespace ZE
