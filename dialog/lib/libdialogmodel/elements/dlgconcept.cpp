#include "elements/dlgconcept.h"

#include "compiler/nfa.h"

#include <typeinfo>

namespace ZE {
namespace Dialog {

// ---------------------------------------------------------------- DlgConcept

DlgConcept::~DlgConcept() {
  releaseReplacedAutomata();
  dfa_.clear();
  // The body automaton of a plain concept belongs to its defining rule.
}

void DlgConcept::setDfa(const DFA& dfa) {
  if (dfa_.getStart() != dfa.getStart()) {
    // A walk may still stand in the replaced nodes: keep them until the
    // concepts are reset.
    if (!dfa_.isEmpty())
      replacedDfas_.append(dfa_);
    for (int i = replacedDfas_.size() - 1; i >= 0; --i) {
      if (replacedDfas_.at(i).getStart() == dfa.getStart())
        replacedDfas_.removeAt(i);
    }
  }
  dfa_ = dfa;
  setHasDfa(!dfa_.isEmpty());
}

bool DlgConcept::setRuleId(int ruleId) {
  ruleId_ = ruleId;
  return true;
}

void DlgConcept::setNfa(NFA* nfa) {
  if (xOwnsNfa()) {
    // A walk that entered the replaced automaton keeps standing in it until
    // its walker is reset (new content resets only the rules' output walks,
    // not those of function arguments), so it is kept until the reset.
    if (nfa_ && nfa_ != nfa)
      replacedNfas_.append(nfa_);
    replacedNfas_.removeAll(nfa);
  }
  nfa_ = nfa;
  setHasNfa(nfa_ && !nfa_->isEmpty());
}

void DlgConcept::releaseReplacedAutomata() {
  for (DFA& dfa : replacedDfas_) {
    if (dfa.getStart() != dfa_.getStart())
      dfa.clear();
  }
  replacedDfas_.clear();
  for (NFA* nfa : qAsConst(replacedNfas_)) {
    if (nfa == nfa_)
      continue;
    nfa->clear();
    delete nfa;
  }
  replacedNfas_.clear();
}

void DlgConcept::addStatesFreedByReset(QSet<DfaNode*>& freed) const {
  const auto add = [&freed](const DFA& dfa) {
    for (DfaNode* node : dfa.getSortedNodes()) freed.insert(node);
  };
  for (const DFA& dfa : replacedDfas_) {
    if (dfa.getStart() != dfa_.getStart())
      add(dfa);
  }
  if (isType(ElementType::Dynamic))
    add(dfa_);
}

OutputCommand DlgConcept::instantiate() {
  if (conceptCommand_.getType() != OutputType::Concept) conceptCommand_ = OutputCommand(OutputType::Concept, name_);
  return conceptCommand_;
}

bool DlgConcept::isType(int code) const { return code == ElementType::Concept; }

bool DlgConcept::match(const QString&) { return false; }

bool DlgConcept::operator==(const DlgElement& other) const {
  // A dynamic concept is another class: without the exact-class test a plain
  // concept would equal it while it does not equal the plain concept.
  if (typeid(other) != typeid(*this))
    return false;
  const DlgConcept& concept = static_cast<const DlgConcept&>(other);
  return name_ == concept.name_ && ruleId_ == concept.ruleId_;
}

void DlgConcept::setHasDfa(bool) {}

void DlgConcept::setHasNfa(bool) {}

void DlgConcept::xClearDfa() { dfa_.clear(); }

void DlgConcept::xDeleteNfa() {
  if (!nfa_)
    return;
  nfa_->clear();
  delete nfa_;
  nfa_ = nullptr;
}

// ---------------------------------------------------------------- DlgDynamic

DlgDynamic::~DlgDynamic() { xDeleteNfa(); }

OutputCommand DlgDynamic::instantiate() {
  // The flags alone are not trusted: a concept read back from an archive has
  // them but no automata.
  const bool hasContent = hasNfa_ && nfa_;
  return OutputCommand(hasContent ? OutputType::DynamicConcept : OutputType::Unsatisfied, name_);
}

bool DlgDynamic::isType(int code) const { return code == ElementType::Dynamic; }

bool DlgDynamic::match(const QString& word) {
  return hasDfa_ && !dfa_.isEmpty() && word.isEmpty();
}

bool DlgDynamic::operator==(const DlgElement& other) const {
  const DlgDynamic* concept = dynamic_cast<const DlgDynamic*>(&other);
  return concept && name_ == concept->name_ && ruleId_ == concept->ruleId_;
}

void DlgDynamic::setHasDfa(bool hasDfa) {
  hasDfa_ = hasDfa;
  if (!hasDfa)
    xClearDfa();
}

void DlgDynamic::setHasNfa(bool hasNfa) {
  hasNfa_ = hasNfa;
  if (!hasNfa)
    xDeleteNfa();
}

void DlgDynamic::dropArchivedState() {
  // The automata are not archived: whatever the flags said, there is nothing
  // to walk into until new content is set.
  hasDfa_ = false;
  hasNfa_ = false;
  dfa_ = DFA();
  nfa_ = nullptr;
}

}  // namespace Dialog
}  // namespace ZE
