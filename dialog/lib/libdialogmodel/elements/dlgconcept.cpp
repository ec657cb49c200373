#include "elements/dlgconcept.h"

#include "compiler/nfa.h"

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
    // The replaced nodes may still be registered as states of the defining
    // rule: keep them until the rules have dropped their states.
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
  if (xOwnsNfa() && nfa_ && nfa_ != nfa) {
    // Nothing registers an NFA's nodes; the walkers that entered it are reset
    // once new content is set, so it can go at once.
    xDeleteNfa();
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
}

OutputCommand DlgConcept::instantiate() { return OutputCommand(OutputType::Concept, name_); }

bool DlgConcept::isType(int code) const { return code == ElementType::Concept; }

bool DlgConcept::match(const QString&) { return false; }

bool DlgConcept::operator==(const DlgElement& other) const {
  const DlgConcept* concept = dynamic_cast<const DlgConcept*>(&other);
  return concept && name_ == concept->name_ && ruleId_ == concept->ruleId_;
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
  return OutputCommand(hasNfa_ ? OutputType::DynamicConcept : OutputType::Unsatisfied, name_);
}

bool DlgDynamic::isType(int code) const { return code == ElementType::Dynamic; }

bool DlgDynamic::match(const QString& word) { return hasDfa_ && word.isEmpty(); }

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
