#include "parser/recordpool.h"

#include <atomic>
#include <new>

#include "parser/parsedcommand.h"
#include "xu/threadslot.h"

#if defined(__SANITIZE_ADDRESS__)
#define VX_RECORD_POOL_POISONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_RECORD_POOL_POISONS 1
#endif
#endif
#if defined(VX_RECORD_POOL_POISONS)
#include <sanitizer/asan_interface.h>
#define VX_POISON(address, size) ASAN_POISON_MEMORY_REGION((address), (size))
#define VX_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION((address), (size))
#else
#define VX_POISON(address, size) static_cast<void>(0)
#define VX_UNPOISON(address, size) static_cast<void>(0)
#endif

namespace ZE {
namespace Dialog {

namespace {

struct Block {
  // Slots not yet released, plus one while a thread cuts slots from the block.
  std::atomic<std::size_t> live;
};

// A slot is the word naming its block, then the record.
struct alignas(alignof(ParsedCommand)) SlotHead {
  Block* block;
};

constexpr std::size_t kRecordBytes = sizeof(ParsedCommand);
constexpr std::size_t kSlotBytes = sizeof(SlotHead) + kRecordBytes;
constexpr std::size_t kBlockBytes = 16 * 1024;
constexpr std::size_t kFirstSlot = (sizeof(Block) + alignof(SlotHead) - 1) / alignof(SlotHead) * alignof(SlotHead);
constexpr std::size_t kSlotsPerBlock = (kBlockBytes - kFirstSlot) / kSlotBytes;
static_assert(kRecordBytes % alignof(SlotHead) == 0, "slots must stay aligned for records");
static_assert(alignof(ParsedCommand) <= alignof(std::max_align_t), "blocks must be aligned for records");

// The calling thread's block; trivially destructible, so it is usable at any
// time, even while the thread's other objects are destroyed.
struct Cursor {
  Block* block = nullptr;
  char* next = nullptr;
  char* end = nullptr;
  bool exiting = false;
  bool watched = false;  // its thread's end retires it (see `exitWatch`)
};
thread_local Cursor cursor;

void drop(Block* block, std::size_t count) noexcept {
  if (block->live.fetch_sub(count, std::memory_order_acq_rel) == count) {
    block->~Block();
    ::operator delete(block);
  }
}

// Gives up the thread's hold on its block: the slots never cut are released.
// What the cursor knows of its thread (`exiting`, `watched`) stays: a cursor
// that forgot it is watched would be handed to the slot again, which cannot
// hold it twice and so would end the thread's pooling.
void retire(Cursor& c) noexcept {
  if (!c.block) return;
  const std::size_t uncut = static_cast<std::size_t>(c.end - c.next) / kSlotBytes;
  drop(c.block, uncut + 1);
  c.block = nullptr;
  c.next = nullptr;
  c.end = nullptr;
}

// Retires the block when the thread ends: the slot holds the thread's own
// cursor, so its release runs then. A slot, not a thread_local with a
// destructor: registering that destructor allocates, and glibc ends the
// process when it cannot.
void retireAtExit(Cursor* c) {
  c->exiting = true;
  retire(*c);
}
xu::ThreadSlot<Cursor, &retireAtExit> exitWatch;

Block* newBlock(std::size_t slots, std::size_t holders) {
  void* memory = ::operator new(kFirstSlot + slots * kSlotBytes);
  Block* block = new (memory) Block;
  block->live.store(slots + holders, std::memory_order_relaxed);
  VX_POISON(static_cast<char*>(memory) + kFirstSlot, slots * kSlotBytes);
  return block;
}

char* cut(Block* block, char* slot) {
  VX_UNPOISON(slot, kSlotBytes);
  reinterpret_cast<SlotHead*>(slot)->block = block;
  return slot + sizeof(SlotHead);
}

}  // namespace

void* RecordPool::allocate(std::size_t size) {
  if (size != kRecordBytes) return ::operator new(size);
  Cursor& c = cursor;
  if (c.next == c.end) {
    if (c.exiting) {
      // Records made while the thread's objects are destroyed: a block of
      // one slot each, held by nobody but its record.
      Block* single = newBlock(1, 0);
      return cut(single, reinterpret_cast<char*>(single) + kFirstSlot);
    }
    if (!c.watched) {
      // The first time a thread gets here (a slot that cannot hold it
      // retires it at once: the thread then cuts a block per record).
      c.watched = true;
      exitWatch.keep(&c);
      if (c.exiting) return allocate(size);
    }
    Block* block = newBlock(kSlotsPerBlock, 1);
    retire(c);
    c.block = block;
    c.next = reinterpret_cast<char*>(block) + kFirstSlot;
    c.end = c.next + kSlotsPerBlock * kSlotBytes;
  }
  char* slot = c.next;
  c.next += kSlotBytes;
  return cut(c.block, slot);
}

void RecordPool::release(void* record, std::size_t size) noexcept {
  if (!record) return;
  if (size != kRecordBytes) {
    ::operator delete(record);
    return;
  }
  char* slot = static_cast<char*>(record) - sizeof(SlotHead);
  Block* block = reinterpret_cast<SlotHead*>(slot)->block;
  VX_POISON(slot, kSlotBytes);
  drop(block, 1);
}

}  // namespace Dialog
}  // namespace ZE
