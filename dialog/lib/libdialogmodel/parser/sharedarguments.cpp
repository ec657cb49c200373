#include "parser/sharedarguments.h"

#include <cstring>

namespace ZE {
namespace Dialog {

namespace {

// Small: most topics are small, and the table grows as it fills; setting up
// and freeing empty slots would cost a tiny topic more than its parse.
constexpr std::size_t kInitialSlots = 16;

// Eight bytes at a time, then the tail: words are short, most fit one step.
unsigned hashBytes(const char* data, int length) {
  quint64 hash = 0x9E3779B97F4A7C15ull ^ static_cast<quint64>(length);
  for (; length >= 8; data += 8, length -= 8) {
    quint64 word;
    std::memcpy(&word, data, sizeof word);
    hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
    hash ^= hash >> 29;
  }
  if (length > 0) {
    // The tail in at most two loads that stay inside the text (they may
    // overlap: the length is already in the hash).
    quint64 word = 0;
    if (length >= 4) {
      quint32 head, last;
      std::memcpy(&head, data, sizeof head);
      std::memcpy(&last, data + length - 4, sizeof last);
      word = (static_cast<quint64>(last) << 32) | head;
    } else {
      word = static_cast<unsigned char>(data[0]) | static_cast<quint64>(static_cast<unsigned char>(data[length / 2])) << 8 |
             static_cast<quint64>(static_cast<unsigned char>(data[length - 1])) << 16;
    }
    hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
    hash ^= hash >> 29;
  }
  hash *= 0x94D049BB133111EBull;
  return static_cast<unsigned>(hash ^ (hash >> 32));
}

// Equal bytes; a word of four to sixteen bytes is compared with two loads
// from each side (they may overlap), without a library call.
inline bool sameBytes(const char* a, const char* b, int length) {
  if (length >= 8 && length <= 16) {
    quint64 a1, a2, b1, b2;
    std::memcpy(&a1, a, 8);
    std::memcpy(&b1, b, 8);
    std::memcpy(&a2, a + length - 8, 8);
    std::memcpy(&b2, b + length - 8, 8);
    return ((a1 ^ b1) | (a2 ^ b2)) == 0;
  }
  if (length >= 4 && length < 8) {
    quint32 a1, a2, b1, b2;
    std::memcpy(&a1, a, 4);
    std::memcpy(&b1, b, 4);
    std::memcpy(&a2, a + length - 4, 4);
    std::memcpy(&b2, b + length - 4, 4);
    return ((a1 ^ b1) | (a2 ^ b2)) == 0;
  }
  return std::memcmp(a, b, length) == 0;
}

}  // namespace

SharedArguments::SharedArguments() = default;

const QStringList& SharedArguments::get(const char* data, int length) {
  if (length <= 0) return empty();
  if (table.empty()) table.resize(kInitialSlots);
  const unsigned hash = hashBytes(data, length);
  const std::size_t mask = table.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = table[i];
    if (!slot.data) {
      if (2 * (used + 1) > static_cast<int>(table.size())) {
        xGrow();
        return get(data, length);
      }
      slot.data = data;
      slot.length = length;
      slot.hash = hash;
      slot.list = QStringList(QString::fromUtf8(data, length));
      ++used;
      return slot.list;
    }
    if (slot.hash == hash && slot.length == length && sameBytes(slot.data, data, length))
      return slot.list;
  }
}

void SharedArguments::clear() {
  std::vector<Slot>().swap(table);
  used = 0;
}

void SharedArguments::xGrow() {
  std::vector<Slot> old(table.size() * 2);
  old.swap(table);
  const std::size_t mask = table.size() - 1;
  for (Slot& slot : old) {
    if (!slot.data) continue;
    std::size_t i = slot.hash & mask;
    while (table[i].data) i = (i + 1) & mask;
    table[i] = std::move(slot);
  }
}

}  // namespace Dialog
}  // namespace ZE
