/*
 * Gathers the word names reachable from an automaton, descending into each concept's own automaton
 * with this same visitor, so words and seen concepts build up across the nested walks.
 */
#include "compiler/dfalexicongetter.h"

#include <vector>

#include "compiler/dfa.h"
#include "compiler/dfanode.h"
#include "elements/dlgconcept.h"

namespace ZE {
namespace Dialog {

DfaLexiconGetter::~DfaLexiconGetter() = default;

void DfaLexiconGetter::visit(DfaNode* node) {
  const std::vector<DfaLink> links = node->getLinks();
  for (const DfaLink& link : links) {
    DlgElement* element = link.edge.element;
    if (!element) continue;
    if (element->isType(ElementType::Word)) {
      lexicon.insert(element->getName());
    } else if (element->isType(ElementType::Concept)) {
      // A concept whose automaton leads back to itself is collected once.
      if (concepts.contains(element)) continue;
      // Marked before its automaton is walked: a concept reached again inside its own automaton is
      // skipped there instead of recursing without end.
      concepts.insert(element);
      static_cast<DlgConcept*>(element)->getDfa().traverse(*this);
    }
  }
}

}  // namespace Dialog
}  // namespace ZE
