#include "xu/filereplacement.h"

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xu {

namespace {

// Links are followed as far as this; a longer chain (or a loop) is refused.
const int kMaxLinkDepth = 128;
// Tries at a free temporary name before giving up with the system's reason.
const int kMaxNameTries = 100;

QByteArray folderOf(const QByteArray& path) {
  const int slash = path.lastIndexOf('/');
  if (slash < 0) return QByteArrayLiteral(".");
  return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); }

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

// A short name of its own: the target's name may already be as long as the
// file system allows.
QByteArray temporaryName() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  QByteArray name(".vx-");
  for (int i = 0; i < 10; ++i) name += kLetters[QRandomGenerator::global()->bounded(36)];
  return name + ".tmp";
}

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Holds every signal back from the calling thread while it lives, so that a
// stop signal sent to it cannot end the process between the system calls
// that name a complete file and put it in place; a signal that came
// meanwhile is taken when it goes. Other threads of the process still take
// the signals they do not hold back themselves.
class SignalsHeld {
public:
  SignalsHeld() {
    sigset_t all;
    ::sigfillset(&all);
    held_ = ::pthread_sigmask(SIG_BLOCK, &all, &previous_) == 0;
  }
  ~SignalsHeld() {
    if (held_) ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
  sigset_t previous_;
  bool held_ = false;
};

// Whether an unnamed file was refused because the file system (or the
// kernel) has none, rather than for a reason the caller must hear.
bool refusesUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

}  // namespace

FileReplacement::FileReplacement(const QString& path) : path_(QFile::encodeName(path)) {}

FileReplacement::FileReplacement(const std::string& path) : path_(QByteArray::fromStdString(path)) {}

FileReplacement::~FileReplacement() { xDiscard(); }

int FileReplacement::xLinkUnnamed(int fd, Naming way, int folderFd, const char* name) {
  int linked = -1;
  if (way == Naming::ThroughProc) {
    char descriptorPath[32];
    std::snprintf(descriptorPath, sizeof descriptorPath, "/proc/self/fd/%d", fd);
    linked = ::linkat(AT_FDCWD, descriptorPath, folderFd, name, AT_SYMLINK_FOLLOW);
  } else {
    linked = ::linkat(fd, "", folderFd, name, AT_EMPTY_PATH);
  }
  return linked == 0 ? 0 : errno;
}

FileReplacement::Naming FileReplacement::xNamingOf(int fd, int folderFd) {
  // The system refuses the name "." as taken only once it found the file and
  // let the process name it, so nothing is named by asking.
  for (const Naming way : {Naming::ThroughProc, Naming::ByDescriptor})
    if (xLinkUnnamed(fd, way, folderFd, ".") == EEXIST) return way;
  return Naming::None;
}

void FileReplacement::xDiscard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporaryName_.isEmpty() && folderFd_ >= 0) ::unlinkat(folderFd_, temporaryName_.constData(), 0);
  temporaryName_.clear();
  if (folderFd_ >= 0) ::close(folderFd_);
  folderFd_ = -1;
}

bool FileReplacement::xFail(const QString& reason) {
  if (!failed_) error_ = reason.isEmpty() ? QStringLiteral("Unknown error") : reason;
  failed_ = true;
  xDiscard();
  return false;
}

bool FileReplacement::xFailWith(int error) { return xFail(systemReason(error)); }

