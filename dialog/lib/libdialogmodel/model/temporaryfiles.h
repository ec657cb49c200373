#pragma once
// TemporaryFiles: the process's table of the temporary files being written
// (the sentence files' "<file>.<n>.part"), so that a program ended by a
// signal can remove them from its handler (`removeAllNow`).
//
// Contract:
// - A writer registers a path (`add`) before it creates the file, and lets
//   go of it (`release`) once the file was renamed or removed: whenever the
//   process ends, a file that exists under a registered name is the
//   writer's.
// - After creating the file, the writer asks `removalBegun`: when a removal
//   has started, the file may have been created after the handler looked,
//   and the writer removes it itself.
// - `removeAllNow` is async-signal-safe: it removes every registered file
//   with unlink(2) and allocates nothing, takes no lock and may interrupt
//   any step of the others, on any thread. Writers that go on afterwards
//   keep writing into the removed files; the handler is expected to end the
//   process.
// - The table is fixed (`kSlots` paths of up to `kPathBytes` bytes): a path
//   that finds no room is not registered (`add` answers -1), and its file
//   is written as before, only not removed on a signal.
#include <QByteArray>
#include <cstddef>

namespace ZE {
namespace Dialog {

class TemporaryFiles {
public:
  static constexpr int kSlots = 64;
  static constexpr size_t kPathBytes = 4096;

  // Registers a path (in the file system's encoding); its slot, or -1.
  static int add(const QByteArray& path);
  // Lets go of a slot `add` gave (-1 is ignored).
  static void release(int slot);
  // Whether `removeAllNow` has started.
  static bool removalBegun();
  // Removes every registered file. Async-signal-safe.
  static void removeAllNow();
};

}  // namespace Dialog
}  // namespace ZE
