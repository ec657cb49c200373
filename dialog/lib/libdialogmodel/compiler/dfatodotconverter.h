#pragma once
// DfaToDotConverter: the Graphviz view of an automaton. The visit writes no
// body, so every non-empty automaton gives "digraph model {\n}\n"; the name
// and the flag are not written.
#include <QHash>
#include <QString>

#include "compiler/dfavisitor.h"

namespace ZE {
namespace Dialog {

class DfaToDotConverter : public DfaVisitor {
public:
  DfaToDotConverter(const QString& name, bool flag);
  ~DfaToDotConverter() override;

  void visit(DfaNode* node) override;
  QString getText() const;

private:
  QString header;
  QHash<DfaNode*, int> numbers;
  QString body;
};

}  // namespace Dialog
}  // namespace ZE
