#pragma once
// DlgAnimatedSpeech: a text of a rule's output produced unchanged (type code
// 16): it consumes no input and instantiates to a type-1 command of its name.
#include "elements/dlgelement.h"

namespace ZE {
namespace Dialog {

class DlgAnimatedSpeech : public DlgElement {
public:
  DlgAnimatedSpeech() = default;
  explicit DlgAnimatedSpeech(const QString& name) : DlgElement(name) {}
  ~DlgAnimatedSpeech() override;

  OutputCommand instantiate() override;
  bool isType(int code) const override;
  bool match(const QString& word) override;
  void setServices(const DataManagerPtr&, const ServicePtr&, const ServicePtr&) override {}
};

}  // namespace Dialog
}  // namespace ZE
