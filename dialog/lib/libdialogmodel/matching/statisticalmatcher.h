#pragma once
// StatisticalMatcher: answers an input without walking an automaton. It asks
// the language's statistical model (not owned; the model keeps one per
// language) for the rules most similar to the input's text and answers the
// first rule of the requested rule model in a group whose similarity is above
// one half, with priority the rule's and distance 0. At most one rule.
//
// Contract:
// - Each match first hands the statistical model the activation changes of
//   its language's rules recorded since the last one (changes of other
//   languages stay pending for their own models): activations, then
//   deactivations.
// - The first 20 groups whose first rule is known are logged (level 4, on
//   "StatisticalMatcher") with their similarity and the rule's words.
// - Groups without rules and rule ids the rule manager does not hold are
//   skipped. A model that cannot match gives an empty result (it logs why).
// - Nothing throws. Two matches on one language must not run at once.
#include <QString>
#include <string>

#include "matching/matcher.h"

namespace ZE {
namespace Dialog {

class StatisticalSim;

class StatisticalMatcher : public Matcher {
public:
  // Similarity a group must exceed for its rules to be answered.
  static constexpr double kMinimumSimilarity = 0.5;
  static constexpr int kLoggedGroups = 20;

  StatisticalMatcher(const RuleManagerPtr& rules, StatisticalSim* sim, const QString& language, int ruleModel);
  ~StatisticalMatcher() override;

  MatchingResultPtr match(const TokenizedInput& input) override;

private:
  void xSyncActiveRules();
  // The rule with that id; null, without the manager's error log, when the
  // manager does not hold it.
  ModelRule* xRule(int id) const;

  StatisticalSim* sim;
  QString languageName;
  std::string language;
  int ruleModel;
};

}  // namespace Dialog
}  // namespace ZE
