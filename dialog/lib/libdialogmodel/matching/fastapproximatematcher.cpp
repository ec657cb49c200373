#include "matching/fastapproximatematcher.h"

#include "xu/logstream.h"

namespace ZE {
namespace Dialog {

namespace {
xu::log::CategoryHandle kPersonalLog = xu::log::addPersonalCategory("Dialog.FastApproximateMatcher.personalData");
}  // namespace

FastApproximateMatcher::FastApproximateMatcher(const DFA& automaton, const RuleManagerPtr& rules)
    : FastMatcher(automaton, rules) {}

FastApproximateMatcher::~FastApproximateMatcher() = default;

void FastApproximateMatcher::xPrepareInput(const TokenizedInput& input) {
  const int count = input.words.size();
  noRetryAfterWildcard = retryWildcardLimit > 0 && count > retryWildcardLimit;
  skipWildcardAlternatives = wildcardAlternativeLimit > 0 && count > wildcardAlternativeLimit;
}

void FastApproximateMatcher::displayLog() {
  if (!result->isEmpty())
    XU_LOG_INFO(kPersonalLog) << resultToString(result);
}

void FastApproximateMatcher::xTraverse(MatcherState& s, bool fromConcept) {
  FastMatcher::xTraverse(s, false);
  if (fromConcept || (noRetryAfterWildcard && s.lastStepIsWildcard()))
    return;
  // Dropping the first word and walking again, as long as two words remain:
  // a loop rather than a recursion, so a long input cannot deepen the stack.
  MatcherState dropped(s);
  while (heardCount - dropped.position >= 2 && !limitHit) {
    ++dropped.position;
    FastMatcher::xTraverse(dropped, false);
  }
}

}  // namespace Dialog
}  // namespace ZE
