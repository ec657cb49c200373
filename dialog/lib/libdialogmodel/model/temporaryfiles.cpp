#include "model/temporaryfiles.h"

#include <atomic>
#include <cstring>
#include <ctime>

#include <pthread.h>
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
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler may only use lock-free atomics");

// Zero-initialised storage: no constructor runs, and untouched slots cost
// no memory.
Slot slots[TemporaryFiles::kSlots];
std::atomic<bool> removing{false};
// Changes under way. A change counts itself, then looks at `removing`; a
// removal sets `removing`, then waits for the count to fall to zero (both
// sequentially consistent): either the change sees the removal and is
// refused, or the removal sees the change and waits for it.
std::atomic<int> changing{0};
sigset_t removalSignals;
bool holdsSignals = false;

}  // namespace

TemporaryFiles::Change::Change() {
  held = holdsSignals && ::pthread_sigmask(SIG_BLOCK, &removalSignals, &previousMask) == 0;
  changing.fetch_add(1);
  isAllowed = !removing.load();
}

TemporaryFiles::Change::~Change() {
  changing.fetch_sub(1);
  if (held) ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
}

void TemporaryFiles::setRemovalSignals(const sigset_t& signalSet) {
  removalSignals = signalSet;
  holdsSignals = true;
}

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

void TemporaryFiles::removeAllNow() {
  removing.store(true);
  // A change holds no lock and allocates nothing: those under way on other
  // threads end within a few system calls (none runs on this one: its
  // signal is held there).
  while (changing.load() != 0) {
    const timespec pause{0, 20 * 1000};
    ::nanosleep(&pause, nullptr);
  }
  for (Slot& slot : slots) {
    int expected = kReady;
    if (slot.state.compare_exchange_strong(expected, kRemoving)) ::unlink(slot.path);
  }
}

}  // namespace Dialog
}  // namespace ZE
