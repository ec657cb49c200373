#include "matching/matcher.h"

#include <QTextStream>
#include <vector>

#include "compiler/dfanode.h"
#include "compiler/modelrule.h"
#include "elements/dlgaffectation.h"

namespace ZE {
namespace Dialog {

int Matcher::conceptNameCounter = 1;

Matcher::Matcher(const DFA& automaton, const RuleManagerPtr& rules) : automaton(automaton), rules(rules) {}

Matcher::~Matcher() = default;

const QString& Matcher::conceptNameVariable() {
  static const QString name = QStringLiteral("Dialog/ConceptName");
  return name;
}

void Matcher::resetConceptCounter() { conceptNameCounter = 1; }

std::string Matcher::resultToString(const MatchingResultPtr& result) {
  resetConceptCounter();
  QString text;
  QTextStream stream(&text);
  stream << "Matching result: (" << (1.0f - result->getBestDistance()) << ") " << result->getText();
  stream.flush();
  return text.toUtf8().toStdString();
}

bool Matcher::xCanAccept(const MatcherState& state) const {
  return (isExactMatcher() || !state.exact) && !state.isInConcept();
}

QList<ModelRule*> Matcher::xGetNodeRules(DfaNode* node) const {
  QList<ModelRule*> out;
  const int ruleCount = rules ? rules->getRuleCount() : 0;
  for (int id : node->getRuleIds())
    // Ids the manager does not hold are skipped here, without the manager's
    // error log for every heard sentence.
    out.append(id >= 0 && id < ruleCount ? rules->get(id) : nullptr);
  return out;
}

ModelRule* Matcher::xAcceptedRule(int id) const {
  // Ids the manager does not hold are skipped here, without the manager's
  // error log for every heard sentence.
  ModelRule* rule = rules ? rules->find(id) : nullptr;
  if (!rule || !rule->isActive() || rule->getId() < 0)
    return nullptr;
  const int type = rule->getType();
  return type == RuleType::Concept || type == RuleType::DynamicConcept ? nullptr : rule;
}

void Matcher::xAddNodeRules(const MatchingResultPtr& result, DfaNode* node, const MatcherState& state,
                            float distance, const QString* matchedText) {
  if (!node || !node->isFinal() || !xCanAccept(state))
    return;
  QString text;
  Captures captured;
  bool prepared = false;
  for (int nodeRuleId : node->getRuleIds()) {
    ModelRule* rule = xAcceptedRule(nodeRuleId);
    if (!rule)
      continue;
    if (!prepared) {
      // Made once per node: the matched text and the captures of the node's
      // rules and of the completed concepts.
      text = matchedText ? *matchedText : xGetMatchedText(state);
      if (!state.captures.isEmpty()) {
        QSet<int> wanted = state.completedConcepts;
        for (int id : node->getRuleIds())
          wanted.insert(id);
        captured = state.captures.replay(wanted, withoutSpaces);
      }
      prepared = true;
    }
    const int id = rule->getId();
    result->addResult(state.lowPriority ? 0 : rule->getPriority(), distance, rule, xGetVariables(captured, state, id),
                      state.wildcardRules.contains(id), state.elementCount, text, state.context);
  }
}

QString Matcher::xGetMatchedText(const MatcherState& state) const {
  static const QString wildcardName = QStringLiteral("*");
  // The steps first to last, on the stack for the usual short paths.
  constexpr int kShortPath = 32;
  const MatchStep* shortPath[kShortPath];
  std::vector<const MatchStep*> longPath;
  const int count = state.trace.size();
  if (count > kShortPath)
    longPath.resize(static_cast<size_t>(count));
  const MatchStep** steps = count > kShortPath ? longPath.data() : shortPath;
  state.trace.copySteps(steps);

  // A step whose element and the one before it are both wildcards is left
  // out; the others are measured, so the text is made in one allocation.
  int wordsSize = 0;
  int traceSize = 0;
  const QString* previous = nullptr;
  for (int i = 0; i < count; ++i) {
    const MatchStep* step = steps[i];
    if (step->element) {
      const QString& current = step->element->getName();
      if (current == wildcardName && previous && *previous == wildcardName) {
        steps[i] = nullptr;
        continue;
      }
      wordsSize += current.size() + 1;
      previous = &current;
    }
    traceSize += step->textSizeBound() + 2;
  }
  QString text;
  text.reserve(wordsSize + traceSize + 2);
  for (int i = 0; i < count; ++i)
    if (steps[i] && steps[i]->element) {
      text += steps[i]->element->getName();
      text += QLatin1Char(' ');
    }
  text += QLatin1Char('[');
  bool first = true;
  for (int i = 0; i < count; ++i) {
    if (!steps[i])
      continue;
    if (!first)
      text += QLatin1String("; ");
    steps[i]->appendTo(text);
    first = false;
  }
  text += QLatin1Char(']');
  return text;
}

Variables Matcher::xGetVariables(const Captures& captured, const MatcherState& state, int ruleId) const {
  if (captured.isEmpty())
    return Variables();
  Variables variables = captured.value(ruleId);
  for (int concept : state.completedConcepts) {
    const Variables conceptCaptures = captured.value(concept);
    for (auto it = conceptCaptures.constBegin(); it != conceptCaptures.constEnd(); ++it)
      variables.insert(it.key(), it.value());
  }
  for (auto it = variables.begin(); it != variables.end(); ++it) {
    QString& value = it.value();
    if (!value.contains(QLatin1Char(' ')))
      continue;
    value.replace(QStringLiteral(" ' "), QStringLiteral("'"));
    value.replace(QStringLiteral(" - "), QStringLiteral("-"));
    value.replace(QStringLiteral(" : "), QStringLiteral(":"));
  }
  return variables;
}

void Matcher::xCaptureVariables(MatcherState& state, const DfaLink& link, const QString& text) {
  // Inside a concept the table may be the entering link's.
  const CaptureTable& table = state.capturesOf(link.edge.variables);
  xCaptureEdgeVariables(state, table, text);
  xCaptureAffectation(state, link);
  if (!table.isEmpty() && link.edge.element && link.edge.element->isType(ElementType::Open))
    for (auto it = table.constBegin(); it != table.constEnd(); ++it)
      state.wildcardRules.insert(it.key());
}

void Matcher::xCaptureEdgeVariables(MatcherState& state, const CaptureTable& table, const QString& text) {
  // Every rule of the table captures under its mark's text, never the
  // concept-name variable: one event for the whole table.
  if (!table.isEmpty())
    state.captures.addTable(table, text);
}

void Matcher::xCaptureAffectation(MatcherState& state, const DfaLink& link) {
  DlgElement* element = link.edge.getElement();
  if (!element || !element->isType(ElementType::Affectation))
    return;
  DlgAffectation* affectation = dynamic_cast<DlgAffectation*>(element);
  if (!affectation)
    return;
  const QPair<QString, QString> assignment = affectation->getVariableAndValue();
  xAddCapture(state, affectation->getRuleId(), assignment.first, assignment.second);
}

void Matcher::xAddCapture(MatcherState& state, int ruleId, const QString& name, const QString& words) {
  // Each concept-name capture takes the next number as it is made, whether
  // or not its path is accepted.
  const QString key = name == conceptNameVariable() ? name + QString::number(conceptNameCounter++) : name;
  state.captures.addOne(ruleId, name, key, words);
}

}  // namespace Dialog
}  // namespace ZE
