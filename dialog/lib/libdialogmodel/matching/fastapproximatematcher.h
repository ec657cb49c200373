#pragma once
// FastApproximateMatcher: the fast walk that may also drop input words (at any
// point of a path but directly after entering or leaving a concept, while at
// least two words remain; dropped words cost nothing) and accepts the rules of
// every node it reaches whatever input is left. Never accepts a path through
// the exact element.
//
// For long inputs the retries are cut: above `retryWildcardLimit` words no
// word is dropped right after a wildcard step, above `wildcardAlternativeLimit`
// words no wildcard link is followed from a node with other links (a limit of
// 0 or less is off). The step budget of the fast walk bounds the rest: a long
// sentence of repeated words ends promptly with what was found so far.
#include "matching/fastmatcher.h"

namespace ZE {
namespace Dialog {

class FastApproximateMatcher : public FastMatcher {
public:
  static constexpr int kDefaultRetryWildcardLimit = 5;
  static constexpr int kDefaultWildcardAlternativeLimit = 10;

  FastApproximateMatcher(const DFA& automaton, const RuleManagerPtr& rules);
  ~FastApproximateMatcher() override;

  bool isExactMatcher() const override { return false; }

  void setRetryWildcardLimit(int limit) { retryWildcardLimit = limit; }
  void setWildcardAlternativeLimit(int limit) { wildcardAlternativeLimit = limit; }

protected:
  void xTraverse(MatcherState& state, bool fromConcept) override;
  bool xIsComplete(int) const override { return true; }
  void displayLog() override;
  void xPrepareInput(const TokenizedInput& input) override;

private:
  int retryWildcardLimit = kDefaultRetryWildcardLimit;
  int wildcardAlternativeLimit = kDefaultWildcardAlternativeLimit;
};

}  // namespace Dialog
}  // namespace ZE
