#pragma once
// An operator new that fails on request, as when memory runs out.
//
// Including this header replaces the global operator new and delete of the
// executable, so include it from exactly one file per test executable; other
// files of that executable define VX_FAILING_NEW_CONTROLS_ONLY before they
// include it, to reach the controls below without a second definition.
// `failing_new::failAt(n)` makes the allocation through `new` numbered n from
// then on (0 the next, on whichever thread) throw std::bad_alloc;
// `failing_new::countOnly()` counts them from then on and fails none, and
// `failing_new::counted()` tells how many came so far;
// `failing_new::stop()` ends either and tells whether allocation n came. Qt's
// containers and strings take their memory from malloc and never fail here.
// Allocations pass to malloc, so the sanitizers' allocators still see them.
#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

namespace failing_new {

inline std::atomic<long> target{-1};  // -1: none fails
inline std::atomic<long> count{0};

inline void failAt(long n) {
  count.store(0);
  target.store(n);
}

inline void countOnly() { failAt(std::numeric_limits<long>::max()); }

inline long counted() { return count.load(); }

// Whether the allocation asked for came (and failed).
inline bool stop() {
  const long was = target.exchange(-1);
  return was >= 0 && count.load() > was;
}

}  // namespace failing_new

#if !defined(VX_FAILING_NEW_CONTROLS_ONLY)

void* operator new(std::size_t size) {
  const long target = failing_new::target.load(std::memory_order_relaxed);
  if (target >= 0 && failing_new::count.fetch_add(1) == target) throw std::bad_alloc();
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// Every form frees with free: a sanitizer's allocator would otherwise see one
// form's block freed by another.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

#endif
