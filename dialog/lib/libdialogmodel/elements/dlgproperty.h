#pragma once
// DlgProperty: the walk-order property of a rule (type code 15): kind 0
// "first", 1 "rand", 2 "seq". Any other kind is named "seq" but kept as given.
// Consumes no input; produces nothing (type 0). One per kind in a manager.
#include "elements/dlgelement.h"

namespace ZE {
namespace Dialog {

class DlgProperty : public DlgElement {
public:
  enum Kind : int { First = 0, Rand = 1, Seq = 2 };

  DlgProperty() = default;
  explicit DlgProperty(int kind);
  ~DlgProperty() override;

  int getProperty() const { return kind_; }
  // The kind of a rule that carries no property element: 2 ("seq").
  static int defaultProperty() { return Seq; }

  bool isType(int code) const override;
  bool match(const QString& word) override;
  // Equal names and equal kinds.
  bool operator==(const DlgElement& other) const override;
  void setServices(const DataManagerPtr&, const ServicePtr&, const ServicePtr&) override {}

  template <class Archive>
  friend void serialize(Archive& ar, DlgProperty& property, const unsigned int version);

private:
  int kind_ = Seq;
};

}  // namespace Dialog
}  // namespace ZE
