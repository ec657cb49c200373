// The tool's heap set-up: run in a child process (a death-test fork), since it
// changes the allocator of the process for good.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "largepageheap.h"

// Sanitizers bring allocators of their own, which the set-up leaves alone.
#include "sanitizers.h"

#if defined(__linux__) && defined(__GLIBC__) && !defined(VX_TEST_SANITIZED)
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#define VX_TEST_LARGE_PAGE_HEAP 1
#endif

using ZE::Dialog::reserveLargePageHeap;

namespace {

#if defined(VX_TEST_LARGE_PAGE_HEAP)
// The mappings advised for large pages ("hg" in their flags), as
// [from, to) ranges.
std::vector<std::pair<uintptr_t, uintptr_t>> advisedMappings() {
  std::vector<std::pair<uintptr_t, uintptr_t>> advised;
  std::ifstream maps("/proc/self/smaps");
  std::string line;
  unsigned long from = 0, to = 0;
  while (std::getline(maps, line)) {
    unsigned long start = 0, end = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &start, &end) == 2) {  // a mapping's first line
      from = start;
      to = end;
      continue;
    }
    if (line.rfind("VmFlags:", 0) == 0 && line.find(" hg") != std::string::npos) advised.emplace_back(from, to);
  }
  return advised;
}

bool inside(const std::vector<std::pair<uintptr_t, uintptr_t>>& ranges, uintptr_t address) {
  for (const auto& range : ranges)
    if (address >= range.first && address < range.second) return true;
  return false;
}

// The process's data (VmData) in kilobytes; -1 when unknown.
long dataKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmData:", 0) == 0) return std::strtol(line.c_str() + 7, nullptr, 10);
  return -1;
}

// Exit codes of the child: 0 when every part of the contract held.
int checkReservedHeap() {
  constexpr size_t kReserve = size_t{16} << 20;
  constexpr size_t kPage = 4096;
  char* const before = static_cast<char*>(sbrk(0));
  if (!reserveLargePageHeap(kReserve)) return 1;
  char* const grown = static_cast<char*>(sbrk(0));
  if (grown <= before) return 2;
  const auto advised = advisedMappings();
  // Nothing of the advised room is touched yet: a 2 MiB block touched before
  // its advice would stay in small pages for good.
  for (const auto& range : advised) {
    if (range.first < reinterpret_cast<uintptr_t>(before)) continue;
    std::vector<unsigned char> resident((range.second - range.first) / kPage);
    if (mincore(reinterpret_cast<void*>(range.first), range.second - range.first, resident.data()) != 0) return 8;
    for (const unsigned char page : resident)
      if (page & 1) return 9;
  }
  // Small blocks land in the reserved room, and (but for a short lead-in,
  // wherever the heap happened to end) in its advised part.
  std::vector<char*> blocks;
  size_t unadvised = 0;
  for (int i = 0; i < 4096; ++i) {
    blocks.push_back(static_cast<char*>(std::malloc(1000)));
    std::memset(blocks.back(), i & 0xFF, 1000);
    const uintptr_t address = reinterpret_cast<uintptr_t>(blocks.back());
    if (address >= reinterpret_cast<uintptr_t>(grown)) return 3;
    if (address >= reinterpret_cast<uintptr_t>(before) && !inside(advised, address)) unadvised += 1000;
  }
  if (unadvised > (size_t{256} << 10)) return 4;
  if (!inside(advised, reinterpret_cast<uintptr_t>(blocks.back()))) return 4;
  if (static_cast<char*>(sbrk(0)) != grown) return 7;  // 4 MB of the reserve, no growth
  for (size_t i = 0; i < blocks.size(); ++i)
    if (blocks[i][999] != static_cast<char>(i & 0xFF)) return 5;
  for (char* block : blocks) std::free(block);
  // Freed, the room is kept rather than given back: the same allocations
  // again, and a few MiB more, need no growth.
  char* const kept = static_cast<char*>(sbrk(0));
  for (int i = 0; i < 8192; ++i) blocks.push_back(static_cast<char*>(std::malloc(1000)));
  if (static_cast<char*>(sbrk(0)) != kept) return 6;
  // Only the heap took the room: a thread's allocator area commits what it
  // uses, not another reserve (its stack and a small area).
  const long data = dataKilobytes();
  std::thread([] { std::free(std::malloc(1000)); }).join();
  if (data < 0 || dataKilobytes() - data > 16 * 1024) return 10;
  return 0;
}

// Exit codes of the child: 0 when nothing was reserved under a data limit.
int checkNothingReservedUnderALimit() {
  const rlimit limit{size_t{1} << 40, size_t{1} << 40};
  if (setrlimit(RLIMIT_DATA, &limit) != 0) return 1;
  char* const before = static_cast<char*>(sbrk(0));
  if (reserveLargePageHeap(size_t{16} << 20)) return 2;
  if (static_cast<char*>(sbrk(0)) != before) return 3;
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

TEST(LargePageHeap, NothingIsReservedWhereUntouchedRoomCounts) {
#if defined(VX_TEST_LARGE_PAGE_HEAP)
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(checkNothingReservedUnderALimit()), ::testing::ExitedWithCode(0), "");
#else
  GTEST_SKIP() << "the heap set-up only acts on Linux with glibc's own allocator";
#endif
}

TEST(LargePageHeap, NothingToReserveIsRefused) {
  EXPECT_FALSE(reserveLargePageHeap(0));
  EXPECT_FALSE(reserveLargePageHeap(size_t{1} << 40));
}
