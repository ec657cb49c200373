/*
 * Narrows the fast walk's element test for event input: an event link must be the very element at
 * the current position and be raised, which advances one position and reports its name; every
 * other link is left to the shared consumption step.
 */
#include "matching/eventmatcher.h"

#include "elements/dlgevent.h"
#include "xu/logstream.h"

namespace ZE {
namespace Dialog {

namespace {
xu::log::CategoryHandle kLog = xu::log::addCategory("Dialog.EventMatcher");
}  // namespace

EventMatcher::EventMatcher(const DFA& automaton, const RuleManagerPtr& rules) : FastMatcher(automaton, rules) {}

EventMatcher::~EventMatcher() = default;

bool EventMatcher::xMatchElement(DlgElement* element, int& position, QString& words, float&) {
  if (!element->isType(ElementType::Event)) {
    float scratch = 0.0f;
    return xConsume(element, position, words, scratch);
  }
  // Compares element pointers, not names, and fails once the heard words are used up.
  if (position >= heardCount || heard->at(position) != element)
    return false;
  DlgEvent* event = dynamic_cast<DlgEvent*>(element);
  if (event && event->isRaised()) {
    words = element->getName();
    ++position;
    return true;
  }
  XU_LOG_INFO(kLog) << "Event " << element->getName() << " is not active in the model";
  return false;
}

}  // namespace Dialog
}  // namespace ZE
