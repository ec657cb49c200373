#include "model/sentencefile.h"

namespace ZE {
namespace Dialog {

namespace {
// Large enough that the system call per write is noise next to generating the
// lines, small enough to be irrelevant for memory.
constexpr int kBufferSize = 1 << 18;
}  // namespace

SentenceFile::SentenceFile(const QString& path) : file(path) {
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
    buffer.reserve(kBufferSize + 4096);
  } else {
    error = file.errorString();
    failed = true;
  }
}

SentenceFile::~SentenceFile() { close(); }

void SentenceFile::setRule(const QString& description) {
  head = "(" + description.toUtf8() + ") ";
}

void SentenceFile::writeLine(const QString& sentence) {
  if (failed) return;
  buffer += head;
  buffer += sentence.toUtf8();
  buffer += '\n';
  if (buffer.size() >= kBufferSize) flush();
}

void SentenceFile::writeLine(const char* utf8, int size) {
  if (failed) return;
  buffer += head;
  buffer.append(utf8, size);
  buffer += '\n';
  if (buffer.size() >= kBufferSize) flush();
}

bool SentenceFile::flush() {
  if (failed) return false;
  const char* data = buffer.constData();
  qint64 left = buffer.size();
  while (left > 0) {
    const qint64 written = file.write(data, left);
    if (written <= 0) {
      error = file.errorString();
      failed = true;
      break;
    }
    data += written;
    left -= written;
  }
  buffer.resize(0);  // keeps the reserved capacity
  return !failed;
}

bool SentenceFile::close() {
  if (!file.isOpen()) return !failed;
  flush();
  file.close();
  if (!failed && file.error() != QFileDevice::NoError) {
    error = file.errorString();
    failed = true;
  }
  return !failed;
}

}  // namespace Dialog
}  // namespace ZE
