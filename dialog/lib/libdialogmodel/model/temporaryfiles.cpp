#include "model/temporaryfiles.h"

#include <atomic>
#include <cstring>

#include <unistd.h>

namespace ZE {
namespace Dialog {

namespace {

// A slot passes free -> filling (its writer copies the path) -> ready; the
// writer takes it back from ready to free, and a removal from ready to
// removing, for good. Each step is one atomic exchange, so a removal reads
// only paths fully written and never one a writer is changing.
enum SlotState : int { kFree, kFilling, kReady, kRemoving };

struct Slot {
  std::atomic<int> state{kFree};
  char path[TemporaryFiles::kPathBytes];
};

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only use lock-free atomics");

// Zero-initialised storage: no constructor runs, and untouched slots cost
// no memory.
Slot slots[TemporaryFiles::kSlots];
std::atomic<bool> removing{false};

}  // namespace

int TemporaryFiles::add(const QByteArray& path) {
  const size_t size = static_cast<size_t>(path.size());
  if (size >= kPathBytes) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(slots[i].path, path.constData(), size);
    slots[i].path[size] = '\0';
    slots[i].state.store(kReady);
    return i;
  }
  return -1;
}

void TemporaryFiles::release(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  // A slot a removal took stays with it: the process is ending.
  int expected = kReady;
  slots[slot].state.compare_exchange_strong(expected, kFree);
}

bool TemporaryFiles::removalBegun() { return removing.load(); }

void TemporaryFiles::removeAllNow() {
  // Set before the table is read: a writer that registers later finds it
  // set once its file exists (see the header).
  removing.store(true);
  for (Slot& slot : slots) {
    int expected = kReady;
    if (slot.state.compare_exchange_strong(expected, kRemoving)) ::unlink(slot.path);
  }
}

}  // namespace Dialog
}  // namespace ZE
