#pragma once
// EventMatcher: the fast walk over an event input, whose word list holds the
// event element itself. An event link matches only that same element, and
// only while the event is raised (an event that is not is logged at level 4
// on "Dialog.EventMatcher"); other links consume input as they always do, but
// absorb no punctuation and add no cost. Accepts paths through the exact
// element.
#include "matching/fastmatcher.h"

namespace ZE {
namespace Dialog {

class EventMatcher : public FastMatcher {
public:
  EventMatcher(const DFA& automaton, const RuleManagerPtr& rules);
  ~EventMatcher() override;

protected:
  bool xMatchElement(DlgElement* element, int& position, QString& words, float& cost) override;
};

}  // namespace Dialog
}  // namespace ZE
