/*
 * Implements StatisticalMatcher::match. It pushes this language's rule activation changes into the
 * statistical model, asks the model for similarity groups and logs some of them. It then answers
 * the first rule of its own rule model found in a group above kMinimumSimilarity. Every id goes
 * through xRule, so an id the manager lacks becomes null instead of reaching get.
 */
#include "matching/statisticalmatcher.h"

#include <boost/make_shared.hpp>
#include <set>

#include "compiler/modelrule.h"
#include "matching/statisticalsim.h"
#include "xu/logstream.h"

namespace ZE {
namespace Dialog {

static xu::log::CategoryHandle kLog = xu::log::addCategory("StatisticalMatcher");

StatisticalMatcher::StatisticalMatcher(const RuleManagerPtr& rules, StatisticalSim* sim, const QString& language,
                                       int ruleModel)
    : Matcher(DFA(), rules),
      sim(sim),
      languageName(language),
      language(language.toUtf8().toStdString()),
      ruleModel(ruleModel) {}

StatisticalMatcher::~StatisticalMatcher() = default;

ModelRule* StatisticalMatcher::xRule(int id) const {
  return rules && id >= 0 && id < rules->getRuleCount() ? rules->get(id) : nullptr;
}

void StatisticalMatcher::xSyncActiveRules() {
  const QHash<int, bool> changes = rules->takeActivationChanges(languageName);
  std::set<int> enabled;
  std::set<int> disabled;
  for (auto change = changes.begin(); change != changes.end(); ++change)
    (change.value() ? enabled : disabled).insert(change.key());
  sim->enableRules(enabled, language);
  sim->disableRules(disabled, language);
}

MatchingResultPtr StatisticalMatcher::match(const TokenizedInput& input) {
  const MatchingResultPtr result = boost::make_shared<MatchingResult>();
  if (!sim || !rules) return result;
  xSyncActiveRules();

  std::vector<SimilarityGroup> groups;
  // A refusal (-1) appends no groups, so the loops below find nothing and the result stays empty.
  if (sim->matchInput(input.text.toUtf8().toStdString(), groups, language) == 0) return result;

  // Rule lookups and lexicon joining happen only when info-level output is visible.
  if (xu::log::isVisible(kLog, xu::log::LogLevel_Info)) {
    int logged = 0;
    for (const SimilarityGroup& group : groups) {
      if (logged >= kLoggedGroups) break;
      const ModelRule* rule = group.rules.empty() ? nullptr : xRule(group.rules.front());
      if (!rule) continue;
      QString words;
      for (const QString& word : rule->getLexicon()) words += word + QLatin1Char(' ');
      XU_LOG_INFO(kLog) << "Similarity " << group.similarity << " Vocabulary: " << words;
      ++logged;
    }
  }

  for (const SimilarityGroup& group : groups) {
    // Groups come best first: past the threshold no later group qualifies.
    if (!(group.similarity > kMinimumSimilarity)) break;
    for (int id : group.rules) {
      ModelRule* rule = xRule(id);
      // A rule of another rule model is skipped, so a later group can still answer if it is above
      // the threshold.
      if (!rule || rule->getModel() != ruleModel) continue;
      result->addResult(rule->getPriority(), 0.0f, rule, Variables(), false, 0, QString(), QString());
      return result;
    }
  }
  return result;
}

}  // namespace Dialog
}  // namespace ZE
