#include "generation/dfainstantiator.h"

#include <algorithm>

#include "compiler/dfanode.h"
#include "elements/dlgproperty.h"
#include "generation/walkrandom.h"

namespace ZE {
namespace Dialog {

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
  xForgetWalk();
  root = DfaInstantiatorState(dfa.start, randomOrder ? 1 : DlgProperty::defaultProperty());
}

void DfaInstantiator::setAcceptedRuleIds(const QSet<int>& ids) {
  acceptedRuleIds = ids;
  // Which states give nothing depends on where sentences may end.
  root.forgetDead();
}

void DfaInstantiator::xForgetWalk() {
  path.clear();
  resumable = false;
}

void DfaInstantiator::setDfa(DFA newDfa) {
  deleteDfa();
  dfa = newDfa;
  reset();
}

void DfaInstantiator::deleteDfa() {
  // The walk state points into the nodes about to be freed.
  xForgetWalk();
  root = DfaInstantiatorState();
  dfa.clear();
}

void DfaInstantiator::releaseDfa() {
  xForgetWalk();
  root = DfaInstantiatorState();
  dfa = DFA();
}

std::string DfaInstantiator::toString() const { return dfa.toString(); }

bool DfaInstantiator::nextSentence(QString& sentence) {
  if (!dfa.start) return false;
  if (!xFindNextPath()) return false;
  // Rendered straight from the walk records (as xToText renders commands),
  // reusing the caller's buffer: this is the inner loop of sentence files.
  sentence.resize(0);
  for (const DfaInstantiatorState* step : path.all()) {
    const OutputCommand& command = step->commandRef();
    if (command.getType() != OutputType::Text) continue;
    if (!sentence.isEmpty()) sentence += QLatin1Char(' ');
    sentence += command.getArgument(0);
  }
  return true;
}

void DfaInstantiator::instantiate(QList<OutputCommand>& commands) {
  if (!dfa.start) return;
  // Blocked branches are offered again: what blocked them may have changed.
  root.rewind();
  xForgetWalk();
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
  if (!xFindNextPath()) return false;
  for (const DfaInstantiatorState* step : path.all())
    if (step->commandRef().getType() != OutputType::None) commands.append(step->commandRef());
  return true;
}

DfaInstantiatorState* DfaInstantiator::xResumePoint(bool& drawn) {
  drawn = false;
  if (!resumable || path.isEmpty()) {
    path.clear();
    return &root;
  }
  // Only the last record's current successor changed since the last
  // descent; a descent from the root would go down the same records up to
  // there, but draws afresh at every random record on the way: it goes on
  // from the first whose draw changes its successor.
  int at = path.size() - 1;
  for (const int i : path.drawingRecords()) {
    if (i >= at) break;
    DfaInstantiatorState* record = path.at(i);
    if (record->pending.size() < 2) continue;
    const int before = record->pending.last();
    record->prepareStep();
    if (record->pending.last() != before) {
      at = i;
      drawn = true;
      break;
    }
  }
  DfaInstantiatorState* record = path.at(at);
  path.truncate(at);
  return record;
}

bool DfaInstantiator::xFindNextPath() {
  // A call's first descent starts at the root: every element on its path is
  // produced again, with what it produces now (the robot's memory may have
  // changed since the last call).
  path.beginSearch();
  resumable = false;
  while (root.hasNext()) {
    // Descend along the current successors until a record has none left
    // (the leaf) or a step leads nowhere.
    bool drawn = false;
    DfaInstantiatorState* record = xResumePoint(drawn);
    resumable = true;
    bool cut = false;
    while (record->hasNext()) {
      path.append(record);
      if (!drawn) record->prepareStep();
      drawn = false;
      const int cycle = path.cycleAt();
      if (cycle >= 0) {
        record->lowestCut = std::min(record->lowestCut, cycle);
        cut = true;
        break;
      }
      DfaInstantiatorState* next = record->stepCurrent();
      if (next && !next->placed) path.place(*next);
      record = next;
      if (!record) break;
    }
    if (cut) {
      // A cycle is a property of the automaton, not of the moment: the link
      // is dropped for good on this path.
      path.last()->discardCurrent();
      continue;
    }
    DfaInstantiatorState* leaf = record && !record->hasNext() ? record : nullptr;

    const bool accepted = leaf && !leaf->hasContinuation() && xAcceptsRule(leaf->node);
    const bool blocked = !leaf || leaf->endsBlocked();
    if (accepted) {
      for (int i = path.size() - 1; i >= 0; --i) {
        path.at(i)->keepCurrentOnly();
        path.at(i)->yielded = true;
      }
    } else {
      path.noteDone(leaf, blocked);
    }
    // The records on the path stay valid: advancing drops at most the leaf.
    path.last()->advance(blocked);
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
