#include "generation/dfawalkpath.h"

#include <algorithm>

#include "compiler/dfanode.h"
#include "elements/dlgelement.h"
#include "generation/dfainstantiatorstate.h"

namespace ZE {
namespace Dialog {

void DfaWalkPath::truncate(int count) {
  while (records.size() > count) {
    const DfaInstantiatorState* record = records.takeLast();
    entries.pop_back();
    onPath.remove(Key{record->walk, record->node});
  }
  while (!drawing.empty() && drawing.back() >= count) drawing.pop_back();
}

void DfaWalkPath::append(DfaInstantiatorState* record) {
  const int from = records.size() - 1;
  int entry = -1;
  if (from >= 0) {
    const int fromDepth = records.at(from)->depth();
    const int fromEntry = entries[static_cast<size_t>(from)];
    if (record->depth() > fromDepth)
      entry = from;  // a concept entered
    else if (record->depth() < fromDepth)
      entry = entries[static_cast<size_t>(fromEntry)];  // the concept left
    else
      entry = fromEntry;
  }
  if (record->getMode() == 1) drawing.push_back(records.size());
  onPath.insert(Key{record->walk, record->node}, records.size());
  records.append(record);
  entries.push_back(entry);
}

int DfaWalkPath::cycleAt() const {
  const DfaInstantiatorState* record = records.last();
  const int entry = entries.back();
  const DfaLink* link = record->currentLink();
  if (!link) {
    // Leaving the concept: the walk that entered it goes on at the
    // continuation's state.
    const DfaInstantiatorState& continuation = record->returnStack.constLast();
    return onPath.value(Key{records.at(entry)->walk, continuation.node}, -1);
  }
  const DlgElement* element = link->edge.element;
  if (element && (element->isType(ElementType::Concept) || element->isType(ElementType::Dynamic))) {
    // A concept already being walked: the records that entered the walks
    // the path is inside stepped along their concepts.
    for (int at = entry; at >= 0; at = entries[static_cast<size_t>(at)]) {
      const DfaLink* entered = records.at(at)->currentLink();
      if (entered && entered->edge.element == element) return at;
    }
  }
  return onPath.value(Key{record->walk, link->target}, -1);
}

void DfaWalkPath::place(DfaInstantiatorState& next) {
  const DfaInstantiatorState* from = records.last();
  if (next.depth() > from->depth())
    next.walk = ++walks;
  else if (next.depth() < from->depth())
    next.walk = records.at(entries.back())->walk;
  else
    next.walk = from->walk;
  next.placed = true;
  const auto it = dead.constFind(Key{next.walk, next.node});
  if (it != dead.constEnd()) next.skip(*it);
}

void DfaWalkPath::noteDone(const DfaInstantiatorState& leaf, bool blocked) {
  DfaInstantiatorState* from = records.last();
  from->lowestCut = std::min(from->lowestCut, leaf.lowestCut);
  // The leaf would stand at the end of the path: a cut that looked no
  // higher depends only on what lies below it.
  if (!leaf.yielded && leaf.lowestCut >= records.size()) dead.insert(Key{leaf.walk, leaf.node}, blocked);
}

}  // namespace Dialog
}  // namespace ZE
