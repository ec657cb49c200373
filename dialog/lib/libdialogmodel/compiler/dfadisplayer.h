#pragma once
// DfaDisplayer: the text display of a deterministic automaton, one line per
// link: "N --(label)--> M". Nodes are numbered from 0 in the order they are
// first asked for (the start first under the breadth-first walk); an active
// node is written "[N]". In verbose mode each label is followed by the
// capture table, " [rule,mark]" per entry in ascending rule id.
#include <QHash>
#include <QString>

#include "compiler/dfavisitor.h"

namespace ZE {
namespace Dialog {

class DfaDisplayer : public DfaVisitor {
public:
  explicit DfaDisplayer(bool verbose);
  ~DfaDisplayer() override;

  void visit(DfaNode* node) override;
  QString getText() const { return text; }

private:
  QString xNodeName(DfaNode* node);

  bool verbose;
  QString text;
  QHash<DfaNode*, int> numbers;
};

}  // namespace Dialog
}  // namespace ZE
