#pragma once
// DlgContext: the "context" function (id 78), a plain function call that
// answers a type code of its own, 26, so the matchers can find it and keep
// the first argument of its command. Calls no service, touches no memory,
// never answers type 19; matches only the empty word. Equal only to itself.
#include "elements/dlgfunction.h"

namespace ZE {
namespace Dialog {

class DlgContext : public DlgFunction {
public:
  DlgContext() = default;
  DlgContext(const QString& name, int functionId, const QString& text);
  ~DlgContext() override;

  bool isType(int code) const override;
  bool operator==(const DlgElement& other) const override;

  template <class Archive>
  friend void serialize(Archive& ar, DlgContext& context, const unsigned int version);
};

}  // namespace Dialog
}  // namespace ZE
