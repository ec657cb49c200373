#pragma once
// The seal after a compiled-model archive: the 8 bytes "VXSEAL01", then the
// SHA-256 digest of every byte before the seal.
//
// Contract:
// - `seal` appends the seal to an archive's bytes.
// - `checkSeal` tells whether `bytes` end with the seal of the bytes before
//   it, and gives their count; a truncated, damaged or unsealed file fails,
//   so a damaged archive is refused before any of it is read.
// It guards against damage (a cut copy, a flipped bit), not against a file
// made on purpose to look sealed: against that stand the reader's own checks
// (ModelIArchive).
#include <QByteArray>
#include <string>

namespace ZE {
namespace Dialog {
namespace ArchiveSeal {

void seal(std::string& bytes);
bool checkSeal(const QByteArray& bytes, int& bodySize);

}  // namespace ArchiveSeal
}  // namespace Dialog
}  // namespace ZE
