#pragma once
// DlgOpen: the wildcard of a rule's input (type code 2). It accepts any
// non-empty word and consumes one word, number or punctuation token, binding
// the token's text; it cannot be passed without input. Its word text and its
// output are the placeholder "<...>". Stands for one input word.
#include "elements/dlgelement.h"

namespace ZE {
namespace Dialog {

class DlgOpen : public DlgElement {
public:
  DlgOpen() = default;
  explicit DlgOpen(const QString& name) : DlgElement(name) {}
  ~DlgOpen() override;

  // The process-wide wildcard text "<...>".
  static const QString& wildcardText();

  const QString& getWordText() const override;
  OutputCommand instantiate() override;
  bool isType(int code) const override;
  bool match(const QString& word) override;
  bool consume(QList<DlgElement*>& input, QString& bound, float& distance) override;
  float getMinLength() const override;
  float getMaxLength() const override;
  void setServices(const DataManagerPtr&, const ServicePtr&, const ServicePtr&) override {}
};

}  // namespace Dialog
}  // namespace ZE
