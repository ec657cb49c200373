#include "xu/filereplacement.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace xu {

FileReplacement::FileReplacement(const QString& path) : file_(path) {}

bool FileReplacement::xFail(const QString& reason) {
  if (!failed_) error_ = reason.isEmpty() ? QStringLiteral("Unknown error") : reason;
  failed_ = true;
  if (file_.isOpen()) {
    // Drops the temporary file now: a commit after a cancel removes it.
    file_.cancelWriting();
    file_.commit();
  }
  return false;
}

bool FileReplacement::open() {
  // Unbuffered: every write reaches the file at once, so its failure is seen
  // there (a buffered save file reports a failed last flush as success).
  if (!file_.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return xFail(file_.errorString());
  return true;
}

bool FileReplacement::write(const char* data, qint64 size) {
  if (failed_ || !file_.isOpen()) return xFail(file_.errorString());
  while (size > 0) {
    // A write cut short (a limit or the disk reached mid-way) is tried again
    // for the rest, which then fails with the system's reason.
    const qint64 written = file_.write(data, size);
    if (written <= 0) return xFail(file_.errorString());
    data += written;
    size -= written;
  }
  return true;
}

bool FileReplacement::commit() {
  if (failed_ || !file_.isOpen()) return xFail(file_.errorString());
  if (!file_.flush() || file_.error() != QFileDevice::NoError) return xFail(file_.errorString());
  // The save file syncs the data before its rename but does not look at the
  // answer; a write the file system refuses only now (delayed allocation, a
  // network file system) shows here. Its own sync then finds nothing to do.
  if (::fdatasync(file_.handle()) != 0) return xFail(QString::fromLocal8Bit(std::strerror(errno)));
  // A commit that fails has closed and removed the temporary file.
  if (!file_.commit()) return xFail(file_.errorString());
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
