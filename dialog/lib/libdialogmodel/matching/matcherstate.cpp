#include "matching/matcherstate.h"

#include "compiler/dfanode.h"
#include "elements/dlgelement.h"

namespace ZE {
namespace Dialog {

namespace {
QString elementName(const DlgElement* element) { return element ? element->getName() : QString(); }
}  // namespace

QString MatchStep::toString() const {
  QString text;
  switch (operation) {
    case Insertion:
      text = QStringLiteral("INS ") + elementName(element);
      break;
    case Deletion:
      text = QStringLiteral("DEL ") + words;
      break;
    case Substitution:
      text = QStringLiteral("SUB ") + words + QStringLiteral(", ") + elementName(element);
      break;
    default:
      text = QStringLiteral("MATCH ") + words + QStringLiteral(", ") + elementName(element);
      break;
  }
  return text + QStringLiteral(" (") + QString::number(static_cast<double>(cost), 'f', 1) + QLatin1Char(')');
}

QString MatchStep::captureText() const {
  if (!element)
    return QString();
  if (element->isType(ElementType::Open))
    return words;
  if (element->isType(ElementType::Dynamic))
    return QString();
  return element->getName();
}

void MatchTrace::append(const MatchStep& step) {
  const int newSize = size() + 1;
  tail = std::make_shared<const Link>(Link{step, tail, newSize});
}

QList<MatchStep> MatchTrace::toList() const {
  QList<MatchStep> steps;
  steps.reserve(size());
  for (const Link* link = tail.get(); link; link = link->previous.get())
    steps.prepend(link->step);
  return steps;
}

float MatcherState::score() const {
  return (distance + 2.0f) * 0.1f / (static_cast<float>(elementCount) + 0.1f);
}

void MatcherState::pushConcept(DfaNode* start, DfaNode* returnNode) {
  node = start;
  returnStack.append(returnNode);
}

void MatcherState::popConcept() {
  if (returnStack.isEmpty())
    return;
  if (node)
    for (int id : node->getRuleIds())
      completedConcepts.insert(id);
  node = returnStack.last();
  returnStack.removeLast();
}

bool MatcherState::lastStepIsWildcard() const {
  const MatchStep* step = trace.last();
  return step && step->element && step->element->isType(ElementType::Open);
}

}  // namespace Dialog
}  // namespace ZE
