#pragma once
// xu::FileReplacement: a file written whole in place of the one at its path,
// or not at all (a device or a FIFO there is written into instead). Every
// file the library and its programs write (archives, exports, statistical
// model files, lists kept in the user data folder) goes through it, so a full
// disk or a file-size limit is reported, never taken for success; sentence
// files have a writer of their own with the same promise for plain files.
//
// Contract:
// - `open` starts an unnamed file in the target's folder; `write` appends to
//   it and `commit` gives it a name once every byte reached the file system
//   (written unbuffered, synced, the descriptor's close checked): a new
//   target takes its own name at once, an earlier file is replaced by a
//   rename from a short name of its own, ".vx-<10 characters>.tmp" (so any
//   name the file system takes can be replaced). Until then an earlier file
//   at the path stays as it was, and nothing is named beside it.
// - What a process that ends meanwhile leaves beside the target:
//   - while it writes, nothing, however it ends (a signal, SIGKILL, a crash);
//   - between the naming and the rename over an earlier file (two system
//     calls, during which the writing thread holds its signals back), the
//     complete new file under its short name, when the process ends there:
//     by SIGKILL; or, in a process of several threads, by a signal another
//     thread takes (SIGINT, SIGTERM and the like at their default action)
//     or a crash of another thread. No system call puts an unnamed file over
//     an existing name, so this moment cannot be closed.
//   - where the unnamed file cannot be had or named (a file system without
//     unnamed files, as FUSE ones; no /proc and a kernel that lets only the
//     privileged name a descriptor, as before Linux 6.10), the file is named
//     under its short name at `open`: a process that ends by any means before
//     the commit (a signal at its default action, SIGKILL, a crash) leaves it,
//     cut or complete.
// - The target is found by `WriteTarget` (see there): links are followed
//   by hand, only where the kernel's protection of links in sticky folders
//   all may write would follow them, at most 40 of them; another user's
//   FIFO or file in such a folder is refused too. A path that is a link (or
//   a chain of them) writes the file it leads to, and the link stays. A
//   replaced file keeps its permissions, a new one gets those the process's
//   umask allows. The path may be as long as the system takes any path.
// - A target that is a character or block device or a FIFO is not replaced:
//   the bytes are written into it as they come (no temporary file, no
//   rename), a block device is synced, and a failed write or close is
//   reported as for a file. The open never waits: a FIFO no process reads
//   is refused ("No process reads the FIFO"). The writes wait for room as
//   any writer's into a pipe do, and a reader gone fails the write ("Broken
//   pipe") instead of raising a signal that ends the process. A FIFO or
//   device gone by `open` is created as any new file. A socket is refused
//   ("Is a socket, which cannot be written").
// - A path given as a `std::string` is the name's bytes as they are, in no
//   encoding; a `QString` one is encoded as `QFile::encodeName` does.
// - The first failure (opening, a write cut short, the sync, the close, the
//   naming) is kept: later writes do nothing, `commit` answers false,
//   `errorString` names the system's reason, and the temporary file is gone
//   by then (at the latest when the object goes). Nothing creates folders.
// - A write past the process's file-size limit fails as a write error only
//   where the program ignores SIGXFSZ (the tool does).
// - `replaceFile` does all three steps for bytes held whole.
#include <QByteArray>
#include <QString>
#include <string>
#include <sys/stat.h>

#include "xu/writetarget.h"

namespace xu {

class FileReplacement {
public:
  explicit FileReplacement(const QString& path);
  // The path's bytes, as the file system takes them.
  explicit FileReplacement(const std::string& path);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  bool open();
  bool write(const char* data, qint64 size);
  bool commit();
  bool failed() const { return failed_; }
  // Why the replacement failed; empty while all is well.
  QString errorString() const { return error_; }

private:
  // How an unnamed file is given a name at the commit.
  enum class Naming { None, ThroughProc, ByDescriptor };

  bool xFail(const QString& reason);
  // Fails with the system's reason for `error` (an errno value).
  bool xFailWith(int error);
  // Names the complete unnamed file (open as `fd`) at the target, or at a
  // short name of its own renamed over an earlier target; 0 or an errno value.
  int xNameUnnamed(int fd);
  // Renames the complete file at `temporaryName_` over the target; 0 or an
  // errno value, the temporary name removed either way.
  int xRenameOverTarget();
  // Closes and removes the temporary file, if any.
  void xDiscard();
  // Gives the unnamed file `fd` the name `name` in `folderFd` in the way
  // given; 0 or an errno value.
  static int xLinkUnnamed(int fd, Naming way, int folderFd, const char* name);
  // The way the unnamed file `fd` can be named in `folderFd`, if any.
  static Naming xNamingOf(int fd, int folderFd);

  WriteTarget target_;        // the file written and its folder, its links followed
  QByteArray temporaryName_;  // in the target's folder; empty while there is none
  int fd_ = -1;
  Naming naming_ = Naming::None;  // how `fd_`, a file with no name yet, is named
  bool inPlace_ = false;      // `fd_` is the target itself (a device, a FIFO)
  QString error_;
  bool failed_ = false;
};

// Replaces the file at `path` by `bytes`; false, with the reason in `reason`
// when given, when the earlier file (if any) was kept.
bool replaceFile(const QString& path, const QByteArray& bytes, QString* reason = nullptr);
// The same for a path in the file system's encoding and bytes in a string.
bool replaceFile(const std::string& path, const std::string& bytes, std::string* reason = nullptr);

}  // namespace xu
