#pragma once
// RecordPool: memory for command records. A parse makes millions of records,
// each in a heap node of its own (a QList keeps every record apart), so they
// are cut from blocks instead of taking one malloc each.
//
// Contract:
// - `allocate(size)` hands out a slot of the calling thread's current block
//   (a new block when that one is full) for a record-sized request; any other
//   size goes to the global allocator. `release(p, size)` takes back what
//   `allocate` gave for the same size, from any thread.
// - A block counts its live slots atomically and is freed as soon as its last
//   slot is released and no thread cuts slots from it any more. Nothing is
//   kept for reuse: a released slot is not handed out again, so a long-lived
//   record keeps its whole block (16 KB) until it goes.
// - A slot costs what a malloc node of the record's size costs (the record
//   and one word that names its block).
// - Under AddressSanitizer every slot that is not handed out is poisoned, so
//   a record used after it was freed is still reported; a leaked record shows
//   as a leaked block.
#include <cstddef>

namespace ZE {
namespace Dialog {

class RecordPool {
public:
  static void* allocate(std::size_t size);
  static void release(void* slot, std::size_t size) noexcept;
};

}  // namespace Dialog
}  // namespace ZE
