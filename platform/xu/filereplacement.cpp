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

// Links are followed as far as this; a longer chain (or a loop) replaces the
// link itself.
const int kMaxLinkDepth = 128;
// Tries at a free temporary name before giving up with the system's reason.
const int kMaxNameTries = 100;

QByteArray folderOf(const QByteArray& path) {
  const int slash = path.lastIndexOf('/');
  if (slash < 0) return QByteArrayLiteral(".");
  return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// The file a path leads to, its links followed; the target of a dangling
// link is the file to create.
QByteArray followLinks(const QByteArray& path) {
  QByteArray current = path;
  for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
    struct stat status {};
    if (::lstat(current.constData(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
    QByteArray target(status.st_size > 0 ? static_cast<int>(status.st_size) + 1 : 4096, '\0');
    ssize_t length = 0;
    while ((length = ::readlink(current.constData(), target.data(), static_cast<size_t>(target.size()))) ==
           static_cast<ssize_t>(target.size()))
      target.resize(target.size() * 2);
    if (length <= 0) return current;
    target.truncate(static_cast<int>(length));
    current = target.startsWith('/') ? target : folderOf(current) + '/' + target;
  }
  return path;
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

// Holds every signal back while it lives, so that a stop signal cannot end
// the process between the system calls that name a complete file and put it
// in place; a signal that came meanwhile is taken when it goes.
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

FileReplacement::~FileReplacement() { xDiscard(); }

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

bool FileReplacement::open() {
  if (failed_) return false;
  if (fd_ >= 0) return xFailWith(EBUSY);
  xDiscard();
  target_ = followLinks(path_);
  const int slash = target_.lastIndexOf('/');
  targetName_ = slash < 0 ? target_ : target_.mid(slash + 1);
  if (targetName_.isEmpty()) {
    struct stat folder {};
    return xFailWith(::stat(target_.constData(), &folder) == 0 ? EISDIR : errno);
  }
  // Everything past this point is reached from the folder by the name alone.
  folderFd_ = ::open(folderOf(target_).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ < 0) return xFailWith(errno);
  struct stat existing {};
  existed_ = ::fstatat(folderFd_, targetName_.constData(), &existing, 0) == 0;
  if (existed_ && S_ISDIR(existing.st_mode)) return xFailWith(EISDIR);
  if (existed_ && ::faccessat(folderFd_, targetName_.constData(), W_OK, 0) != 0) return xFailWith(errno);
  // A replaced file's permissions are set once it is written; until then no
  // one else may read what it will hold.
  const mode_t mode = existed_ ? 0600 : 0666;
  fd_ = ::openat(folderFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  unnamed_ = fd_ >= 0;
  if (fd_ < 0 && !refusesUnnamedFiles(errno)) return xFailWith(errno);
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
  // file system) shows at the sync or the close.
  if (::fdatasync(fd_) != 0) return xFailWith(errno);
  // An unnamed file lives on through a second descriptor while the close of
  // the one it was written through is checked.
  const int keeper = unnamed_ ? ::fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1;
  if (unnamed_ && keeper < 0) return xFailWith(errno);
  const int fd = fd_;
  fd_ = keeper;
  // The descriptor is gone even when the close is interrupted.
  if (::close(fd) != 0 && errno != EINTR) return xFailWith(errno);
  const int error = unnamed_ ? xNameUnnamed(keeper) : xRenameOverTarget();
  if (error != 0) return xFailWith(error);
  xDiscard();
  return true;
}

int FileReplacement::xNameUnnamed(int fd) {
  const SignalsHeld held;
  char descriptorPath[32];
  std::snprintf(descriptorPath, sizeof descriptorPath, "/proc/self/fd/%d", fd);
  const auto link = [&](const QByteArray& name) {
    if (::linkat(AT_FDCWD, descriptorPath, folderFd_, name.constData(), AT_SYMLINK_FOLLOW) == 0) return 0;
    const int error = errno;
    // Without /proc, a process allowed to may name the descriptor itself.
    if (error == ENOENT && ::linkat(fd, "", folderFd_, name.constData(), AT_EMPTY_PATH) == 0) return 0;
    return error;
  };
  if (!existed_) {
    // Named once, complete: no one sees the new file before it is whole.
    const int error = link(targetName_);
    // One that appeared meanwhile (another writer's) is replaced as any.
    if (error != EEXIST) return error;
  }
  for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
    const QByteArray name = temporaryName();
    const int error = link(name);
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
  FileReplacement file(QFile::decodeName(QByteArray::fromStdString(path)));
  const bool replaced =
      file.open() && file.write(bytes.data(), static_cast<qint64>(bytes.size())) && file.commit();
  if (!replaced && reason) *reason = file.errorString().toLocal8Bit().toStdString();
  return replaced;
}

}  // namespace xu
