#pragma once
// PointerIndex: numbers pointers, each with a small tag (so that one pointer
// may be numbered apart in several walks), in the order they are first
// added: 0, 1, 2, ...
//
// An open-addressed table kept at most half full, with nothing allocated per
// entry: walks that meet every state of an automaton (freeing it, copying it
// flat, checking what it holds) look states up for a fraction of what a
// QHash costs. A null pointer is a valid key.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZE {
namespace Dialog {

class PointerIndex {
public:
  // The number of (`pointer`, `tag`); a new pair gets the next number and
  // sets `added`.
  int add(const void* pointer, int tag, bool& added) {
    if (2 * static_cast<size_t>(count + 1) > slots.size()) xGrow();
    const size_t mask = slots.size() - 1;
    for (size_t i = xSlot(pointer, tag, mask);; i = (i + 1) & mask) {
      Slot& slot = slots[i];
      if (slot.number < 0) {
        slot = Slot{pointer, tag, count};
        added = true;
        return count++;
      }
      if (slot.pointer == pointer && slot.tag == tag) {
        added = false;
        return slot.number;
      }
    }
  }
  int add(const void* pointer, bool& added) { return add(pointer, 0, added); }
  // -1 when the pair was never added.
  int find(const void* pointer, int tag = 0) const {
    if (slots.empty()) return -1;
    const size_t mask = slots.size() - 1;
    for (size_t i = xSlot(pointer, tag, mask); slots[i].number >= 0; i = (i + 1) & mask)
      if (slots[i].pointer == pointer && slots[i].tag == tag) return slots[i].number;
    return -1;
  }
  bool contains(const void* pointer, int tag = 0) const { return find(pointer, tag) >= 0; }
  int size() const { return count; }
  // Forgets every pair; numbering starts again at 0. The room is kept for
  // the next walk unless it is large, so an index reused over many small
  // walks allocates once and a large walk does not slow the small ones
  // after it down.
  void clear() {
    if (slots.size() > kKeptSlots)
      std::vector<Slot>().swap(slots);
    else if (count > 0)
      std::fill(slots.begin(), slots.end(), Slot{nullptr, 0, -1});
    count = 0;
  }

private:
  static constexpr size_t kKeptSlots = 4096;
  struct Slot {
    const void* pointer;
    int tag;
    int number;  // -1 for a free slot
  };

  static size_t xSlot(const void* pointer, int tag, size_t mask) {
    uint64_t x = reinterpret_cast<uintptr_t>(pointer) ^ (static_cast<uint64_t>(static_cast<uint32_t>(tag)) << 40);
    x *= 0x9e3779b97f4a7c15ULL;
    return static_cast<size_t>(x >> 29) & mask;
  }
  void xGrow() {
    std::vector<Slot> old;
    old.swap(slots);
    slots.assign(old.empty() ? 16 : 2 * old.size(), Slot{nullptr, 0, -1});
    const size_t mask = slots.size() - 1;
    for (const Slot& slot : old) {
      if (slot.number < 0) continue;
      size_t i = xSlot(slot.pointer, slot.tag, mask);
      while (slots[i].number >= 0) i = (i + 1) & mask;
      slots[i] = slot;
    }
  }

  std::vector<Slot> slots;
  int count = 0;
};

}  // namespace Dialog
}  // namespace ZE
