#pragma once
// firstHashSlot: where an open-addressing table of `mask + 1` slots (a power
// of two) starts looking for a 32-bit FNV-1a hash.
//
// FNV-1a's last multiplication carries nothing down, so the hash's low bits
// alone cluster for names that differ in their last letters only: every bit
// is mixed into them first (the finaliser of MurmurHash3).
#include <cstddef>
#include <cstdint>

namespace ZE {
namespace Dialog {

inline size_t firstHashSlot(uint32_t hash, size_t mask) {
  hash ^= hash >> 16;
  hash *= 0x85ebca6bu;
  hash ^= hash >> 13;
  hash *= 0xc2b2ae35u;
  hash ^= hash >> 16;
  return hash & mask;
}

}  // namespace Dialog
}  // namespace ZE
