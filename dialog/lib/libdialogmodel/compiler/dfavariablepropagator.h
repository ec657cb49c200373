#pragma once
// DfaVariablePropagator: replaces the capture table of every link of every
// visited node by one given table (whatever table a link had is dropped).
#include "compiler/dfanode.h"
#include "compiler/dfavisitor.h"

namespace ZE {
namespace Dialog {

class DfaVariablePropagator : public DfaVisitor {
public:
  explicit DfaVariablePropagator(const CaptureTable& variables) : variables(variables) {}
  ~DfaVariablePropagator() override;

  void visit(DfaNode* node) override;

private:
  CaptureTable variables;
};

}  // namespace Dialog
}  // namespace ZE
