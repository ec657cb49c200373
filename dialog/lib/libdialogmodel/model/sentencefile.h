#pragma once
// SentenceFile: the writer of one topic's sentence file (".slm"): UTF-8
// lines "(" + rule description + ") " + sentence, each ended by "\n".
//
// Contract:
// - The lines go to a temporary file beside the target ("<target>.<n>.part",
//   the target's name cut short where that would pass the longest file name),
//   which `close` renames over the target once every byte was written: the
//   target is never seen cut, and a write that fails (or is abandoned: the
//   object destroyed without `close`) removes the temporary file and leaves
//   an earlier file at the target as it was (whatever fails, running out of
//   memory included: nothing between the rename and the removal allocates).
//   Nothing creates folders. A file that cannot be created accepts lines and
//   drops them: `isOpen` and `errorString` tell the caller, who reports it.
// - Lines go through a buffer written out when full, at `flush` and at
//   `close`, so memory stays bounded whatever the number of sentences. A
//   thread's files take turns with one buffer (a file opened while another
//   is open on the same thread gets one of its own), whose pages are asked
//   for at once (Linux), not faulted in one by one.
// - `close` answers whether the target now holds every line.
// - Past one buffer, disk room is reserved ahead of the writes (Linux; the
//   size is untouched) and what was not used is given back at `close`.
// - As a `LineSink` it lends its buffer to enumerators that write whole lines
//   themselves; after a failed write it lends no more room and drops lines,
//   so the walk feeding it stops.
// - A write past the process's file-size limit fails as a write error only
//   where the program ignores SIGXFSZ (the tool does).
// - The temporary file is created and registered in the process's table of
//   temporary files (TemporaryFiles), and renamed and let go, each in one
//   `TemporaryFiles::Change`, so a program's signal handler can remove it
//   whatever the moment; once such a removal has begun, no file is created
//   or put at its target (the write fails with EINTR).
#include <QByteArray>
#include <QString>

#include "generation/linesink.h"

namespace ZE {
namespace Dialog {

class SentenceFile : public LineSink {
public:
  // The path in the file system's encoding of the text.
  explicit SentenceFile(const QString& path);
  // The path as the file system's bytes, never decoded (a folder whose name
  // is not UTF-8 is reached as it stands).
  explicit SentenceFile(const QByteArray& path);
  ~SentenceFile() override;
  SentenceFile(const SentenceFile&) = delete;
  SentenceFile& operator=(const SentenceFile&) = delete;

  bool isOpen() const { return fd >= 0; }
  // Why opening or writing failed; empty while all is well.
  QString errorString() const { return error; }

  // The head of the next lines: "(" + description + ") ".
  void setRule(const QString& description);
  // Appends one line for the current rule.
  void writeLine(const QString& sentence);
  // The same with the sentence's UTF-8 bytes.
  void writeLine(const char* utf8, int size) override;
  const char* lineHead(int& size) const override;
  char* room(size_t wanted, size_t& size) override;
  void commit(size_t size) override;
  // Writes the buffered lines out; false once a write has failed.
  bool flush();
  // False once a write has failed (the lines since are dropped).
  bool isWriting() const override { return !failed; }
  // Flushes, closes and puts the file at its target; false (and the target
  // untouched) when it could not be opened, written or renamed.
  bool close();

private:
  // Creates the temporary file beside the target: 0, or the error number
  // of the creation that failed.
  int xOpenTemporary();
  // Closes and removes the temporary file (the target stays as it was).
  void xDiscard();
  // Takes the temporary file's name out of the table of files a signal
  // removes (TemporaryFiles).
  void xRelease();
  void xAppend(const char* data, size_t size);
  // Reserves disk room ahead of byte `end` (see the source for when).
  void xReserve(qint64 end);

  // Sets `error` from the C library's error number of the call that failed.
  void xFail(int errorNumber);

  QString target;
  QByteArray targetName;  // in the file system's encoding, made before any file exists
  // The temporary file, written through its descriptor: a file per topic,
  // and a QFile asked for the file's status and set up its engine at every
  // open (a good part of the cost of a small topic's file).
  QByteArray partName;  // its path in the file system's encoding
  int fd = -1;
  int registered = -1;  // its slot in TemporaryFiles
  QByteArray head;
  // Filled by hand (memcpy): this is the inner loop of files of millions of
  // lines. The thread's buffer (see the source), given back at destruction.
  char* buffer = nullptr;
  size_t used = 0;
  QString error;
  bool failed = false;
  qint64 written = 0;   // bytes in the file
  qint64 reserved = 0;  // bytes of the file with disk room reserved
  bool reserving = true;
};

}  // namespace Dialog
}  // namespace ZE
