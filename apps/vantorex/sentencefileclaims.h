#pragma once
// SentenceFileClaims: the sentence files a run has handed out, so that no
// topic writes over the file of a topic loaded before it, whatever path
// leads there.
//
// Contract:
// - A path is one file with an earlier one when its text is the same, or
//   when it leads to the same place (the folder its links end in, by device
//   and inode, and the name there), or to the same existing FIFO or device
//   (device and inode), which the writer writes into rather than replacing.
//   Two names of one plain file stay two files: the writer replaces each
//   name by a rename, so neither topic's lines reach the other. The place
//   is found as the sentence writer finds it (xu::WriteTarget), so the
//   links followed are those the writer follows. Paths stay bytes; nothing is decoded.
// - `find` answers the earlier claim of the same file, if any. A path whose
//   place cannot be found (a folder missing or not searchable, a loop of
//   links, a link the writer would not follow) has no identity: it is
//   answered `unknown`, with the system's reason, never taken for another
//   file or for a new one.
// - A claim records the place and the file as they were when it was made,
//   before its sentence file is written. The run writes only at places
//   claimed (a plain file is replaced there by a rename: a new inode at the
//   same place) and a place not claimed keeps the file it held, so a later
//   path's place and file, read now, give the same answer however far the
//   writing threads got.
// - A path whose place is unknown may still be claimed: by its text only.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <map>
#include <tuple>
#include <vector>

#include <sys/types.h>

namespace ZE {
namespace Dialog {

class SentenceFileClaims {
public:
  struct Claim {
    QByteArray sentenceFile;
    QByteArray topicFile;
    QString topicName;
    int file;  // its number in the run's queue; -1 when it was never handed over
  };

  // Where a path leads.
  struct Lookup {
    // The earlier claim of the same file; -1 when none.
    int earlier = -1;
    // The path's place could not be found: `reason` says why.
    bool unknown = false;
    QString reason;

  private:
    friend class SentenceFileClaims;
    QByteArray text;
    dev_t folderDevice = 0;
    ino_t folderInode = 0;
    QByteArray name;
    bool writtenInto = false;  // an existing FIFO or device
    dev_t device = 0;
    ino_t inode = 0;
  };

  Lookup find(const QByteArray& sentenceFile) const;
  // Records `claim` for the path `lookup` was made for.
  void claim(const Lookup& lookup, Claim claim);
  const Claim& at(int index) const { return claims.at(static_cast<size_t>(index)); }

private:
  using Place = std::tuple<dev_t, ino_t, QByteArray>;
  using FileId = std::pair<dev_t, ino_t>;
  std::vector<Claim> claims;
  QHash<QByteArray, int> byText;
  std::map<Place, int> byPlace;
  std::map<FileId, int> byFile;
};

}  // namespace Dialog
}  // namespace ZE
