/*
 * Finds which earlier claim, if any, names the same sentence file as a path, and records new
 * claims. `find` matches first by the path's bytes, then by the folder's device and inode plus the
 * name there, then by an existing non-plain file's device and inode. `claim` takes the `Lookup`
 * that `find` filled and indexes the new claim under each of those keys it has.
 */
#include "sentencefileclaims.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/stat.h>

#include "xu/writetarget.h"

namespace ZE {
namespace Dialog {

SentenceFileClaims::Lookup SentenceFileClaims::find(const QByteArray& sentenceFile) const {
  Lookup lookup;
  lookup.text = sentenceFile;
  const auto sameText = byText.constFind(sentenceFile);
  if (sameText != byText.constEnd()) {
    lookup.earlier = *sameText;
    return lookup;
  }
  xu::WriteTarget target(sentenceFile);
  struct stat folder {};
  if (!target.find() || ::fstat(target.folder(), &folder) != 0) {
    lookup.unknown = true;
    // The target's own error comes first; otherwise the failure was `fstat`'s, and errno holds its
    // reason.
    lookup.reason = target.error() != 0 ? target.errorString() : QString::fromLocal8Bit(std::strerror(errno));
    return lookup;
  }
  lookup.folderDevice = folder.st_dev;
  lookup.folderInode = folder.st_ino;
  lookup.name = target.name();
  // Only files written into get a file identity: a plain file is replaced by a rename, so sharing
  // its inode does not make two paths one file.
  lookup.writtenInto = target.exists() && !S_ISREG(target.status().st_mode);
  if (lookup.writtenInto) {
    lookup.device = target.status().st_dev;
    lookup.inode = target.status().st_ino;
  }
  const auto samePlace = byPlace.find(Place{lookup.folderDevice, lookup.folderInode, lookup.name});
  if (samePlace != byPlace.end()) {
    lookup.earlier = samePlace->second;
    return lookup;
  }
  if (lookup.writtenInto) {
    const auto sameFile = byFile.find(FileId{lookup.device, lookup.inode});
    if (sameFile != byFile.end()) lookup.earlier = sameFile->second;
  }
  return lookup;
}

void SentenceFileClaims::claim(const Lookup& lookup, Claim claim) {
  const int index = static_cast<int>(claims.size());
  claims.push_back(std::move(claim));
  // With duplicate text, the first claim stays the one answered.
  if (!byText.contains(lookup.text)) byText.insert(lookup.text, index);
  // An unknown place is claimed by its text alone.
  if (lookup.unknown) return;
  byPlace.emplace(Place{lookup.folderDevice, lookup.folderInode, lookup.name}, index);
  if (lookup.writtenInto) byFile.emplace(FileId{lookup.device, lookup.inode}, index);
}

}  // namespace Dialog
}  // namespace ZE
