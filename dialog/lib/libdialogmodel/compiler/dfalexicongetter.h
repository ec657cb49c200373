#pragma once
// DfaLexiconGetter: collects the words on the edges of an automaton: a word
// element gives its name, a concept gives the words of its own automaton
// (each concept collected once per pass, so concepts that refer to
// themselves end); other elements give nothing.
#include <QSet>
#include <QString>

#include "compiler/dfavisitor.h"

namespace ZE {
namespace Dialog {

class DlgElement;

class DfaLexiconGetter : public DfaVisitor {
public:
  DfaLexiconGetter() = default;
  ~DfaLexiconGetter() override;

  void visit(DfaNode* node) override;
  QSet<QString> getLexicon() const { return lexicon; }

private:
  QSet<QString> lexicon;
  // Concepts already collected (or being collected) in this pass.
  QSet<const DlgElement*> concepts;
};

}  // namespace Dialog
}  // namespace ZE
