#pragma once
// xu::FileReplacement: a file written whole in place of the one at its path,
// or not at all. Every file the library and its programs write (archives,
// exports, statistical model files, lists kept in the user data folder) goes
// through it, so a full disk or a file-size limit is reported, never taken for
// success; sentence files have a writer of their own with the same promise.
//
// Contract:
// - `open` starts an unnamed file in the target's folder; `write` appends to
//   it and `commit` gives it a name once every byte reached the file system
//   (written unbuffered, synced, the descriptor's close checked): a new
//   target takes its own name at once, an earlier file is replaced by a
//   rename from a short name of its own (so any name the file system takes
//   can be replaced). Until then an earlier file at the path stays as it
//   was, and nothing is named beside it: a process stopped, killed or
//   crashed while it writes leaves no file behind. The two system calls
//   that name the complete file and rename it over an earlier one hold the
//   process's signals back; only SIGKILL between them leaves that file,
//   complete, under its short name.
// - Where the folder's file system takes no unnamed files, the file is named
//   at `open` under that short name (".vx-<10 characters>.tmp"), and a
//   process killed outright (SIGKILL, a crash) before the commit leaves it.
// - A path that is a symbolic link replaces the file it leads to; a
//   replaced file keeps its permissions, a new one gets those the process's
//   umask allows. Only the folder is reached by the whole path, so a target
//   path may be as long as the system takes any path.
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

namespace xu {

class FileReplacement {
public:
  explicit FileReplacement(const QString& path);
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

  QByteArray path_;           // as given, in the file system's encoding
  QByteArray target_;         // the file replaced: `path_` with its links followed
  QByteArray targetName_;     // the last component of `target_`
  QByteArray temporaryName_;  // in the target's folder; empty while there is none
  int folderFd_ = -1;         // the target's folder
  int fd_ = -1;
  bool unnamed_ = false;      // `fd_` is a file with no name yet
  bool existed_ = false;      // the target was there at `open`
  QString error_;
  bool failed_ = false;
};

// Replaces the file at `path` by `bytes`; false, with the reason in `reason`
// when given, when the earlier file (if any) was kept.
bool replaceFile(const QString& path, const QByteArray& bytes, QString* reason = nullptr);
// The same for a path in the file system's encoding and bytes in a string.
bool replaceFile(const std::string& path, const std::string& bytes, std::string* reason = nullptr);

}  // namespace xu
