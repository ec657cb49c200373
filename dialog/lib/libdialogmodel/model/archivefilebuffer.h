#pragma once
// ArchiveFileBuffer: the stream buffer a model archive is saved through, into
// its file, sealed (archiveseal.h) as it is written.
//
// Contract:
// - Bytes gather in a block; each full block is added to the seal's digest
//   and written to the file, so the archive is never held whole in memory
//   nor copied to be sealed.
// - `open` starts the file at `path`; an earlier file there stays whole
//   until `commit`, which writes the last block and the seal, then puts the
//   new file in its place (`xu::FileReplacement`). Without a commit (a failed
//   save) the earlier file is kept and the new one dropped.
// - After a failed write every later put fails (an archive writing into the
//   buffer then raises its output-stream error), `failed` tells so, and
//   `commit` returns false; so does a commit whose last writes or rename
//   fail (a full disk, a file-size limit). `errorString` names the reason.
#include <QString>
#include <streambuf>
#include <vector>

#include "model/archiveseal.h"
#include "xu/filereplacement.h"

namespace ZE {
namespace Dialog {

class ArchiveFileBuffer : public std::streambuf {
public:
  explicit ArchiveFileBuffer(const QString& path);

  bool open();
  bool commit();
  bool failed() const { return failed_; }
  QString errorString() const { return file_.errorString(); }

protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize size) override;

private:
  // Seals and writes the gathered bytes; false once a write failed.
  bool xFlush();

  xu::FileReplacement file_;
  ArchiveSeal::Sealer sealer_;
  std::vector<char> block_;
  bool failed_ = false;
};

}  // namespace Dialog
}  // namespace ZE
