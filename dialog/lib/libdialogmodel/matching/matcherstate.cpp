/*
 * Builds the printed steps, the pooled trace storage, the shared chains of trace steps and capture
 * events, and the concept entering and leaving of a walk state. Both chains grow by a new tail
 * link holding a shared pointer to the previous tail, so a copied state shares every earlier link
 * and reading walks back from the tail. A capture log becomes per-rule variables only through
 * `replay`, which applies its events oldest first. TracePool serves one slot size, fixed by its
 * first request, from blocks of 16 slots and reuses given-back slots through a free list.
 */
#include "matching/matcherstate.h"

#include <cmath>
#include <cstddef>
#include <new>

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
  const auto appendName = [&out](const DlgElement* of) {
    if (of)
      out += of->getName();
  };
  switch (operation) {
    case Insertion:
      out += QLatin1String("INS ");
      appendName(element);
      break;
    case Deletion:
      out += QLatin1String("DEL ");
      out += words;
      break;
    case Substitution:
      out += QLatin1String("SUB ");
      out += words;
      out += QLatin1String(", ");
      appendName(element);
      break;
    default:
      out += QLatin1String("MATCH ");
      out += words;
      out += QLatin1String(", ");
      appendName(element);
      break;
  }
  // Most steps cost nothing: their figure needs no number formatting.
  if (cost == 0.0f && !std::signbit(cost)) {
    out += QLatin1String(" (0.0)");
    return;
  }
  // A negative zero falls through to here and prints through number formatting; a cost of 0.5
  // appends " (0.5)".
  out += QLatin1String(" (");
  out += QString::number(static_cast<double>(cost), 'f', 1);
  out += QLatin1Char(')');
}

