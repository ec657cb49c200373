#pragma once
// The seal after a compiled-model archive: the 8 bytes "VXSEAL01", then the
// SHA-256 digest of every byte before the seal.
//
// Contract:
// - `Sealer` takes an archive's bytes in pieces, as they are written, and
//   gives the seal of all of them (`seal`), so a saver never holds or
//   copies the whole archive to seal it.
// - `seal` appends the seal to an archive's bytes.
// - `checkSeal` tells whether `bytes` end with the seal of the bytes before
//   it, and gives their count; a truncated, damaged or unsealed file fails,
//   so a damaged archive is refused before any of it is read.
// It guards against damage (a cut copy, a flipped bit), not against a file
// made on purpose to look sealed: against that stand the reader's own checks
// (ModelIArchive).
#include <QByteArray>
#include <QCryptographicHash>
#include <cstddef>
#include <string>

namespace ZE {
namespace Dialog {
namespace ArchiveSeal {

class Sealer {
public:
  Sealer();
  void add(const char* data, std::size_t size);
  // The seal of every byte added so far.
  QByteArray seal() const;

private:
  QCryptographicHash digest_;
};

void seal(std::string& bytes);
bool checkSeal(const QByteArray& bytes, int& bodySize);

}  // namespace ArchiveSeal
}  // namespace Dialog
}  // namespace ZE
