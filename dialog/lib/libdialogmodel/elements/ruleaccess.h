#pragma once
// RuleAccess: what the elements need of the model's rules, which are built
// above them (compiler/). The rule manager implements it; elements hold it
// through `RuleAccessPtr`, so they never include the compiler's rule headers.
//
// Contract:
// - `isRuleActive` answers false for an id outside the rule table (the rule
//   manager logs it) and for a rule that is not active.
// - `clearNodes` has every rule drop the DFA states registered with it, and
//   `dropNodes` only those among the given ones; one of them must run before
//   automata those states belong to are freed. `clearNodes` allocates nothing
//   (the element manager's destructor calls it).
#include <QSet>
#include <boost/shared_ptr.hpp>

namespace ZE {
namespace Dialog {

class DfaNode;

class RuleAccess {
public:
  virtual ~RuleAccess();
  // Whether the rule `id` exists and is active.
  virtual bool isRuleActive(int id) const = 0;
  // Every rule forgets its registered states.
  virtual void clearNodes() = 0;
  // Every rule forgets its registered states among `dropped`.
  virtual void dropNodes(const QSet<DfaNode*>& dropped) = 0;
};

using RuleAccessPtr = boost::shared_ptr<RuleAccess>;

}  // namespace Dialog
}  // namespace ZE
