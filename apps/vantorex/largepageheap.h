#pragma once
// reserveLargePageHeap: grows the process heap by `bytes` at once and asks
// the system to back that room with large (2 MiB) pages where it offers them
// on request. prepareLargePageHeapAhead: has the pages just past what the
// heap uses made ready on another thread.
//
// Why: the tool's model grows to tens of MiB of small pieces that live until
// the process ends. Touched 4 KiB page by page, that memory costs one page
// fault per page, which on some machines (virtual ones that map guest memory
// page by page) took a fifth of a run; in large pages it costs one fault per
// 2 MiB. Each such fault still clears its 2 MiB, about a tenth of a run on
// those machines: cleared ahead of use on another thread, that leaves the
// loading thread.
//
// Contract:
// - Call `reserveLargePageHeap` once, early, before the allocations it should
//   serve. Only the allocator's own heap is concerned (Linux with glibc);
//   elsewhere, or when the heap cannot grow, it does nothing and answers
//   false.
// - The heap then grows by at least `bytes` whenever it must grow, and keeps
//   that much free room at its end instead of giving it back: memory the
//   process never touches costs address space only.
// - Answers whether room in large pages was asked for (the system may still
//   decline: then the memory is ordinary memory and everything works as before).
// - `prepareLargePageHeapAhead` (call it from the allocating thread, e.g. once
//   per file loaded) hands the reserved room from the heap's current end of
//   use up to `ahead` bytes past it to one helper thread, which faults it in
//   without changing a byte (the system's populate advice). It does nothing
//   when no room was reserved or the system has no such advice, never waits
//   for the helper, and the helper never goes past the reserved room.
#include <cstddef>

namespace ZE {
namespace Dialog {

bool reserveLargePageHeap(size_t bytes);
void prepareLargePageHeapAhead(size_t ahead);

}  // namespace Dialog
}  // namespace ZE
