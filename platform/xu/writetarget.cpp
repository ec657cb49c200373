#include "xu/writetarget.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace xu {

namespace {

// The kernel's limit on the links followed in one path.
const int kMaxLinks = 40;

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// What the link `name` in `folderFd` holds; empty, with errno set, when it
// cannot be read.
QByteArray readLinkAt(int folderFd, const QByteArray& name, off_t sizeHint) {
  QByteArray target(sizeHint > 0 ? static_cast<int>(sizeHint) + 1 : 4096, '\0');
  ssize_t length = 0;
  while ((length = ::readlinkat(folderFd, name.constData(), target.data(), static_cast<size_t>(target.size()))) ==
         static_cast<ssize_t>(target.size()))
    target.resize(target.size() * 2);
  if (length < 0) return QByteArray();
  if (length == 0) {
    errno = ENOENT;
    return QByteArray();
  }
  target.truncate(static_cast<int>(length));
  return target;
}

// Puts the names of `path` on top of `pending`, its first name last. A path
// that ends with a slash names a folder: it ends with ".", which is one.
void pushNames(const QByteArray& path, std::vector<QByteArray>& pending) {
  if (path.endsWith('/')) pending.push_back(QByteArrayLiteral("."));
  const QList<QByteArray> names = path.split('/');
  for (int i = names.size() - 1; i >= 0; --i)
    if (!names.at(i).isEmpty()) pending.push_back(names.at(i));
}

// Why the entry `name`, of the kind `mode` says, is neither followed nor
// written.
QString protectedReason(mode_t mode, const QByteArray& name) {
  const char* const kind = S_ISLNK(mode) ? "link" : S_ISFIFO(mode) ? "FIFO" : "file";
  return systemReason(EACCES) + QStringLiteral(": the ") + QLatin1String(kind) + QStringLiteral(" \"") +
         QFile::decodeName(name) + QStringLiteral("\" belongs to another user in a sticky folder all may write");
}

// Whether SIGPIPE is pending for the calling thread itself.
enum class Pending { No, Yes, Unknown };

// sigpending(2) shows the thread's pending signals merged with the
// process's; /proc shows the thread's own apart, and is read only when
// SIGPIPE is pending at all. Unknown where /proc cannot be read.
Pending pipeSignalPendingForThisThread() {
  sigset_t pending;
  ::sigemptyset(&pending);
  if (::sigpending(&pending) != 0) return Pending::Unknown;
  if (::sigismember(&pending, SIGPIPE) != 1) return Pending::No;
  const int status = ::open("/proc/thread-self/status", O_RDONLY | O_CLOEXEC);
  if (status < 0) return Pending::Unknown;
  char text[8192];
  size_t size = 0;
  for (ssize_t got; size < sizeof text - 1 && (got = ::read(status, text + size, sizeof text - 1 - size)) != 0;) {
    if (got > 0) size += static_cast<size_t>(got);
    else if (errno != EINTR) break;
  }
  ::close(status);
  text[size] = '\0';
  static const char kField[] = "\nSigPnd:";
  const char* const field = std::strstr(text, kField);
  if (!field) return Pending::Unknown;
  const char* const digits = field + sizeof kField - 1;
  char* end = nullptr;
  const unsigned long long set = std::strtoull(digits, &end, 16);
  if (end == digits) return Pending::Unknown;
  return (set >> (SIGPIPE - 1)) & 1 ? Pending::Yes : Pending::No;
}

// SIGPIPE alone, as a set.
sigset_t pipeSignalSet() {
  sigset_t pipeSignal;
  ::sigemptyset(&pipeSignal);
  ::sigaddset(&pipeSignal, SIGPIPE);
  return pipeSignal;
}

// A write into a pipe of at most this many bytes puts them all through or
// none (POSIX), whether it waits for room or not.
const size_t kPipePiece = PIPE_BUF;

// One write of at most kPipePiece bytes into a pipe, SIGPIPE held back by
// the caller. All or nothing, it cannot be cut short by its reader leaving,
// even while it waits for room: it raised SIGPIPE exactly when it failed
// with EPIPE, whatever a reader does around it, and only then is that
// signal taken off.
ssize_t writeHoldingSigpipe(int fd, const void* data, size_t size, const sigset_t& pipeSignal) {
  // One pending for this thread already is someone else's, and the write's
  // own would merge into it: it stays. One pending for the process stays
  // apart from the write's, which the kernel sends to the writing thread.
  const Pending before = pipeSignalPendingForThisThread();
  const ssize_t written = ::write(fd, data, size);
  const int error = errno;
  // The write's own is in this thread's set, which sigtimedwait takes from
  // before the process's.
  if (written < 0 && error == EPIPE && before == Pending::No) {
    const timespec now{0, 0};
    while (::sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  errno = error;
  return written;
}

// Writes `size` bytes into the pipe `fd` as a blocking write(2) would, in
// pieces of at most kPipePiece bytes, whatever its flags say at each one
// (another holder of the description may change them at any time), SIGPIPE
// held back during the writes: a piece waits for room in the write where
// the description is blocking, and in poll where it answers EAGAIN, SIGPIPE
// then let through as outside the call. A handled signal that cuts a wait
// (EINTR) ends the call with the count written so far.
ssize_t writePipe(int fd, const char* data, size_t size) {
  const sigset_t pipeSignal = pipeSignalSet();
  sigset_t previous;
  int error = ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  if (error != 0) {
    // Without SIGPIPE held back a write could end the process: not tried.
    errno = error;
    return -1;
  }
  size_t done = 0;
  while (done < size) {
    const ssize_t written = writeHoldingSigpipe(fd, data + done, std::min(size - done, kPipePiece), pipeSignal);
    if (written > 0) {
      done += static_cast<size_t>(written);
      continue;
    }
    if (written == 0) {
      error = EIO;
      break;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      error = errno;
      break;
    }
    // Full: wait for room, or for the reader to leave (POLLERR), which the
    // next write then reports as EPIPE.
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    pollfd room{fd, POLLOUT, 0};
    const int ready = ::poll(&room, 1, -1);
    error = ready < 0 ? errno : ::pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    if (error != 0) break;
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (done > 0 || size == 0) return static_cast<ssize_t>(done);
  errno = error;
  return -1;
}

}  // namespace

WriteTarget::WriteTarget(const QByteArray& path) : path_(path) {}

WriteTarget::~WriteTarget() { close(); }

void WriteTarget::close() {
  if (folderFd_ >= 0) ::close(folderFd_);
  folderFd_ = -1;
}

void WriteTarget::xEnter(int folder) {
  close();
  folderFd_ = folder;
}

bool WriteTarget::xFail(int error) { return xFail(error, systemReason(error)); }

bool WriteTarget::xFail(int error, const QString& reason) {
  error_ = error;
  reason_ = reason;
  close();
  return false;
}

bool WriteTarget::xProtectedAgainst(uid_t owner) const {
  struct stat folder {};
  if (::fstat(folderFd_, &folder) != 0) return true;
  const mode_t shared = S_ISVTX | S_IWOTH;
  return (folder.st_mode & shared) == shared && owner != ::geteuid() && owner != folder.st_uid;
}

bool WriteTarget::xFollow(const QByteArray& link, const struct stat& status, bool last,
                          std::vector<QByteArray>& pending) {
  if (++linksFollowed_ > kMaxLinks) return xFail(ELOOP);
  // Another user's link in a folder all may write, where the path ends,
  // could make this process write any file it may write; the kernel refuses
  // to follow it, and so do we. A link on the way to the file the kernel
  // follows whoever owns it, and so do we.
  if (last && xProtectedAgainst(status.st_uid)) return xFail(EACCES, protectedReason(status.st_mode, link));
  const QByteArray text = readLinkAt(folderFd_, link, status.st_size);
  if (text.isEmpty()) return xFail(errno);
  if (text.startsWith('/')) {
    const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return xFail(errno);
    xEnter(root);
    folderPath_ = QByteArrayLiteral("/");
  }
  pushNames(text, pending);
  return true;
}

bool WriteTarget::find() {
  close();
  exists_ = false;
  error_ = 0;
  reason_.clear();
  linksFollowed_ = 0;
  if (path_.isEmpty()) return xFail(ENOENT);
  const bool absolute = path_.startsWith('/');
  folderPath_ = absolute ? QByteArrayLiteral("/") : QByteArray();
  folderFd_ = ::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ < 0) return xFail(errno);
  std::vector<QByteArray> pending;
  pushNames(path_, pending);
  if (pending.empty()) pending.push_back(QByteArrayLiteral("."));
  while (!pending.empty()) {
    const QByteArray name = pending.back();
    pending.pop_back();
    struct stat status {};
    if (pending.empty()) {
      // The last name: the file to write, unless a link leads on.
      if (::fstatat(folderFd_, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return xFail(errno);
        name_ = name;
        return true;
      }
      if (S_ISLNK(status.st_mode)) {
        // Its own last name is then the path's last.
        if (!xFollow(name, status, true, pending)) return false;
        continue;
      }
      if ((S_ISFIFO(status.st_mode) || S_ISREG(status.st_mode)) && xProtectedAgainst(status.st_uid))
        return xFail(EACCES, protectedReason(status.st_mode, name));
      name_ = name;
      status_ = status;
      exists_ = true;
      return true;
    }
    if (name == ".") continue;
    // A folder on the way; a link there is seen as one that is no folder.
    const int next = ::openat(folderFd_, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next >= 0) {
      xEnter(next);
      folderPath_ += name + '/';
      continue;
    }
    const int error = errno;
    if ((error != ENOTDIR && error != ELOOP) || ::fstatat(folderFd_, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(status.st_mode))
      return xFail(error);
    if (!xFollow(name, status, false, pending)) return false;
  }
  return xFail(ENOENT);
}

WriteTarget::Opened WriteTarget::openInPlace(int& fd) {
  fd = -1;
  if (S_ISDIR(status_.st_mode)) {
    xFail(EISDIR);
    return Opened::Failed;
  }
  if (S_ISSOCK(status_.st_mode)) {
    xFail(ENXIO, QStringLiteral("Is a socket, which cannot be written"));
    return Opened::Failed;
  }
  // Opened without waiting: a FIFO with no reader answers ENXIO at once
  // where a plain open would wait for one without end. A terminal does not
  // become the process's own.
  do fd = ::openat(folderFd_, name_.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno == ENOENT) {
    exists_ = false;
    return Opened::Gone;
  }
  if (fd < 0) {
    if (errno == ENXIO && S_ISFIFO(status_.st_mode)) xFail(ENXIO, QStringLiteral("No process reads the FIFO"));
    else xFail(errno);
    return Opened::Failed;
  }
  struct stat opened {};
  int error = ::fstat(fd, &opened) == 0 ? 0 : errno;
  if (error == 0 && S_ISREG(opened.st_mode)) {
    ::close(fd);
    fd = -1;
    // A plain file took its place meanwhile: it is replaced as any, unless
    // that changed again.
    if (::fstatat(folderFd_, name_.constData(), &status_, AT_SYMLINK_NOFOLLOW) != 0) {
      exists_ = false;
      return Opened::Gone;
    }
    if (!S_ISREG(status_.st_mode)) xFail(EBUSY);
    else if (xProtectedAgainst(status_.st_uid)) xFail(EACCES, protectedReason(status_.st_mode, name_));
    else return Opened::PlainFile;
    return Opened::Failed;
  }
  // A FIFO stays without waiting: writeWithoutSigpipe then waits for room
  // in poll, SIGPIPE let through, rather than inside a write that holds it
  // back. A device's writes wait as any writer's do.
  if (error == 0 && !S_ISFIFO(opened.st_mode)) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) error = errno;
  }
  if (error == 0) return Opened::InPlace;
  ::close(fd);
  fd = -1;
  xFail(error);
  return Opened::Failed;
}

ssize_t writeWithoutSigpipe(int fd, const void* data, size_t size) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return -1;
  // A socket is told not to raise SIGPIPE at all.
  if (S_ISSOCK(status.st_mode)) return ::send(fd, data, size, MSG_NOSIGNAL);
  // Nothing else but a pipe raises it.
  if (!S_ISFIFO(status.st_mode)) return ::write(fd, data, size);
  return writePipe(fd, static_cast<const char*>(data), size);
}

}  // namespace xu