int MatchStep::textSizeBound() const {
  const int name = element ? element->getName().size() : 0;
  // "-123456789012.3" at most for a cost that is not zero: floats this large
  // never come out of a walk, and a longer figure only costs one more
  // allocation.
  const int figure = cost == 0.0f && !std::signbit(cost) ? 6 : 19;
  switch (operation) {
    // Zero cost with element name "hello": 4 for "INS " + 5 + 6 for " (0.0)" = 15, exactly "INS
    // hello (0.0)".
    case Insertion: return 4 + name + figure;
    case Deletion: return 4 + words.size() + figure;
    case Substitution: return 4 + words.size() + 2 + name + figure;
    default: return 6 + words.size() + 2 + name + figure;
  }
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

// Rounds up to a multiple of the maximal fundamental alignment; with a 16-byte alignment, 40
// becomes 48.
size_t TracePool::xRounded(size_t size) {
  constexpr size_t alignment = alignof(std::max_align_t);
  return (size + alignment - 1) / alignment * alignment;
}

TracePool::~TracePool() {
  for (char* block : blocks)
    ::operator delete(block);
}

void* TracePool::take(size_t size) {
  const size_t rounded = xRounded(size);
  // The first request fixes the slot size for the pool's whole life; requests of any other rounded
  // size go to the heap, and `give` makes the same test so they are freed there.
  if (slotSize == 0)
    slotSize = rounded;
  if (rounded != slotSize)
    return ::operator new(size);
  // Given-back slots are reused last in, first out before any new block slot.
  if (free) {
    Free* room = free;
    free = free->next;
    return room;
  }
  // `usedInLast` starts at kSlotsPerBlock, so the first slot request allocates the first block.
  if (usedInLast == kSlotsPerBlock) {
    blocks.push_back(static_cast<char*>(::operator new(slotSize * kSlotsPerBlock)));
    usedInLast = 0;
  }
  return blocks.back() + slotSize * usedInLast++;
}

void TracePool::give(void* room, size_t size) {
  const size_t rounded = xRounded(size);
  if (rounded != slotSize) {
    ::operator delete(room);
    return;
  }
  // The free-list node is built inside the returned room itself, so the list costs no extra
  // memory.
  free = new (room) Free{free};
}

namespace {
// Lets `allocate_shared` place each trace link and its shared control block together in one pool
// slot; the converting constructor serves the rebind to the library's internal type.
template <class T>
struct PoolAllocator {
  using value_type = T;
  explicit PoolAllocator(TracePool* pool) : pool(pool) {}
  template <class U>
  PoolAllocator(const PoolAllocator<U>& other) : pool(other.pool) {}
  T* allocate(size_t count) { return static_cast<T*>(pool->take(count * sizeof(T))); }
  void deallocate(T* room, size_t count) { pool->give(room, count * sizeof(T)); }
  template <class U>
  bool operator==(const PoolAllocator<U>& other) const { return pool == other.pool; }
  template <class U>
  bool operator!=(const PoolAllocator<U>& other) const { return pool != other.pool; }
  TracePool* pool;
};
}  // namespace

// The link stores the new length so `size()` needs no walk; the old tail is kept alive through the
// new link's `previous`.
void MatchTrace::append(const MatchStep& step, TracePool& pool) {
  const int newSize = size() + 1;
  tail = std::allocate_shared<Link>(PoolAllocator<Link>(&pool), Link{step, std::move(tail), newSize});
}

void MatchTrace::append(const MatchStep& step) {
  const int newSize = size() + 1;
  tail = std::make_shared<const Link>(Link{step, std::move(tail), newSize});
}

std::vector<const MatchStep*> MatchTrace::steps() const {
  std::vector<const MatchStep*> out(static_cast<size_t>(size()));
  copySteps(out.data());
  return out;
}

// The chain runs last to first, so `out` is filled from its end; it must have room for `size()`
// pointers.
void MatchTrace::copySteps(const MatchStep** out) const {
  int at = size();
  for (const Link* link = tail.get(); link; link = link->previous.get())
    out[--at] = &link->step;
}

QList<MatchStep> MatchTrace::toList() const {
  QList<MatchStep> steps;
  steps.reserve(size());
  for (const Link* link = tail.get(); link; link = link->previous.get())
    steps.prepend(link->step);
  return steps;
}

// A rule id of -1 marks a table event; `replay` tells the two kinds apart by that sign.
void CaptureLog::addTable(const CaptureTable& table, const QString& words) {
  tail = std::make_shared<const Event>(Event{table, -1, QString(), QString(), words, std::move(tail)});
}

void CaptureLog::addOne(int ruleId, const QString& name, const QString& key, const QString& words) {
  tail = std::make_shared<const Event>(Event{CaptureTable(), ruleId, name, key, words, std::move(tail)});
}

namespace {
// Appends `words` to the rule's value under `name` and stores it under `key`; when they differ the
// plain-name entry is dropped. Mark 2 capturing "new" then "york" gives "2" = "new york", or
// "newyork" with `withoutSpaces`.
void applyCapture(Captures& captures, int ruleId, const QString& name, const QString& key, const QString& words,
                  bool withoutSpaces) {
  Variables& ruleCaptures = captures[ruleId];
  QString value = ruleCaptures.value(name);
  if (key != name)
    ruleCaptures.remove(name);
  if (!withoutSpaces && !value.isEmpty() && !words.isEmpty())
    value += QLatin1Char(' ');
  value += words;
  ruleCaptures.insert(key, value);
}
}  // namespace

// Only the rules in `ruleIds` are built; an empty log or an empty set gives no captures.
Captures CaptureLog::replay(const QSet<int>& ruleIds, bool withoutSpaces) const {
  Captures captures;
  if (!tail || ruleIds.isEmpty())
    return captures;
  std::vector<const Event*> events;
  for (const Event* event = tail.get(); event; event = event->previous.get())
    events.push_back(event);
  // The events are gathered tail first and then applied in reverse, oldest first, so later words
  // extend earlier ones.
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    const Event& event = **it;
    // A table event captures for each wanted rule that has a mark in its table.
    if (event.ruleId < 0) {
      for (int ruleId : ruleIds) {
        const auto mark = event.table.constFind(ruleId);
        if (mark != event.table.constEnd()) {
          const QString name = QString::number(static_cast<int>(mark.value()));
          applyCapture(captures, ruleId, name, name, event.words, withoutSpaces);
        }
      }
    } else if (ruleIds.contains(event.ruleId)) {
      applyCapture(captures, event.ruleId, event.name, event.key, event.words, withoutSpaces);
    }
  }
  return captures;
}

// The entering table stored in the entry is what `capturesOf` hands to every link walked until the
// matching `popConcept`.
void MatcherState::pushConcept(DfaNode* start, DfaNode* returnNode, const CaptureTable& entering) {
  node = start;
  returnStack.append(ConceptEntry{returnNode, entering});
}

void MatcherState::popConcept() {
  if (returnStack.isEmpty())
    return;
  // The rules at the node reached inside the concept are recorded before leaving it, so
  // `xGetVariables` can merge their captures; a null node records none.
  if (node)
    for (int id : node->getRuleIds())
      completedConcepts.insert(id);
  node = returnStack.constLast().returnNode;
  returnStack.removeLast();
}

bool MatcherState::lastStepIsWildcard() const {
  // Only the last step counts; an empty trace gives false.
  const MatchStep* step = trace.last();
  return step && step->element && step->element->isType(ElementType::Open);
}

}  // namespace Dialog
}  // namespace ZE
