#pragma once
// DlgPriority: the marker that lowers a rule's priority (type code 18), named
// "lessPriority". One per element manager. Consumes no input, produces
// nothing; equal only to itself.
#include "elements/dlgelement.h"

namespace ZE {
namespace Dialog {

class DlgPriority : public DlgElement {
public:
  DlgPriority();
  ~DlgPriority() override;

  bool isType(int code) const override;
  bool match(const QString& word) override;
  bool operator==(const DlgElement& other) const override;
  void setServices(const DataManagerPtr&, const ServicePtr&, const ServicePtr&) override {}
};

}  // namespace Dialog
}  // namespace ZE
