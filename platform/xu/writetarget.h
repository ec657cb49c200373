#pragma once
// xu::WriteTarget: the file a path names for writing, found the way the
// kernel finds it with protected links, FIFOs and files on, whatever this
// machine's settings; and `writeWithoutSigpipe`, a write that reports a
// closed pipe instead of ending the process. The file writers (FileReplacement
// and the sentence files) find and open their targets through it.
//
// Contract:
// - `find` walks the path one name at a time from its first folder ("/" or
//   the working folder), following links by hand, so a path may be as long
//   as any path. It ends on the folder that holds the file to write
//   (`folder`, a descriptor; `folderPath`, the folders walked as text, empty
//   or ending in "/") and the file's name there (`name`), with its status
//   when it `exists`. A target that does not exist is not an error.
// - Links are followed only where the kernel would follow them with
//   `fs.protected_symlinks` = 1. It holds to their owner the link the path's
//   last name is and each link that one's text ends on: in a folder that is
//   sticky and writable by all (as /tmp), such a link is followed only when
//   owned by the process's effective user or by the folder's owner; another
//   is refused (EACCES, the reason naming the link), nothing written. A link
//   on the way to the file (a folder's name, in the path or in a link's
//   text) is followed whoever owns it, as the kernel does. A chain of more
//   than 40 links, as the kernel counts, or a loop, is refused (ELOOP).
// - A FIFO or a plain file at the end of the path in such a folder, owned by
//   neither that user nor the folder's owner, is refused in the same way, as
//   the kernel does with `fs.protected_fifos` and `fs.protected_regular` = 1
//   for an open that may create: a writer that replaces by rename would
//   otherwise put its bytes under the permissions another user chose, and a
//   FIFO planted there would take them. Devices are not looked at (making
//   one takes privilege).
// - `openInPlace`, for a target that exists and is no plain file, opens a
//   device or a FIFO to be written into and refuses a folder (EISDIR) or a
//   socket. It never waits: a FIFO no process reads is refused at once ("No
//   process reads the FIFO"). A FIFO's descriptor stays O_NONBLOCK (see
//   `writeWithoutSigpipe`); a device's writes wait as any. A target gone by
//   then is to be created as any new file (`exists` turns false), and a
//   plain file that took its place is to be replaced as any.
// - Failures keep the system's error number (`error`) and the reason to
//   show (`errorString`).
// - `writeWithoutSigpipe` writes as a blocking write(2) would, but a reader
//   gone (before any byte went through, or after part of them, when it
//   answers the count written and the next call EPIPE, "Broken pipe") is
//   never a signal the host sees. A pipe or FIFO is written in pieces of at
//   most PIPE_BUF bytes, each one write(2) with SIGPIPE held back: such a
//   write puts all its bytes through or none, blocking or not, so a reader
//   that leaves or comes back cannot cut it short, and it raised SIGPIPE
//   exactly when it failed with EPIPE; only then is that signal taken off,
//   before the mask is put back. The descriptor is written as it is, its
//   flags neither read nor changed: every holder of its open file (a
//   duplicate, another thread or process) shares them, and may change them
//   at any moment. A piece waits for room inside its write where the file
//   is blocking, SIGPIPE held back meanwhile, and where it answers EAGAIN in
//   poll, SIGPIPE let through as outside the call; a handled signal that
//   cuts either wait ends the call (EINTR, or the count written so far) and
//   leaves every pending SIGPIPE as it was (one with SA_RESTART lets a
//   write's wait go on).
//   Besides fstat and poll, write(2) is the only call on the descriptor:
//   none that a kernel or a sandbox may refuse (a write that asks not to
//   wait, a change of flags) stands in the way. A socket is written with
//   MSG_NOSIGNAL; nothing else raises SIGPIPE, and is written as it is.
//   One someone else sent, pending for the process or for the thread, stays
//   pending, once. Telling the thread's pending signals from the process's
//   takes /proc; where it cannot be read, a SIGPIPE pending already leaves
//   the write's own pending too. What cannot be told apart: a SIGPIPE sent
//   to the writing thread during the very write that fails with EPIPE (its
//   wait for room included, on a blocking file) merges with the write's
//   own, and is taken off with it.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace xu {

class WriteTarget {
public:
  // The path's bytes, as the file system takes them.
  explicit WriteTarget(const QByteArray& path);
  ~WriteTarget();
  WriteTarget(const WriteTarget&) = delete;
  WriteTarget& operator=(const WriteTarget&) = delete;

  // Finds the target; false, with the reason, when it cannot be written.
  bool find();
  // What `openInPlace` found.
  enum class Opened { InPlace, PlainFile, Gone, Failed };
  // Opens a target that exists and is no plain file; `fd` is the open
  // descriptor for `InPlace`, -1 otherwise.
  Opened openInPlace(int& fd);

  int folder() const { return folderFd_; }
  const QByteArray& folderPath() const { return folderPath_; }
  const QByteArray& name() const { return name_; }
  bool exists() const { return exists_; }
  const struct stat& status() const { return status_; }
  int error() const { return error_; }
  QString errorString() const { return reason_; }
  // Closes the folder.
  void close();

private:
  // Follows the link `link` in the current folder, its status `status`:
  // checks that it may be followed and puts its names on top of `pending`
  // (the names still to walk, the next one last).
  // `last`: the link is the path's last name, or the last name of such a
  // link's text, the only links the kernel holds to their owner.
  bool xFollow(const QByteArray& link, const struct stat& status, bool last, std::vector<QByteArray>& pending);
  // Whether an entry owned by `owner` in the current folder is one the
  // kernel's protections refuse to follow or write.
  bool xProtectedAgainst(uid_t owner) const;
  bool xFail(int error);
  bool xFail(int error, const QString& reason);
  // Makes `folder` (a descriptor) the current folder.
  void xEnter(int folder);

  QByteArray path_;
  QByteArray folderPath_;
  int linksFollowed_ = 0;
  QByteArray name_;
  int folderFd_ = -1;
  bool exists_ = false;
  struct stat status_ {};
  int error_ = 0;
  QString reason_;
};

// Writes `data` to `fd` as a blocking write(2) would, with EPIPE (no
// signal) where the reader of a pipe or socket is gone.
ssize_t writeWithoutSigpipe(int fd, const void* data, size_t size);

}  // namespace xu
