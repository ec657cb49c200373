#include "model/sentencefile.h"

#include <algorithm>
#include <cstring>

namespace ZE {
namespace Dialog {

namespace {
// Each write into the page cache carries a fixed cost: on files of millions
// of lines, 1 MiB was the fastest size between 64 KiB and 8 MiB (measured),
// and it stays small next to the model.
constexpr size_t kBufferSize = 1 << 20;
}  // namespace

SentenceFile::SentenceFile(const QString& path) : file(path) {
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
    buffer.reset(new char[kBufferSize]);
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
  const QByteArray bytes = sentence.toUtf8();
  writeLine(bytes.constData(), bytes.size());
}

void SentenceFile::writeLine(const char* utf8, int size) {
  if (failed) return;
  const size_t headSize = static_cast<size_t>(head.size());
  const size_t lineSize = headSize + static_cast<size_t>(size) + 1;
  if (used + lineSize <= kBufferSize) {
    char* out = buffer.get() + used;
    std::memcpy(out, head.constData(), headSize);
    std::memcpy(out + headSize, utf8, static_cast<size_t>(size));
    out[lineSize - 1] = '\n';
    used += lineSize;
    return;
  }
  // A line longer than the room left (or than the whole buffer) goes in pieces.
  xAppend(head.constData(), headSize);
  xAppend(utf8, static_cast<size_t>(size));
  xAppend("\n", 1);
}

const char* SentenceFile::lineHead(int& size) const {
  size = head.size();
  return head.constData();
}

char* SentenceFile::room(size_t wanted, size_t& size) {
  if (!buffer) {
    size = 0;
    return nullptr;
  }
  if (failed) used = 0;  // the lines are dropped
  if (kBufferSize - used < wanted) flush();
  if (kBufferSize - used < wanted) {
    size = 0;
    return nullptr;
  }
  size = kBufferSize - used;
  return buffer.get() + used;
}

void SentenceFile::commit(size_t size) { used += size; }

void SentenceFile::xAppend(const char* data, size_t size) {
  while (size > 0 && !failed) {
    if (used == kBufferSize) flush();
    const size_t room = std::min(size, kBufferSize - used);
    std::memcpy(buffer.get() + used, data, room);
    used += room;
    data += room;
    size -= room;
  }
}

bool SentenceFile::flush() {
  if (failed) return false;
  const char* data = buffer.get();
  qint64 left = static_cast<qint64>(used);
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
  used = 0;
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
