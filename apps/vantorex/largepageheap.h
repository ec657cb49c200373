#pragma once
// reserveLargePageHeap: grows the process heap by `bytes` at once and asks
// the system to back that room with large (2 MiB) pages where it offers them
// on request.
//
// Why: the tool's model grows to tens of MiB of small pieces that live until
// the process ends. Touched 4 KiB page by page, that memory costs one page
// fault per page, which on some machines (virtual ones that map guest memory
// page by page) took a fifth of a run; in large pages it costs one fault per
// 2 MiB.
//
// Contract:
// - Call it once, early, before the allocations it should serve. Only the
//   allocator's own heap is concerned (Linux with glibc); elsewhere, or when
//   the heap cannot grow, it does nothing and answers false.
// - Room the process never touches costs no memory, but it still counts
//   against a limit on the process's data or address space and against the
//   system's commit limit: under such a limit (`memoryIsLimited`) nothing
//   is reserved and it answers false, so the process commits only what it
//   uses.
// - The room is advised from a large-page boundary on, and nothing of it is
//   touched before: the heap's end first skips ahead to 128 KiB short of the
//   next boundary (up to 2 MiB of address space, never touched), so that
//   only those 128 KiB of first blocks lie in small pages.
// - Only the heap grows by `bytes` at once (the threads' allocator areas
//   grow as they need), and it keeps that much free room at its end instead
//   of giving it back.
// - Answers whether room in large pages was asked for (the system may still
//   decline: then the memory is ordinary memory and everything works as before).
#include <cstddef>

namespace ZE {
namespace Dialog {

bool reserveLargePageHeap(size_t bytes);

}  // namespace Dialog
}  // namespace ZE
