#include "generation/dfawalkpath.h"

#include <algorithm>

#include "compiler/dfanode.h"
#include "elements/dlgelement.h"
#include "generation/dfainstantiatorstate.h"

namespace ZE {
namespace Dialog {

namespace {
constexpr size_t kFirstSlots = 64;

// The earlier of two searches in which a branch ended blocked (0: none).
uint64_t firstBlocked(uint64_t a, uint64_t b) {
  if (a == 0) return b;
  if (b == 0) return a;
  return std::min(a, b);
}
}  // namespace

size_t DfaWalkPath::xSlotOf(const Key& key) const {
  const size_t mask = onPath.size() - 1;
  // Node addresses differ in their higher bits; the walk number spreads
  // concept walks of one automaton.
  const uint64_t mixed = (reinterpret_cast<uintptr_t>(key.node) >> 4) * 0x9E3779B97F4A7C15ull +
                         key.walk * 0xC2B2AE3D27D4EB4Full;
  size_t at = static_cast<size_t>(mixed >> 32) & mask;
  while (onPath[at].position >= 0 && !(onPath[at].key == key)) at = (at + 1) & mask;
  return at;
}

void DfaWalkPath::xRoom(int count) {
  if (static_cast<size_t>(count) * 2 <= onPath.size()) return;
  size_t size = kFirstSlots;
  while (static_cast<size_t>(count) * 2 > size) size *= 2;
  onPath.assign(size, Slot{Key{0, nullptr}, -1});
  for (int at = 0; at < records.size(); ++at) {
    const Key key{records.at(at)->walk, records.at(at)->node};
    const size_t slot = xSlotOf(key);
    onPath[slot] = Slot{key, at};
    placeOf[static_cast<size_t>(at)] = slot;
  }
}

void DfaWalkPath::truncate(int count) {
  while (records.size() > count) {
    records.removeLast();
    entries.pop_back();
    onPath[placeOf.back()].position = -1;
    placeOf.pop_back();
  }
  while (!drawing.empty() && drawing.back() >= count) drawing.pop_back();
}

int DfaWalkPath::xEntryOf(const DfaInstantiatorState& next) const {
  if (records.isEmpty()) return -1;
  const int from = records.size() - 1;
  const int fromDepth = records.at(from)->depth();
  const int fromEntry = entries.back();
  if (next.depth() > fromDepth) return from;                                    // a concept entered
  if (next.depth() < fromDepth) return entries[static_cast<size_t>(fromEntry)];  // the concept left
  return fromEntry;
}

void DfaWalkPath::append(DfaInstantiatorState* record) {
  const int entry = xEntryOf(*record);
  if (record->getMode() == 1) drawing.push_back(records.size());
  xRoom(records.size() + 1);
  const Key key{record->walk, record->node};
  const size_t slot = xSlotOf(key);
  onPath[slot] = Slot{key, records.size()};
  records.append(record);
  entries.push_back(entry);
  placeOf.push_back(slot);
}

int DfaWalkPath::xOnPath(const Key& key) const {
  if (onPath.empty()) return -1;
  return onPath[xSlotOf(key)].position;
}

int DfaWalkPath::cycleAt() const {
  const DfaInstantiatorState* record = records.last();
  const int entry = entries.back();
  const DfaLink* link = record->currentLink();
  if (!link) {
    // Leaving the concept: the walk that entered it goes on at the
    // continuation's state.
    const DfaInstantiatorState& continuation = record->returnStack.constLast();
    return xOnPath(Key{records.at(entry)->walk, continuation.node});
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
  return xOnPath(Key{record->walk, link->target});
}

void DfaWalkPath::place(DfaInstantiatorState& next) {
  const DfaInstantiatorState* start = xWalkStart(next);
  next.walk = start ? start->walk : ++walks;
  next.placed = true;
  if (!start) return;
  const auto it = start->deadStates.constFind(next.node);
  if (it == start->deadStates.constEnd()) return;
  // A mark found with what the elements produced in an earlier call says
  // nothing of what they produce now.
  if (it->blockedSince != 0 && it->blockedSince != searches) return;
  next.skip(it->blocked);
  next.blockedSince = it->blockedSince;
}

DfaInstantiatorState* DfaWalkPath::xWalkStart(const DfaInstantiatorState& next) const {
  // A walk begins right after the record that entered it (the root's at 0);
  // a walk `next` begins has no record on the path yet.
  const int start = xEntryOf(next) + 1;
  return start < records.size() ? records.at(start) : nullptr;
}

void DfaWalkPath::noteDone(const DfaInstantiatorState* leaf, bool blocked) {
  DfaInstantiatorState* from = records.last();
  if (blocked) from->blockedSince = firstBlocked(from->blockedSince, searches);
  if (!leaf) return;
  from->lowestCut = std::min(from->lowestCut, leaf->lowestCut);
  from->blockedSince = firstBlocked(from->blockedSince, leaf->blockedSince);
  // The leaf would stand at the end of the path: a cut that looked no
  // higher depends only on what lies below it.
  if (leaf->yielded || leaf->lowestCut < records.size()) return;
  if (DfaInstantiatorState* start = xWalkStart(*leaf))
    start->deadStates.insert(leaf->node, DfaDeadState{blocked, leaf->blockedSince});
}

}  // namespace Dialog
}  // namespace ZE
