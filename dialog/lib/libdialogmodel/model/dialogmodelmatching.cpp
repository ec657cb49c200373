// Answering inputs: matching sentences, events, input labels and tags against
// the compiled model, the chosen rule's output, and dynamic concepts.
#include <QElapsedTimer>
#include <QMap>
#include <boost/make_shared.hpp>
#include <memory>

#include "compiler/dfabuilder.h"
#include "compiler/dfagroup.h"
#include "compiler/modelrule.h"
#include "compiler/nfa.h"
#include "compiler/nfabuilder.h"
#include "compiler/rulemanager.h"
#include "elements/dlgconcept.h"
#include "elements/dlgelementmanager.h"
#include "elements/dlgin.h"
#include "elements/dlgtag.h"
#include "elements/tokenizer.h"
#include "matching/approximatematcher.h"
#include "matching/eventmatcher.h"
#include "matching/fastapproximatematcher.h"
#include "matching/fastmatcher.h"
#include "matching/phoneticmatcher.h"
#include "matching/statisticalmatcher.h"
#include "model/dialogmodel.h"
#include "model/dialogmodelprivate.h"
#include "runtime/datamanager.h"
#include "xu/logstream.h"
#include "zeerror.h"

namespace ZE {
namespace Dialog {

static xu::log::CategoryHandle kLog = xu::log::addPersonalCategory("Dialog.Model.personalData");
static xu::log::CategoryHandle kSimLog = xu::log::addCategory("Dialog.sim");

// ------------------------------------------------------------------ facade

MatchingResultPtr DialogModel::match(const QString& input, const QString& language, const int& category,
                                     const int& kind, float threshold) {
  return d->match(input, language, category, kind, threshold);
}

MatchingResultPtr DialogModel::matchIn(const QString& label, const QString& topic, const QString& language) {
  return d->matchIn(label, topic, language);
}

MatchingResultPtr DialogModel::matchTag(const QString& tag, const QString& topic, const QString& language) {
  return d->matchTag(tag, topic, language);
}

MatchingResultPtr DialogModel::matchEvent(const QString& event, const int& category, const QString& language,
                                          const QString& topic) {
  return d->matchEvent(event, category, language, topic);
}

void DialogModel::getOutput(const MatchingResultPtr& result, QList<OutputCommand>& out) { d->getOutput(result, out); }

void DialogModel::getOutput(const MatchingResultPtr& result, int ruleId, QList<OutputCommand>& out) {
  d->getOutput(result, ruleId, out);
}

void DialogModel::setConcept(const QString& name, const QString& language, const QStringList& values) {
  d->setConcept(name, language, values);
}

// ---------------------------------------------------------------- matching

MatchingResultPtr DialogModelPrivate::match(const QString& input, const QString& language, int category, int kind,
                                            float threshold) {
  // Read in place: the groups stay as they are for the whole call.
  if (!lastGroup.group || lastGroup.language != language) {
    const auto group = dfaGroups.constFind(language);
    if (group == dfaGroups.constEnd() || !group.value()) return boost::make_shared<MatchingResult>();
    lastGroup = LastGroup{QString(language.constData(), language.size()), group.value()};
  }
  return xStamped(xMatch(input, language, threshold, lastGroup.group->getDfa(category), kind, category));
}

MatchingResultPtr DialogModelPrivate::xStamped(MatchingResultPtr result) const {
  if (result) result->setSource(shared->rules);
  return result;
}

MatchingResultPtr DialogModelPrivate::xMatch(const QString& input, const QString& language, float threshold,
                                             const DFA& dfa, int kind, int category) {
  const auto empty = [] { return boost::make_shared<MatchingResult>(); };
  if (DialogModel::getStatisticalMatchingOnly() && kind != MatcherKind::Statistical) return empty();
  if (!dfa.isActive()) return empty();

  // The time is only logged: not read when the log would not show it.
  QElapsedTimer timer;
  if (xu::log::isVisible(kLog, xu::log::LogLevel_Info))
    timer.start();
  // Held for the call, so the model stays alive whatever the call does.
  boost::shared_ptr<StatisticalSim> sim;
  std::unique_ptr<Matcher> made;
  Matcher* matcher = nullptr;
  // The kept matcher's heard words, tokenized in place (null: a new input).
  TokenizedInput* heard = nullptr;
  // The kept fast matcher is busy until the call ends, however it ends (an
  // element may throw: a robot memory read), and the heard text is not kept
  // past the call.
  struct Release {
    bool* busy = nullptr;
    TokenizedInput* heard = nullptr;
    ~Release() {
      if (heard) heard->text.clear();
      if (busy) *busy = false;
    }
  } release;
  switch (kind) {
    case MatcherKind::Fast: {
      FastMatching& fast = xFastMatching(dfa);
      if (fast.busy) {
        FastMatcher* own = new FastMatcher(dfa, ruleManager);
        own->setTable(fast.table);
        made.reset(own);
        break;
      }
      if (!fast.matcher) {
        fast.matcher = std::make_shared<FastMatcher>(dfa, ruleManager);
        fast.matcher->setTable(fast.table);
      }
      fast.busy = true;
      release.busy = &fast.busy;
      matcher = fast.matcher.get();
      heard = &fast.heard;
      release.heard = heard;
      break;
    }
    case MatcherKind::FastApproximate: {
      FastApproximateMatcher* approximate = new FastApproximateMatcher(dfa, ruleManager);
      approximate->setRetryWildcardLimit(DialogModel::getRetryWildcardLimit());
      approximate->setWildcardAlternativeLimit(DialogModel::getWildcardAlternativeLimit());
      made.reset(approximate);
      break;
    }
    case MatcherKind::Statistical:
      if (!DialogModel::getSemanticModelEnabled()) return empty();
      sim = statisticalSims.value(language);
      if (!sim) {
        XU_LOG_ERROR(kSimLog) << "No statistical sim for language " << language;
        return empty();
      }
      made.reset(new StatisticalMatcher(ruleManager, sim.get(), language, category));
      break;
    case MatcherKind::Phonetic:
      if (!phoneticMatching) return empty();
      made.reset(new PhoneticMatcher(dfa, ruleManager));
      break;
    default: {
      ApproximateMatcher* approximate = new ApproximateMatcher(dfa, ruleManager, threshold);
      ApproximateMatcher::Costs costs;
      costs.deletion = DialogModel::getDeletionCost();
      costs.insertion = DialogModel::getInsertionCost();
      costs.substitution = DialogModel::getSubstitutionCost();
      costs.wildcard = DialogModel::getWildcardCost();
      approximate->setCosts(costs);
      made.reset(approximate);
      break;
    }
  }
  if (!matcher) matcher = made.get();
  matcher->setWithoutSpaces(Tokenizer::isLanguageWithoutSpaces(language));
  MatchingResultPtr result;
  if (heard) {
    tokenizer->tokenizeHeard(input, language, *heard);
    result = matcher->match(*heard);
  } else {
    result = matcher->match(tokenizer->tokenizeHeard(input, language));
  }
  // Always, as before: it also draws the result's rule now (`getRule`), so
  // the draws of Qt's generator keep their order.
  xLogMatchingResult(result, timer.isValid() ? timer.elapsed() : 0, input);
  return result;
}

DialogModelPrivate::FastMatching& DialogModelPrivate::xFastMatching(const DFA& dfa) {
  FastMatching& fast = matchTables[dfa.start];
  if (!fast.table)
    fast.table = MatchTable::build(dfa);
  return fast;
}

void DialogModelPrivate::xLogMatchingResult(const MatchingResultPtr& result, qint64 milliseconds,
                                            const QString& input) {
  if (!result || result->isEmpty()) return;
  const Rule* rule = result->getRule();
  if (!rule) return;
  XU_LOG_INFO(kLog) << input << " is matched by rule " << rule->getDescription();
  XU_LOG_INFO(kLog) << "Matching \"" << input << "\": " << milliseconds << " ms";
}

MatchingResultPtr DialogModelPrivate::matchIn(const QString& label, const QString& topic, const QString& language) {
  const MatchingResultPtr result = boost::make_shared<MatchingResult>();
  const DlgIn* in = elementManager->getIn(label, language, topic, -1);
  for (int id : in->getRuleIds()) {
    ModelRule* rule = xKnownRule(id);
    if (rule && rule->isLoaded()) result->xAddRule(0, 0.0f, rule);
  }
  return xStamped(result);
}

MatchingResultPtr DialogModelPrivate::matchTag(const QString& tag, const QString& topic, const QString& language) {
  const MatchingResultPtr result = boost::make_shared<MatchingResult>();
  const QList<int> ids = elementManager->getTag(tag, language, topic, -1)->getRuleIds();
  for (int i = ids.size() - 1; i >= 0; --i) {
    ModelRule* rule = xKnownRule(ids.at(i));
    if (rule) result->xAddRule(0, 0.0f, rule);
  }
  return xStamped(result);
}

MatchingResultPtr DialogModelPrivate::matchEvent(const QString& event, int category, const QString& language,
                                                 const QString& topic) {
  QElapsedTimer timer;
  timer.start();
  MatchingResultPtr result = boost::make_shared<MatchingResult>();
  const boost::shared_ptr<DfaGroup> group = dfaGroups.value(language);
  if (group) {
    const DFA dfa = group->getDfa(category);
    if (!dfa.isEmpty()) {
      TokenizedInput input;
      input.words.append(elementManager->get(event, ElementType::Event));
      input.text = event;
      EventMatcher matcher(dfa, ruleManager);
      result = matcher.match(input);
    }
  }
  if (result->isEmpty()) XU_LOG_INFO(kLog) << event << " is not matched by the model";
  xLogMatchingResult(result, timer.elapsed(), event);
  return xStamped(xFilterByTopic(result, topic));
}

MatchingResultPtr DialogModelPrivate::xFilterByTopic(const MatchingResultPtr& result, const QString& topic) {
  if (topic.isEmpty()) return result;
  const MatchingResultPtr filtered = boost::make_shared<MatchingResult>();
  const MatchingResult::Ranking ranking = result->getResults();
  for (auto priority = ranking.begin(); priority != ranking.end(); ++priority)
    for (auto distance = priority.value().begin(); distance != priority.value().end(); ++distance)
      for (Rule* rule : distance.value())
        if (rule && rule->getTopic() == topic) filtered->xAddRule(-priority.key(), distance.key(), rule);
  return filtered;
}

ModelRule* DialogModelPrivate::xKnownRule(int id) const {
  return id >= 0 && id < ruleManager->getRuleCount() ? ruleManager->get(id) : nullptr;
}

// ----------------------------------------------------------------- outputs

void DialogModelPrivate::getOutput(const MatchingResultPtr& result, QList<OutputCommand>& out) {
  if (!result || result->isEmpty()) {
    XU_LOG_ERROR(kLog) << " You are tryning to get an ouptut of an empty matching. ";
    return;
  }
  if (!xNamesOwnRules(*result)) return;
  xOutput(dynamic_cast<ModelRule*>(result->getRule()), result->getVariables(), out);
}

void DialogModelPrivate::getOutput(const MatchingResultPtr& result, int ruleId, QList<OutputCommand>& out) {
  ModelRule* rule = ruleManager->get(ruleId);  // an unknown id is logged there
  if (!rule) return;
  if (result && !xNamesOwnRules(*result)) return;
  xOutput(rule, result ? result->getRuleVariables(rule) : Variables(), out);
}

bool DialogModelPrivate::xNamesOwnRules(const MatchingResult& result) const {
  // Told by the stamp alone: the rules of another result may be freed
  // already (this model was cleared, loaded or assigned since).
  const std::uint64_t source = result.getSource();
  if (source == 0 || source == shared->rules) return true;
  XU_LOG_ERROR(kLog) << "No output for a matching result of other rules than this model's "
                        "(another model's, or made before the model was cleared, loaded or assigned)";
  return false;
}

void DialogModelPrivate::xOutput(ModelRule* rule, const Variables& variables, QList<OutputCommand>& out) {
  if (!rule) return;
  // The captures and what the walk bound are dropped however the walk ends:
  // an element may throw (a robot memory read), and the next output must
  // not read this one's bindings.
  struct DropBindings {
    DataManager* data;
    ~DropBindings() {
      if (data) data->clearMemoryVariables();
    }
  } drop{shared->dataManager.get()};
  xBindVariables(variables, out);
  rule->setEventsRaised(false);
  rule->getOutput(out);
}

void DialogModelPrivate::xBindVariables(const Variables& variables, QList<OutputCommand>& out) {
  // By name, so the commands come in the same order on every run.
  QMap<QString, QString> ordered;
  for (auto variable = variables.begin(); variable != variables.end(); ++variable)
    ordered.insert(variable.key(), variable.value());
  for (auto variable = ordered.begin(); variable != ordered.end(); ++variable) {
    if (shared->dataManager) shared->dataManager->pushMemoryVariable(variable.key(), variable.value().trimmed());
    bool numbered = false;
    variable.key().toInt(&numbered);
    if (!numbered) out.append(OutputCommand(OutputType::Assignment, QStringList{variable.key(), variable.value()}));
  }
}

// -------------------------------------------------------- dynamic concepts

void DialogModelPrivate::setConcept(const QString& name, const QString& language, const QStringList& values) {
  if (dfaGroups.isEmpty())
    throw ZE::ZEError("setConcept", "ZEDialog",
                      "You cannot set a concept to an empty model. This can happen if the model is not compiled yet");
  if (!elementManager->hasConcept(name, language))
    throw ZE::ZEError("setConcept", "ZEDialog",
                      ("The concept " + name + " does not exist in language " + language).toStdString());
  DlgConcept* concept = elementManager->getConcept(name, language);
  if (!concept || !concept->isType(ElementType::Dynamic))
    throw ZE::ZEError("setConcept", "ZEDialog",
                      ("The concept " + name + " in language " + language +
                       " is not a dynamic concept. You can set only dynamic concept")
                          .toStdString());

  // The words no rule or concept brought live as long as some content holds
  // them (never archived: content is not either).
  QList<QList<DlgElement*>> alternatives;
  for (const QString& value : values) alternatives.append(tokenizer->tokenizeContent(value, language).words);
  NFA* nfa = nfaBuilder->build(alternatives, concept->getRuleId());
  // The replaced automaton is freed below: the concept's rule counts only
  // the states of the one it gets now, and the rule the replaced one was
  // built for (an earlier definition's, when the topic was loaded again
  // since) drops its states.
  if (ModelRule* rule = xKnownRule(concept->getRuleId())) rule->clearNodes();
  if (const NFA* replacedBody = concept->getNfa())
    if (ModelRule* earlier = xKnownRule(replacedBody->getRuleId())) earlier->dropNodesOf(concept->getDfa());
  dfaBuilder->compileConcept(nfa, concept);
  // No walk may stay in the replaced automata: the rules' outputs and every
  // walk the elements keep start again, and no match runs between two calls.
  ruleManager->resetInstantiators();
  elementManager->restartWalks();
  concept->releaseReplacedAutomata();
  // Nothing reaches the replaced content now: the words only it held go.
  elementManager->holdContentWords(concept, language, alternatives);
}

}  // namespace Dialog
}  // namespace ZE
