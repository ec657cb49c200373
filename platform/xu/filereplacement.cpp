#include "xu/filereplacement.h"

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

}  // namespace

FileReplacement::FileReplacement(const QString& path) : path_(QFile::encodeName(path)) {}

FileReplacement::~FileReplacement() { xDiscard(); }

void FileReplacement::xDiscard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.isEmpty()) ::unlink(temporary_.constData());
  temporary_.clear();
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
  target_ = followLinks(path_);
  struct stat existing {};
  const bool exists = ::stat(target_.constData(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return xFailWith(EISDIR);
  if (exists && ::access(target_.constData(), W_OK) != 0) return xFailWith(errno);
  // A replaced file's permissions are set once it is written; until then no
  // one else may read what it will hold.
  const mode_t mode = exists ? 0600 : 0666;
  const QByteArray folder = folderOf(target_) + '/';
  for (int attempt = 0; attempt < kMaxNameTries && fd_ < 0; ++attempt) {
    const QByteArray name = folder + temporaryName();
    fd_ = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd_ >= 0) temporary_ = name;
    else if (errno != EEXIST && errno != EINTR) return xFailWith(errno);
  }
  if (fd_ < 0) return xFailWith(EEXIST);
  if (exists) ::fchmod(fd_, existing.st_mode & 0777);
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
  const int fd = fd_;
  fd_ = -1;
  // The descriptor is gone even when the close is interrupted.
  if (::close(fd) != 0 && errno != EINTR) return xFailWith(errno);
  if (::rename(temporary_.constData(), target_.constData()) != 0) return xFailWith(errno);
  temporary_.clear();
  return true;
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
