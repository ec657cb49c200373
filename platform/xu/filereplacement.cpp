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

// Tries at a free temporary name before giving up with the system's reason.
const int kMaxNameTries = 100;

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

FileReplacement::FileReplacement(const QString& path) : target_(QFile::encodeName(path)) {}

FileReplacement::FileReplacement(const std::string& path) : target_(QByteArray::fromStdString(path)) {}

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
  if (!temporaryName_.isEmpty() && target_.folder() >= 0) ::unlinkat(target_.folder(), temporaryName_.constData(), 0);
  temporaryName_.clear();
  target_.close();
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
  inPlace_ = false;
  naming_ = Naming::None;
  if (!target_.find()) return xFail(target_.errorString());
  // Everything past this point is reached from the folder by the name alone.
  if (target_.exists() && !S_ISREG(target_.status().st_mode)) {
    switch (target_.openInPlace(fd_)) {
      case WriteTarget::Opened::InPlace:
        inPlace_ = true;
        return true;
      case WriteTarget::Opened::Failed:
        return xFail(target_.errorString());
      case WriteTarget::Opened::PlainFile:
      case WriteTarget::Opened::Gone:
        break;
    }
  }
  const int folderFd = target_.folder();
  bool existed = target_.exists();
  if (existed && ::faccessat(folderFd, target_.name().constData(), W_OK, 0) != 0) {
    // One removed since it was found is created as any new file.
    if (errno != ENOENT) return xFailWith(errno);
    existed = false;
  }
  // A replaced file's permissions are set once it is written; until then no
  // one else may read what it will hold.
  const mode_t mode = existed ? 0600 : 0666;
  fd_ = ::openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd_ < 0 && !refusesUnnamedFiles(errno)) return xFailWith(errno);
  if (fd_ >= 0) {
    naming_ = xNamingOf(fd_, folderFd);
    // One that could not be named at the commit would lose the bytes: the
    // file is named now instead.
    if (naming_ == Naming::None) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  for (int attempt = 0; attempt < kMaxNameTries && fd_ < 0; ++attempt) {
    const QByteArray name = temporaryName();
    fd_ = ::openat(folderFd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd_ >= 0) temporaryName_ = name;
    else if (errno != EEXIST && errno != EINTR) return xFailWith(errno);
  }
  if (fd_ < 0) return xFailWith(EEXIST);
  if (existed) ::fchmod(fd_, target_.status().st_mode & 0777);
  return true;
}

bool FileReplacement::write(const char* data, qint64 size) {
  if (failed_) return false;
  if (fd_ < 0) return xFailWith(EBADF);
  while (size > 0) {
    // A write cut short (a limit or the disk reached mid-way) is tried again
    // for the rest, which then fails with the system's reason.
    // A pipe whose reader is gone is a failure to report, never a signal
    // that ends the process.
    const ssize_t written = inPlace_ ? writeWithoutSigpipe(fd_, data, static_cast<size_t>(size))
                                     : ::write(fd_, data, static_cast<size_t>(size));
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
  if (!target_.exists()) {
    // Named once, complete: no one sees the new file before it is whole.
    const int error = xLinkUnnamed(fd, naming_, target_.folder(), target_.name().constData());
    // One that appeared meanwhile (another writer's) is replaced as any.
    if (error != EEXIST) return error;
  }
  for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
    const QByteArray name = temporaryName();
    const int error = xLinkUnnamed(fd, naming_, target_.folder(), name.constData());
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
  if (::renameat(target_.folder(), temporaryName_.constData(), target_.folder(), target_.name().constData()) != 0) {
    error = errno;
    ::unlinkat(target_.folder(), temporaryName_.constData(), 0);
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
