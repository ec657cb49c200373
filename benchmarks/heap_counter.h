#pragma once
// Heap accounting for the peak-memory counters of the benchmarks.
//
// Including this header replaces the global operator new and delete of the
// executable, so include it from exactly one file per benchmark executable.
// `HeapCounter::live()` is the number of heap bytes live now;
// `HeapCounter::startPeak()` starts a measurement and `HeapCounter::peakSince`
// gives the highest number of bytes live since then above a starting level.
//
// By default only operator new is counted. Qt's containers and strings take
// their memory from malloc, so a benchmark whose data lives in them defines
// VX_HEAP_COUNT_MALLOC before including this header: then malloc, calloc,
// realloc, free and the aligned forms are replaced too (glibc only) and every
// heap byte is counted once, whoever asked for it. Counting every malloc
// slows allocation-heavy code down, so such a benchmark may switch counting
// off (`setCounting(false)`) while it times and on again for its peak run.
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace HeapCounter {

inline std::atomic<long long> liveBytes{0};
inline std::atomic<long long> peakBytes{0};
inline std::atomic<bool> counting{true};

// Off: allocations and frees go unnoted until counting is switched on again
// (memory freed later is then taken from the count, so measure peaks from a
// fresh `startPeak` and on memory allocated while counting).
inline void setCounting(bool on) { counting = on; }

inline void noteAlloc(void* p) {
  if (!p || !counting.load(std::memory_order_relaxed)) return;
  const long long now = liveBytes += static_cast<long long>(malloc_usable_size(p));
  long long peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
}

inline void noteFree(void* p) {
  if (p && counting.load(std::memory_order_relaxed)) liveBytes -= static_cast<long long>(malloc_usable_size(p));
}

inline long long live() { return liveBytes.load(); }

// Starts a peak measurement at the current level and returns that level.
inline long long startPeak() {
  const long long now = liveBytes.load();
  peakBytes = now;
  return now;
}

// The peak since `startPeak`, above the level it returned.
inline long long peakSince(long long start) { return peakBytes.load() - start; }

}  // namespace HeapCounter

#ifdef VX_HEAP_COUNT_MALLOC

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size) {
  void* p = __libc_malloc(size);
  HeapCounter::noteAlloc(p);
  return p;
}
void* calloc(std::size_t count, std::size_t size) {
  void* p = __libc_calloc(count, size);
  HeapCounter::noteAlloc(p);
  return p;
}
void* realloc(void* old, std::size_t size) {
  if (!HeapCounter::counting.load(std::memory_order_relaxed)) return __libc_realloc(old, size);
  const long long before = old ? static_cast<long long>(malloc_usable_size(old)) : 0;
  void* p = __libc_realloc(old, size);
  if (p || size == 0) {
    HeapCounter::liveBytes -= before;
    HeapCounter::noteAlloc(p);
  }
  return p;
}
void free(void* p) {
  HeapCounter::noteFree(p);
  __libc_free(p);
}
void* memalign(std::size_t alignment, std::size_t size) {
  void* p = __libc_memalign(alignment, size);
  HeapCounter::noteAlloc(p);
  return p;
}
void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  void* p = memalign(alignment, size);
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}
}

// malloc counts already: new and delete only forward to it.
void* operator new(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void operator delete(void* p) noexcept { std::free(p); }

#else

void* operator new(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  HeapCounter::noteAlloc(p);
  return p;
}

void operator delete(void* p) noexcept {
  HeapCounter::noteFree(p);
  std::free(p);
}

#endif

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