int FileReplacement::xFindTarget(struct stat& status) {
  targetName_ = nameOf(path_);
  if (targetName_.isEmpty()) {
    struct stat folder {};
    return ::stat(path_.constData(), &folder) == 0 ? EISDIR : errno;
  }
  folderFd_ = ::open(folderOf(path_).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ < 0) return errno;
  for (int depth = 0;; ++depth) {
    if (::fstatat(folderFd_, targetName_.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return errno;
      existed_ = false;
      return 0;
    }
    if (!S_ISLNK(status.st_mode)) {
      existed_ = true;
      return 0;
    }
    if (depth == kMaxLinkDepth) return ELOOP;
    // The link is read and followed from its own folder: its whole path may
    // be longer than the system takes.
    const QByteArray link = readLinkAt(folderFd_, targetName_, status.st_size);
    if (link.isEmpty()) return errno;
    targetName_ = nameOf(link);
    if (targetName_.isEmpty()) {
      struct stat folder {};
      return ::fstatat(folderFd_, link.constData(), &folder, 0) == 0 ? EISDIR : errno;
    }
    if (link.contains('/')) {
      const int next = ::openat(folderFd_, folderOf(link).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (next < 0) return errno;
      ::close(folderFd_);
      folderFd_ = next;
    }
  }
}

bool FileReplacement::open() {
  if (failed_) return false;
  if (fd_ >= 0) return xFailWith(EBUSY);
  xDiscard();
  inPlace_ = false;
  naming_ = Naming::None;
  struct stat existing {};
  if (const int error = xFindTarget(existing)) return xFailWith(error);
  // Everything past this point is reached from the folder by the name alone.
  if (existed_ && S_ISDIR(existing.st_mode)) return xFailWith(EISDIR);
  if (existed_ && S_ISSOCK(existing.st_mode)) return xFail(QStringLiteral("Is a socket, which cannot be written"));
  if (existed_ && !S_ISREG(existing.st_mode)) {
    if (!xOpenInPlace()) return false;
    if (inPlace_) return true;
    // A plain file took its place meanwhile: it is replaced as any, unless
    // that changed again.
    if (::fstatat(folderFd_, targetName_.constData(), &existing, AT_SYMLINK_NOFOLLOW) != 0) existed_ = false;
    else if (!S_ISREG(existing.st_mode)) return xFailWith(EBUSY);
  }
  if (existed_ && ::faccessat(folderFd_, targetName_.constData(), W_OK, 0) != 0) return xFailWith(errno);
  // A replaced file's permissions are set once it is written; until then no
  // one else may read what it will hold.
  const mode_t mode = existed_ ? 0600 : 0666;
  fd_ = ::openat(folderFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd_ < 0 && !refusesUnnamedFiles(errno)) return xFailWith(errno);
  if (fd_ >= 0) {
    naming_ = xNamingOf(fd_, folderFd_);
    // One that could not be named at the commit would lose the bytes: the
    // file is named now instead.
    if (naming_ == Naming::None) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  for (int attempt = 0; attempt < kMaxNameTries && fd_ < 0; ++attempt) {
    const QByteArray name = temporaryName();
    fd_ = ::openat(folderFd_, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd_ >= 0) temporaryName_ = name;
    else if (errno != EEXIST && errno != EINTR) return xFailWith(errno);
  }
  if (fd_ < 0) return xFailWith(EEXIST);
  if (existed_) ::fchmod(fd_, existing.st_mode & 0777);
  return true;
}

bool FileReplacement::xOpenInPlace() {
  // A FIFO waits here for a reader, as any writer into it does; a terminal
  // does not become the process's own.
  do fd_ = ::openat(folderFd_, targetName_.constData(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) return xFailWith(errno);
  struct stat opened {};
  if (::fstat(fd_, &opened) != 0) return xFailWith(errno);
  inPlace_ = !S_ISREG(opened.st_mode);
  if (!inPlace_) {
    ::close(fd_);
    fd_ = -1;
  }
  return true;
}

bool FileReplacement::write(const char* data, qint64 size) {
  if (failed_) return false;
  if (fd_ < 0) return xFailWith(EBADF);
  while (size > 0) {
    // A write cut short (a limit or the disk reached mid-way) is tried again
    // for the rest, which then fails with the system's reason.
    const ssize_t written = ::write(fd_, data, static_cast<size_t>(size));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return xFailWith(errno);
    if (written == 0) return xFailWith(EIO);
    data += written;
    size -= written;
  }
  return true;
}

bool FileReplacement::commit() {
  if (failed_) return false;
  if (fd_ < 0) return xFailWith(EBADF);
  // A write the file system refuses only now (delayed allocation, a network
  // file system) shows at the sync or the close. A FIFO or a character
  // device has nothing to sync.
  if (::fdatasync(fd_) != 0 && !(inPlace_ && (errno == EINVAL || errno == EROFS))) return xFailWith(errno);
  const bool unnamed = naming_ != Naming::None;
  // An unnamed file lives on through a second descriptor while the close of
  // the one it was written through is checked.
  const int keeper = unnamed ? ::fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1;
  if (unnamed && keeper < 0) return xFailWith(errno);
  const int fd = fd_;
  fd_ = keeper;
  // The descriptor is gone even when the close is interrupted.
  if (::close(fd) != 0 && errno != EINTR) return xFailWith(errno);
  if (!inPlace_) {
    const int error = unnamed ? xNameUnnamed(keeper) : xRenameOverTarget();
    if (error != 0) return xFailWith(error);
  }
  xDiscard();
  return true;
}

int FileReplacement::xNameUnnamed(int fd) {
  const SignalsHeld held;
  if (!existed_) {
    // Named once, complete: no one sees the new file before it is whole.
    const int error = xLinkUnnamed(fd, naming_, folderFd_, targetName_.constData());
    // One that appeared meanwhile (another writer's) is replaced as any.
    if (error != EEXIST) return error;
  }
  for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
    const QByteArray name = temporaryName();
    const int error = xLinkUnnamed(fd, naming_, folderFd_, name.constData());
    if (error == 0) {
      temporaryName_ = name;
      return xRenameOverTarget();
    }
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

int FileReplacement::xRenameOverTarget() {
  int error = 0;
  if (::renameat(folderFd_, temporaryName_.constData(), folderFd_, targetName_.constData()) != 0) {
    error = errno;
    ::unlinkat(folderFd_, temporaryName_.constData(), 0);
  }
  temporaryName_.clear();
  return error;
}

bool replaceFile(const QString& path, const QByteArray& bytes, QString* reason) {
  FileReplacement file(path);
  const bool replaced = file.open() && file.write(bytes.constData(), bytes.size()) && file.commit();
  if (!replaced && reason) *reason = file.errorString();
  return replaced;
}

bool replaceFile(const std::string& path, const std::string& bytes, std::string* reason) {
  FileReplacement file(path);
  const bool replaced =
      file.open() && file.write(bytes.data(), static_cast<qint64>(bytes.size())) && file.commit();
  if (!replaced && reason) *reason = file.errorString().toLocal8Bit().toStdString();
  return replaced;
}

}  // namespace xu
