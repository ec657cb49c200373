/*
 * Tracks the sub-rules brought into play by chosen rules: `activate` turns on the chosen rule's
 * sub-rules as the current set and retires the previous set, either switching it off or, with a
 * positive maximum depth, demoting it into a bounded history.
 */
#include "compiler/scope.h"

#include "compiler/compilersettings.h"
#include "compiler/modelrule.h"
#include "xu/log.h"

// The scope writes no message; its category is registered like every unit's.

namespace ZE {
namespace Dialog {

static xu::log::CategoryHandle kLog = xu::log::addCategory("Dialog.Scope");

bool Scope::activate(ModelRule* rule) {
  if (!rule) return false;
  // Earlier sets that hold the chosen rule leave the history.
  QList<QSet<ModelRule*>> kept;
  for (QSet<ModelRule*>& set : history) {
    if (set.contains(rule))
      xDeactivateSet(set);
    else
      kept.append(set);
  }
  history = kept;

  // At depth 0 or less, `reset` clears everything; a pending hold instead only consumes the hold
  // and keeps the current set, which the new children join.
  const int maxDepth = CompilerSettings::maxScopeDepth();
  if (maxDepth <= 0) {
    reset();
  } else if (!holding && !current.isEmpty()) {
    // Choosing a rule of the current set drops that whole set, the chosen rule included, before
    // its children come in.
    if (current.contains(rule)) {
      xDeactivateSet(current);
    } else {
      xDemoteSet(current);
      // With depth 2 and two kept sets, the oldest is switched off and removed, so after appending
      // the history still holds 2.
      if (history.size() >= maxDepth) {
        xDeactivateSet(history.first());
        history.removeFirst();
      }
      history.append(current);
      current.clear();
    }
  }

  holding = false;
  const QList<ModelRule*> children = rule->getSubRules();
  for (ModelRule* child : children) {
    if (!child) continue;
    child->setActive(true);
    current.insert(child);
  }
  // True whenever the sub-rule list is non-empty, even if its entries are null.
  return !children.isEmpty();
}

void Scope::reset() {
  if (holding) {
    holding = false;
    return;
  }
  xDeactivateSet(current);
  for (const QSet<ModelRule*>& set : history)
    for (ModelRule* rule : set)
      if (rule) rule->setActive(false);
  history.clear();
}

QStringList Scope::generateSentences(int limit) const {
  QStringList sentences;
  for (ModelRule* rule : current)
    if (rule) rule->generateSentences(sentences, limit);
  return sentences;
}

void Scope::xDeactivateSet(QSet<ModelRule*>& set) {
  for (ModelRule* rule : set)
    if (rule) rule->setActive(false);
  set.clear();
}

void Scope::xDemoteSet(QSet<ModelRule*>& set) {
  for (ModelRule* rule : set) {
    if (!rule) continue;
    rule->notifyDeactivated();
    rule->setPriority(0);
  }
}

}  // namespace Dialog
}  // namespace ZE
