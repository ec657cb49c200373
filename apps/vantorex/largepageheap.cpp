#include "largepageheap.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "memorylimits.h"

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#define VX_LARGE_PAGE_HEAP 1
#endif

namespace ZE {
namespace Dialog {

#if defined(VX_LARGE_PAGE_HEAP)
namespace {

// The allocator's own pad (mallopt(3)), put back once the room is made.
constexpr int kDefaultTopPad = 128 << 10;

}  // namespace
#endif

bool reserveLargePageHeap(size_t bytes) {
#if defined(VX_LARGE_PAGE_HEAP)
  if (bytes == 0 || bytes > static_cast<size_t>(INT_MAX) / 2) return false;
  if (memoryIsLimited()) return false;
  // Blocks below the size the allocator maps on their own come from the
  // heap: asking for a few grows it now, once its free room is used up.
  constexpr size_t kProbe = 64 << 10;
  constexpr int kMostProbes = 16;
  // A large page covers a whole aligned 2 MiB block, and the heap ends
  // anywhere within one: left there, the first blocks of the room (up to
  // 2 MiB of them) would cost a page fault per 4 KiB. So the heap's end
  // moves on to a short lead-in before the next boundary (the bytes skipped
  // are never touched, the allocator starts its new room past them): growing
  // writes only there, and nothing of the room past the boundary is touched
  // before it is advised (a block touched before would stay in small pages).
  constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
  constexpr uintptr_t kLeadIn = 2 * kProbe;
  char* const end = static_cast<char*>(sbrk(0));
  if (end == reinterpret_cast<char*>(-1)) return false;
  const uintptr_t boundary = (reinterpret_cast<uintptr_t>(end) + kLeadIn + kLargePage - 1) & ~(kLargePage - 1);
  const intptr_t skip = static_cast<intptr_t>(boundary - kLeadIn - reinterpret_cast<uintptr_t>(end));
  if (skip > 0 && sbrk(skip) == reinterpret_cast<void*>(-1)) return false;
  char* const before = static_cast<char*>(sbrk(0));
  // The pad makes the heap grow by `bytes` at once; it is set only for that
  // growth: left set, every thread's allocator area would be made writable
  // with that pad at once, memory that counts whether touched or not.
  if (mallopt(M_TOP_PAD, static_cast<int>(bytes)) != 1) return false;
  void* probes[kMostProbes];
  int taken = 0;
  while (taken < kMostProbes && static_cast<char*>(sbrk(0)) == before) {
    probes[taken] = std::malloc(kProbe);
    if (!probes[taken]) break;
    ++taken;
  }
  const bool grew = static_cast<char*>(sbrk(0)) != before;
  mallopt(M_TOP_PAD, kDefaultTopPad);
  // The room is kept rather than given back: free room at the heap's end
  // is trimmed only past this (the probes freed leave all of it free).
  if (grew) mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * bytes));
  // The room to advise is what is left once the probes are freed.
  for (int i = 0; i < taken; ++i) std::free(probes[i]);
  char* const after = static_cast<char*>(sbrk(0));
  if (!grew) return false;
  if (before == reinterpret_cast<char*>(-1) || after <= before) return false;
  // Large pages are whole aligned 2 MiB blocks inside the new room.
  const uintptr_t from = (reinterpret_cast<uintptr_t>(before) + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t to = reinterpret_cast<uintptr_t>(after) & ~(kLargePage - 1);
  if (to <= from) return false;
  return madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) == 0;
#else
  (void)bytes;
  return false;
#endif
}

}  // namespace Dialog
}  // namespace ZE
