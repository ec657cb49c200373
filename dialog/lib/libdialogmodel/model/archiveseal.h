#pragma once
// The seal after a compiled-model archive: the 8 bytes "VXSEAL02", then the
// SHA-256 digest of every byte before the seal. The two digits name the
// generation of the archive's content: "01" for the builds whose rules cut
// numbers otherwise than heard sentences are cut now, so that a model saved
// by them is told apart and not loaded to answer otherwise.
//
// Contract:
// - `Sealer` takes an archive's bytes in pieces, as they are written, and
//   gives the seal of all of them (`seal`), so a saver never holds or
//   copies the whole archive to seal it.
// - `seal` appends the seal to an archive's bytes.
// - `checkSeal` tells whether `bytes` end with the seal of the bytes before
//   it, and gives their count; a truncated, damaged or unsealed file fails,
//   so a damaged archive is refused before any of it is read.
// - `findSeal` tells the same, and apart from these an intact archive of an
//   earlier generation.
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

enum class Sealed { Current, Earlier, No };

void seal(std::string& bytes);
bool checkSeal(const QByteArray& bytes, int& bodySize);
// `bodySize` is set for an intact seal of either generation.
Sealed findSeal(const QByteArray& bytes, int& bodySize);

}  // namespace ArchiveSeal
}  // namespace Dialog
}  // namespace ZE
