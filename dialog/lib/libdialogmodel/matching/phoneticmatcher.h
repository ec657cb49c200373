#pragma once
// PhoneticMatcher: matches the sound of the input. The phonetic keys of the
// input's words, joined, make one text; the walk is the fast walk over that
// text, each element stripping its own key from its front. Rules are accepted
// where the whole text is consumed, never on a path where a wildcard bound a
// variable (wildcards have no key). Variables receive the rule's own words.
// No punctuation absorption, no word dropping.
//
// A key shorter than 3 characters or made only of "A" is not walked at all.
// Shares the bounds of the fast walk (step budget, depth, nested concepts).
// The result text is logged only on "Dialog.PhoneticMatcher.personalData".
#include "matching/fastmatcher.h"

namespace ZE {
namespace Dialog {

class PhoneticMatcher : public FastMatcher {
public:
  PhoneticMatcher(const DFA& automaton, const RuleManagerPtr& rules);
  ~PhoneticMatcher() override;

  MatchingResultPtr match(const TokenizedInput& input) override;
  bool isExactMatcher() const override { return false; }

  // The keys of the word items, joined without separator.
  static QString xPhoneticText(const QList<DlgElement*>& words);
  // At least 3 characters, not all of them "A".
  static bool xIsUsableKey(const QString& key);

protected:
  void xTraverse(MatcherState& state, bool fromConcept) override;
};

}  // namespace Dialog
}  // namespace ZE
