/*
 * Seals an archive's bytes and checks a seal at a file's end. Sealer feeds bytes piece by piece
 * into one running SHA-256 digest, and its seal is the mark followed by that digest. findSeal
 * reads that trailer back from the last 40 bytes. checkSeal accepts only a current-generation
 * seal.
 */
#include "model/archiveseal.h"

#include <limits>

namespace ZE {
namespace Dialog {
namespace ArchiveSeal {

namespace {
const char kMark[] = "VXSEAL02";
const char kEarlierMark[] = "VXSEAL01";
const int kMarkSize = 8;
const int kDigestSize = 32;

QByteArray digest(const char* data, int size) {
  return QCryptographicHash::hash(QByteArray::fromRawData(data, size), QCryptographicHash::Sha256);
}
}  // namespace

Sealer::Sealer() : digest_(QCryptographicHash::Sha256) {}

// Pieces are cut so that each cast to int stays in range. For example, a size of 2^31 + 5 goes in
// as INT_MAX bytes, then 6 bytes.
void Sealer::add(const char* data, std::size_t size) {
  // The digest takes at most an int's worth of bytes at a time.
  const std::size_t most = static_cast<std::size_t>(std::numeric_limits<int>::max());
  while (size > 0) {
    const std::size_t piece = size < most ? size : most;
    digest_.addData(data, static_cast<int>(piece));
    data += piece;
    size -= piece;
  }
}

QByteArray Sealer::seal() const { return QByteArray(kMark, kMarkSize) + digest_.result(); }

// Appends the 40-byte trailer, so the archive ends with its own seal.
void seal(std::string& bytes) {
  Sealer sealer;
  sealer.add(bytes.data(), bytes.size());
  const QByteArray trailer = sealer.seal();
  bytes.append(trailer.constData(), static_cast<size_t>(trailer.size()));
}

// An intact seal of the earlier generation also fails here, and bodySize goes back to 0.
bool checkSeal(const QByteArray& bytes, int& bodySize) {
  const Sealed sealed = findSeal(bytes, bodySize);
  if (sealed == Sealed::Current) return true;
  bodySize = 0;
  return false;
}

// Only the last 40 bytes are looked at. For example, for a 100-byte file the body is 60 bytes, the
// mark is bytes 60 to 67, and the digest is bytes 68 to 99.
Sealed findSeal(const QByteArray& bytes, int& bodySize) {
  bodySize = 0;
  const int sealSize = kMarkSize + kDigestSize;
  if (bytes.size() < sealSize) return Sealed::No;
  const int body = bytes.size() - sealSize;
  const QByteArray mark = bytes.mid(body, kMarkSize);
  const Sealed sealed = mark == QByteArray(kMark, kMarkSize)          ? Sealed::Current
                        : mark == QByteArray(kEarlierMark, kMarkSize) ? Sealed::Earlier
                                                                      : Sealed::No;
  // A known mark with a wrong digest counts as unsealed, so a damaged file never reports Earlier.
  if (sealed == Sealed::No || digest(bytes.constData(), body) != bytes.mid(body + kMarkSize)) return Sealed::No;
  bodySize = body;
  return sealed;
}

}  // namespace ArchiveSeal
}  // namespace Dialog
}  // namespace ZE
