#include "largepageheap.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#define VX_LARGE_PAGE_HEAP 1
#endif

namespace ZE {
namespace Dialog {

#if defined(VX_LARGE_PAGE_HEAP)
namespace {

constexpr uintptr_t kLargePage = uintptr_t{2} << 20;

// The reserved room and what of it the helper thread has faulted in. Made
// once and never freed: the helper may still be running while the process
// exits and destroys its statics.
struct Prefault {
  uintptr_t to = 0;  // the end of the advised room (whole large pages)
  std::mutex mutex;
  std::condition_variable wanted;
  uintptr_t target = 0;  // fault in up to here (guarded by mutex)
  uintptr_t done = 0;    // faulted in up to here (helper only)
  bool started = false;  // guarded by mutex
  bool failed = false;   // the system refused the advice (guarded by mutex)

  void run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      wanted.wait(lock, [this] { return target > done; });
      const uintptr_t until = target;
      lock.unlock();
      // A large page at a time, so that a page the allocating thread is
      // about to touch is not held up behind a long request.
      bool refused = false;
      for (; done < until && !refused; done += kLargePage)
        refused = madvise(reinterpret_cast<void*>(done), kLargePage, MADV_POPULATE_WRITE) != 0;
      lock.lock();
      if (refused) {
        failed = true;
        return;
      }
    }
  }
};

Prefault* prefault = nullptr;

}  // namespace
#endif

bool reserveLargePageHeap(size_t bytes) {
#if defined(VX_LARGE_PAGE_HEAP)
  if (bytes == 0 || bytes > static_cast<size_t>(INT_MAX)) return false;
  // The heap grows by the pad at a time and keeps that much free room at its
  // end (it is trimmed only past it).
  if (mallopt(M_TOP_PAD, static_cast<int>(bytes)) != 1) return false;
  // Blocks below the size the allocator maps on their own come from the
  // heap: asking for a few grows it now, once its free room is used up.
  constexpr size_t kProbe = 64 << 10;
  constexpr int kMostProbes = 16;
  char* const before = static_cast<char*>(sbrk(0));
  void* probes[kMostProbes];
  int taken = 0;
  while (taken < kMostProbes && static_cast<char*>(sbrk(0)) == before) {
    probes[taken] = std::malloc(kProbe);
    if (!probes[taken]) break;
    ++taken;
  }
  const bool grew = static_cast<char*>(sbrk(0)) != before;
  // Freeing the probes may trim the heap's end back to the pad: the room
  // to advise is what is left after that.
  for (int i = 0; i < taken; ++i) std::free(probes[i]);
  char* const after = static_cast<char*>(sbrk(0));
  if (!grew) return false;
  if (before == reinterpret_cast<char*>(-1) || after <= before) return false;
  // Large pages are whole aligned 2 MiB blocks inside the new room.
  const uintptr_t from = (reinterpret_cast<uintptr_t>(before) + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t to = reinterpret_cast<uintptr_t>(after) & ~(kLargePage - 1);
  if (to <= from) return false;
  if (madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) != 0) return false;
  if (!prefault) {
    prefault = new Prefault;
    prefault->done = prefault->target = from;
    prefault->to = to;
  }
  return true;
#else
  (void)bytes;
  return false;
#endif
}

void prepareLargePageHeapAhead(size_t ahead) {
#if defined(VX_LARGE_PAGE_HEAP)
  if (!prefault) return;
  // The heap's end of use: its end less its free room there (the block the
  // allocator keeps at the end, its "keep cost").
  const uintptr_t used = reinterpret_cast<uintptr_t>(sbrk(0)) - mallinfo2().keepcost;
  const uintptr_t until = std::min(prefault->to, (used + ahead + kLargePage - 1) & ~(kLargePage - 1));
  std::lock_guard<std::mutex> lock(prefault->mutex);
  if (prefault->failed || until <= prefault->target) return;
  prefault->target = until;
  if (!prefault->started) {
    prefault->started = true;
    std::thread([] { prefault->run(); }).detach();
  }
  prefault->wanted.notify_one();
#else
  (void)ahead;
#endif
}

}  // namespace Dialog
}  // namespace ZE
