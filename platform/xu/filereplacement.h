#pragma once
// xu::FileReplacement: a file written whole in place of the one at its path,
// or not at all. Every file the library and its programs write (archives,
// exports, statistical model files, lists kept in the user data folder) goes
// through it, so a full disk or a file-size limit is reported, never taken for
// success; sentence files have a writer of their own with the same promise.
//
// Contract:
// - `open` starts a temporary file beside the target, under a short name of
//   its own (so any name the file system takes can be replaced); `write`
//   appends to it and `commit` puts it in the target's place once every
//   byte reached the file system (written unbuffered, then synced). Until
//   then an earlier file at the path stays as it was. A path that is a
//   symbolic link replaces the file it leads to; a replaced file keeps its
//   permissions, a new one gets those the process's umask allows.
// - The first failure (opening, a write cut short, the sync, the rename) is
//   kept: later writes do nothing, `commit` answers false, `errorString`
//   names the system's reason, and the temporary file is removed by then
//   (at the latest when the object goes). Nothing creates folders.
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
  // Closes and removes the temporary file, if any.
  void xDiscard();

  QByteArray path_;       // as given, in the file system's encoding
  QByteArray target_;     // the file replaced: `path_` with its links followed
  QByteArray temporary_;  // empty until `open` made it
  int fd_ = -1;
  QString error_;
  bool failed_ = false;
};

// Replaces the file at `path` by `bytes`; false, with the reason in `reason`
// when given, when the earlier file (if any) was kept.
bool replaceFile(const QString& path, const QByteArray& bytes, QString* reason = nullptr);
// The same for a path in the file system's encoding and bytes in a string.
bool replaceFile(const std::string& path, const std::string& bytes, std::string* reason = nullptr);

}  // namespace xu
