#include "generation/dfainstantiator.h"

#include <QVector>

#include "compiler/dfanode.h"
#include "elements/dlgelement.h"
#include "elements/dlgproperty.h"
#include "generation/walkrandom.h"

namespace ZE {
namespace Dialog {

namespace {

using Path = QVector<DfaInstantiatorState*>;

// True when `node` is already on the path within the concept walk at
// `depth` that the path is in (records of deeper walks are passed over, a
// shallower record is where that walk began).
bool onCurrentWalk(const Path& path, const DfaNode* node, int depth) {
  for (int i = path.size() - 1; i >= 0; --i) {
    const DfaInstantiatorState* record = path.at(i);
    if (record->depth() < depth) return false;
    if (record->depth() == depth && record->node == node) return true;
  }
  return false;
}

// True when the concept `element` is one of the concepts the path is inside.
bool insideConcept(const Path& path, const DlgElement* element) {
  int depth = path.last()->depth();
  for (int i = path.size() - 2; i >= 0 && depth > 0; --i) {
    const DfaInstantiatorState* record = path.at(i);
    if (record->depth() >= depth) continue;
    // The record where a concept walk began stepped along that concept.
    depth = record->depth();
    const DfaLink* link = record->currentLink();
    if (link && link->edge.element == element) return true;
  }
  return false;
}

// True when stepping `record` (the last of the path) along its current
// successor would close a cycle.
bool closesCycle(const Path& path, DfaInstantiatorState* record) {
  const DfaLink* link = record->currentLink();
  const int depth = record->depth();
  if (!link) {
    // Leaving the concept: the walk goes on at the continuation's node.
    const DfaInstantiatorState& continuation = record->returnStack.constLast();
    return onCurrentWalk(path, continuation.node, depth - 1);
  }
  const DlgElement* element = link->edge.element;
  if (element && (element->isType(ElementType::Concept) || element->isType(ElementType::Dynamic))) {
    if (insideConcept(path, element)) return true;
  }
  return onCurrentWalk(path, link->target, depth);
}

}  // namespace

DfaInstantiator::DfaInstantiator() = default;

DfaInstantiator::DfaInstantiator(DFA dfa, bool randomOrder) : dfa(dfa), randomOrder(randomOrder) {
  WalkRandom::reseedFromClock();
  reset();
}

DfaInstantiator::DfaInstantiator(const DfaInstantiator& other)
    : dfa(other.dfa), acceptedRuleIds(other.acceptedRuleIds), randomOrder(other.randomOrder) {
  WalkRandom::reseedFromClock();
  reset();
}

DfaInstantiator& DfaInstantiator::operator=(const DfaInstantiator& other) {
  if (this == &other) return *this;
  dfa = other.dfa;
  acceptedRuleIds = other.acceptedRuleIds;
  randomOrder = other.randomOrder;
  reset();
  return *this;
}

DfaInstantiator::~DfaInstantiator() = default;

void DfaInstantiator::reset() {
  if (!dfa.start) return;
  root = DfaInstantiatorState(dfa.start, randomOrder ? 1 : DlgProperty::defaultProperty());
}

void DfaInstantiator::setDfa(DFA newDfa) {
  deleteDfa();
  dfa = newDfa;
  reset();
}

void DfaInstantiator::deleteDfa() {
  // The walk state points into the nodes about to be freed.
  root = DfaInstantiatorState();
  dfa.clear();
}

void DfaInstantiator::releaseDfa() {
  root = DfaInstantiatorState();
  scratchPath.clear();
  dfa = DFA();
}

std::string DfaInstantiator::toString() const { return dfa.toString(); }

bool DfaInstantiator::nextSentence(QString& sentence) {
  if (!dfa.start) return false;
  if (!xFindNextPath(scratchPath)) return false;
  // Rendered straight from the walk records (as xToText renders commands),
  // reusing the caller's buffer: this is the inner loop of sentence files.
  sentence.resize(0);
  for (const DfaInstantiatorState* step : qAsConst(scratchPath)) {
    const OutputCommand& command = step->commandRef();
    if (command.getType() != OutputType::Text) continue;
    if (!sentence.isEmpty()) sentence += QLatin1Char(' ');
    sentence += command.getArgument(0);
  }
  return true;
}

void DfaInstantiator::instantiate(QList<OutputCommand>& commands) {
  if (!dfa.start) return;
  root.rewind();
  QList<OutputCommand> found;
  if (xNextPathOrRestart(found)) {
    commands.append(found);
    commands.append(OutputCommand(OutputType::Scope, QStringLiteral("scope")));
  } else {
    commands = QList<OutputCommand>();
  }
}

void DfaInstantiator::appendNextSentence(QString& text, bool withParens) {
  QList<OutputCommand> commands;
  instantiate(commands);
  text += xToText(commands, withParens);
}

bool DfaInstantiator::xNextPath(QList<OutputCommand>& commands) {
  Path path;
  if (!xFindNextPath(path)) return false;
  for (DfaInstantiatorState* step : qAsConst(path))
    if (step->commandRef().getType() != OutputType::None) commands.append(step->commandRef());
  return true;
}

bool DfaInstantiator::xFindNextPath(Path& path) {
  while (root.hasNext()) {
    // Descend along the current successors until a record has none left
    // (the leaf) or a step leads nowhere.
    path.clear();
    DfaInstantiatorState* record = &root;
    DfaInstantiatorState* leaf = nullptr;
    bool cut = false;
    while (record->hasNext()) {
      path.append(record);
      record->prepareStep();
      if (closesCycle(path, record)) {
        cut = true;
        break;
      }
      record = record->stepCurrent();
      if (!record) break;
    }
    if (cut) {
      // A cycle is a property of the automaton, not of the moment: the link
      // is dropped for good on this path.
      path.last()->discardCurrent();
      continue;
    }
    if (record && !record->hasNext()) leaf = record;

    const bool accepted = leaf && !leaf->hasContinuation() && xAcceptsRule(leaf->node);
    const bool blocked = !leaf || leaf->commandRef().getType() == OutputType::Unsatisfied;
    if (accepted)
      for (int i = path.size() - 1; i >= 0; --i) path.at(i)->keepCurrentOnly();
    path.last()->advance(blocked);
    // The records on the path stay valid: advancing drops at most the leaf.
    if (accepted) return true;
  }
  return false;
}

bool DfaInstantiator::xNextPathOrRestart(QList<OutputCommand>& commands) {
  if (xNextPath(commands)) return true;
  reset();
  return xNextPath(commands);
}

bool DfaInstantiator::xAcceptsRule(const DfaNode* node) const {
  if (!node) return false;
  for (int ruleId : node->getRuleIds()) {
    if (ruleId < 0) continue;
    if (acceptedRuleIds.isEmpty() || acceptedRuleIds.contains(ruleId)) return true;
  }
  return false;
}

QString DfaInstantiator::xToText(const QList<OutputCommand>& commands, bool withParens) {
  QString text;
  for (const OutputCommand& command : commands) {
    if (command.getType() == OutputType::Text) {
      if (!text.isEmpty()) text += QLatin1Char(' ');
      text += command.getArgument(0);
    } else if (command.getType() == OutputType::AnimatedSpeech && withParens) {
      if (!text.isEmpty()) text += QLatin1Char(' ');
      text += command.getArgument(0) + QLatin1Char('(') + command.getArgument(1) + QLatin1Char(')');
    }
  }
  return text;
}

}  // namespace Dialog
}  // namespace ZE
