// The tool's heap set-up: run in a child process (a death-test fork), since it
// changes the allocator of the process for good.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "largepageheap.h"

// Sanitizers bring allocators of their own, which the set-up leaves alone.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VX_TEST_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VX_TEST_OWN_ALLOCATOR 1
#endif
#endif

#if defined(__linux__) && defined(__GLIBC__) && !defined(VX_TEST_OWN_ALLOCATOR)
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#define VX_TEST_LARGE_PAGE_HEAP 1
#endif

using ZE::Dialog::prepareLargePageHeapAhead;
using ZE::Dialog::reserveLargePageHeap;

namespace {

#if defined(VX_TEST_LARGE_PAGE_HEAP)
// Whether the mapping holding `address` is advised for large pages ("hg" in
// its flags).
bool advisedForLargePages(uintptr_t address) {
  std::ifstream maps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(maps, line)) {
    unsigned long from = 0, to = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2) {  // a mapping's first line
      inside = address >= from && address < to;
      continue;
    }
    if (inside && line.rfind("VmFlags:", 0) == 0) return line.find(" hg") != std::string::npos;
  }
  return false;
}

// The resident kilobytes of the mappings within [from, to) (advising part of
// a mapping splits it).
long residentKilobytes(uintptr_t from, uintptr_t to) {
  std::ifstream maps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  long total = 0;
  while (std::getline(maps, line)) {
    unsigned long start = 0, end = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &start, &end) == 2) {
      inside = start < to && end > from;
      continue;
    }
    long kilobytes = 0;
    if (inside && std::sscanf(line.c_str(), "Rss: %ld kB", &kilobytes) == 1) total += kilobytes;
  }
  return total;
}

// Exit codes of the child: 0 when every part of the contract held.
int checkPreparedHeap() {
  const uintptr_t heapBefore = reinterpret_cast<uintptr_t>(sbrk(0));
  if (!reserveLargePageHeap(size_t{32} << 20)) return 1;
  const uintptr_t heapAfter = reinterpret_cast<uintptr_t>(sbrk(0));
  std::vector<char*> blocks;
  for (int i = 0; i < 512; ++i) {
    blocks.push_back(static_cast<char*>(std::malloc(1000)));
    std::memset(blocks.back(), i & 0xFF, 1000);
  }
  const long before = residentKilobytes(heapBefore, heapAfter);
  prepareLargePageHeapAhead(size_t{12} << 20);
  prepareLargePageHeapAhead(size_t{12} << 20);  // nothing more to do
  // Where the system has the populate advice, the room past the blocks
  // becomes resident without this thread touching it.
  void* probe = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  const bool canPopulate = probe != MAP_FAILED && madvise(probe, 4096, MADV_POPULATE_WRITE) == 0;
  if (canPopulate) {
    long now = before;
    for (int wait = 0; wait < 500 && now < before + 8 * 1024; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      now = residentKilobytes(heapBefore, heapAfter);
    }
    if (now < before + 8 * 1024) return 2;
  }
  // Nothing written changed, and new memory still reads as zero (the
  // allocator counts on that for memory it has just taken from the system).
  for (size_t i = 0; i < blocks.size(); ++i)
    if (blocks[i][0] != static_cast<char>(i & 0xFF) || blocks[i][999] != static_cast<char>(i & 0xFF)) return 3;
  for (int i = 0; i < 64; ++i) {
    const unsigned char* zeroed = static_cast<unsigned char*>(std::calloc(64 << 10, 1));
    for (size_t k = 0; k < (64 << 10); ++k)
      if (zeroed[k] != 0) return 4;
  }
  return 0;
}

int checkReservedHeap() {
  constexpr size_t kReserve = size_t{16} << 20;
  char* const before = static_cast<char*>(sbrk(0));
  if (!reserveLargePageHeap(kReserve)) return 1;
  char* const grown = static_cast<char*>(sbrk(0));
  if (grown <= before) return 2;
  // Small blocks land in the reserved room, and it is advised for large pages.
  std::vector<char*> blocks;
  for (int i = 0; i < 4096; ++i) {
    blocks.push_back(static_cast<char*>(std::malloc(1000)));
    std::memset(blocks.back(), i & 0xFF, 1000);
  }
  // The last block lies past the first 2 MiB boundary of the room wherever
  // the heap happened to start (earlier blocks may sit below it, unadvised).
  const uintptr_t last = reinterpret_cast<uintptr_t>(blocks.back());
  if (last < reinterpret_cast<uintptr_t>(before) || last >= reinterpret_cast<uintptr_t>(grown)) return 3;
  if (!advisedForLargePages(last)) return 4;
  if (static_cast<char*>(sbrk(0)) != grown) return 7;  // 4 MB of the reserve, no growth
  for (size_t i = 0; i < blocks.size(); ++i)
    if (blocks[i][999] != static_cast<char>(i & 0xFF)) return 5;
  for (char* block : blocks) std::free(block);
  // Freed, the room is kept rather than given back: the same allocations
  // again, and a few MiB more, need no growth.
  char* const kept = static_cast<char*>(sbrk(0));
  for (int i = 0; i < 8192; ++i) blocks.push_back(static_cast<char*>(std::malloc(1000)));
  if (static_cast<char*>(sbrk(0)) != kept) return 6;
  return 0;
}
#endif

}  // namespace

TEST(LargePageHeap, ReservesAdvisedRoomThatServesSmallBlocksAndIsKept) {
#if defined(VX_TEST_LARGE_PAGE_HEAP)
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(checkReservedHeap()), ::testing::ExitedWithCode(0), "");
#else
  GTEST_SKIP() << "the heap set-up only acts on Linux with glibc's own allocator";
#endif
}

TEST(LargePageHeap, PreparesTheRoomAheadWithoutChangingIt) {
#if defined(VX_TEST_LARGE_PAGE_HEAP)
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(checkPreparedHeap()), ::testing::ExitedWithCode(0), "");
#else
  GTEST_SKIP() << "the heap set-up only acts on Linux with glibc's own allocator";
#endif
}

TEST(LargePageHeap, NothingToReserveIsRefused) {
  EXPECT_FALSE(reserveLargePageHeap(0));
  EXPECT_FALSE(reserveLargePageHeap(size_t{1} << 40));
  prepareLargePageHeapAhead(size_t{8} << 20);  // no room reserved here: nothing happens
}
