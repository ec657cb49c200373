#pragma once
// Heap accounting for the peak-memory counters of the benchmarks.
//
// Including this header replaces the global operator new and delete of the
// executable, so include it from exactly one file per benchmark executable.
// `HeapCounter::live()` is the number of heap bytes live now;
// `HeapCounter::startPeak()` starts a measurement and `HeapCounter::peakSince`
// gives the highest number of bytes live since then above a starting level.
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace HeapCounter {

inline std::atomic<long long> liveBytes{0};
inline std::atomic<long long> peakBytes{0};

inline void noteAlloc(void* p) {
  if (!p) return;
  const long long now = liveBytes += static_cast<long long>(malloc_usable_size(p));
  long long peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
}

inline void noteFree(void* p) {
  if (p) liveBytes -= static_cast<long long>(malloc_usable_size(p));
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

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
