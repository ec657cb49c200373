#pragma once
// TemporaryFiles: the process's table of the temporary files being written
// (the sentence files' "<file>.<n>.part"), so that a program ended by a
// signal can remove them from its handler (`removeAllNow`) and leave none.
//
// Contract:
// - A writer creates a temporary file and registers its path (`add`), and
//   later renames or removes it and lets go of the path (`release`), each
//   inside a `Change`: once a removal has run, no temporary file created
//   that way exists any more (one renamed before it is at its target).
// - A `Change` made once a removal has begun is refused (`allowed` is
//   false): the writer creates and renames nothing more; its file, if it
//   has one, is the removal's.
// - `removeAllNow` is async-signal-safe: it waits for the changes under way
//   on other threads (each a few system calls: the writers hold no lock and
//   allocate nothing in one), then removes every registered file with
//   unlink(2); it allocates nothing and takes no lock. It is called from the
//   handlers of the signals named to `setRemovalSignals`, which a thread
//   holds (blocks) during its changes, so a removal never waits for a
//   change of its own thread. Writers that go on afterwards keep writing
//   into the removed files; the handler is expected to end the process.
// - The table is fixed (`kSlots` paths of up to `kPathBytes` bytes): a path
//   that finds no room is not registered (`add` answers -1), and its file
//   is written as before, only not removed on a signal.
#include <QByteArray>
#include <csignal>
#include <cstddef>

namespace ZE {
namespace Dialog {

class TemporaryFiles {
public:
  static constexpr int kSlots = 64;
  static constexpr size_t kPathBytes = 4096;

  // A creation and registration, or a renaming or removal and release, of
  // a temporary file by this thread. Holds the removal signals meanwhile.
  class Change {
  public:
    Change();
    ~Change();
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;
    // False once a removal has begun: nothing is to be created or renamed.
    bool allowed() const { return isAllowed; }

  private:
    sigset_t previousMask;
    bool held = false;
    bool isAllowed = false;
  };

  // The signals whose handlers call `removeAllNow`; set before any thread
  // writes a temporary file (a program sets it at its start).
  static void setRemovalSignals(const sigset_t& signalSet);
  // Registers a path (in the file system's encoding); its slot, or -1.
  static int add(const QByteArray& path);
  // Lets go of a slot `add` gave (-1 is ignored).
  static void release(int slot);
  // Removes every registered file. Async-signal-safe.
  static void removeAllNow();
};

}  // namespace Dialog
}  // namespace ZE
