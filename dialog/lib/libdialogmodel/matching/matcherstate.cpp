#include "matching/matcherstate.h"

#include <cmath>

#include "compiler/dfanode.h"
#include "elements/dlgelement.h"

namespace ZE {
namespace Dialog {

QString MatchStep::toString() const {
  QString text;
  appendTo(text);
  return text;
}

void MatchStep::appendTo(QString& out) const {
  switch (operation) {
    case Insertion:
      out += QLatin1String("INS ");
      if (element)
        out += element->getName();
      break;
    case Deletion:
      out += QLatin1String("DEL ");
      out += words;
      break;
    case Substitution:
      out += QLatin1String("SUB ");
      out += words;
      out += QLatin1String(", ");
      if (element)
        out += element->getName();
      break;
    default:
      out += QLatin1String("MATCH ");
      out += words;
      out += QLatin1String(", ");
      if (element)
        out += element->getName();
      break;
  }
  // Most steps cost nothing: their figure needs no number formatting.
  if (cost == 0.0f && !std::signbit(cost)) {
    out += QLatin1String(" (0.0)");
    return;
  }
  out += QLatin1String(" (");
  out += QString::number(static_cast<double>(cost), 'f', 1);
  out += QLatin1Char(')');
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

std::vector<const MatchStep*> MatchTrace::steps() const {
  std::vector<const MatchStep*> out(static_cast<size_t>(size()));
  size_t at = out.size();
  for (const Link* link = tail.get(); link; link = link->previous.get())
    out[--at] = &link->step;
  return out;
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
