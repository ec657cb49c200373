/*
 * Puts fill block_, and each flush feeds the gathered bytes to the sealer and then to the file
 * before the put area is reset to the whole block. commit flushes the last block, appends the seal
 * and then commits the file replacement.
 */
#include "model/archivefilebuffer.h"

#include <cstring>

namespace ZE {
namespace Dialog {

namespace {
// Large enough that writing and digesting cost little per block.
const std::size_t kBlockSize = 1 << 20;
}  // namespace

ArchiveFileBuffer::ArchiveFileBuffer(const QString& path) : file_(path), block_(kBlockSize) {
  // The put area starts as the whole block, so nothing reaches the sealer or the file until
  // kBlockSize bytes have gathered or a commit happens.
  setp(block_.data(), block_.data() + block_.size());
}

bool ArchiveFileBuffer::open() {
  failed_ = !file_.open();
  return !failed_;
}

bool ArchiveFileBuffer::xFlush() {
  // A failure the file reports is kept in failed_, so every later flush returns false at once
  // without writing.
  if (failed_ || file_.failed()) {
    failed_ = true;
    return false;
  }
  const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
  if (size > 0) {
    sealer_.add(pbase(), size);
    if (!file_.write(pbase(), static_cast<qint64>(size))) failed_ = true;
  }
  setp(block_.data(), block_.data() + block_.size());
  return !failed_;
}

ArchiveFileBuffer::int_type ArchiveFileBuffer::overflow(int_type c) {
  if (!xFlush()) return traits_type::eof();
  // A call with eof only asks for a flush, so it reports success without storing a character.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize ArchiveFileBuffer::xsputn(const char* data, std::streamsize size) {
  std::streamsize written = 0;
  while (written < size) {
    // A flush happens only when the block is full. A failed flush ends the loop early, so the
    // returned count is short and the stream sees the failure.
    if (pptr() == epptr() && !xFlush()) break;
    const std::streamsize room = epptr() - pptr();
    const std::streamsize piece = size - written < room ? size - written : room;
    std::memcpy(pptr(), data + written, static_cast<std::size_t>(piece));
    pbump(static_cast<int>(piece));
    written += piece;
  }
  return written;
}

bool ArchiveFileBuffer::commit() {
  if (!xFlush()) return false;
  const QByteArray seal = sealer_.seal();
  if (!file_.write(seal.constData(), seal.size())) {
    failed_ = true;
    return false;
  }
  if (!file_.commit()) {
    failed_ = true;
    return false;
  }
  return true;
}

}  // namespace Dialog
}  // namespace ZE
