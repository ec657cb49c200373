#pragma once
// SentenceFile: the writer of one topic's sentence file (".slm"): UTF-8
// lines "(" + rule description + ") " + sentence, each ended by "\n".
//
// Contract:
// - The target is found as `xu::WriteTarget` finds it: links followed only
//   where the kernel's protection of links in sticky folders all may write
//   would follow them (at most 40), another user's FIFO or file in such a
//   folder refused. A link stays a link and the file it leads to gets the
//   lines.
// - For a plain file (or none yet) the lines go to a temporary file beside
//   the file the target's links lead to ("<name>.<n>.part", the name cut
//   short where that would pass the longest file name), which `close`
//   renames over it once every byte was written: the target is never seen
//   cut, and a write that fails (or is abandoned: the object destroyed
//   without `close`) removes the temporary file and leaves an earlier file
//   at the target as it was (whatever fails, running out of memory
//   included: nothing between the rename and the removal allocates).
//   Nothing creates folders. A file that cannot be created accepts lines and
//   drops them: `isOpen` and `errorString` tell the caller, who reports it.
// - A FIFO or a device at the target is written into as the lines come (no
//   temporary file); a FIFO no process reads is refused at once, a reader
//   gone fails the write ("Broken pipe") without a signal, and a socket is
//   refused ("Is a socket, which cannot be written").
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
  // Finds the target and opens what the lines go to; false, with the
  // reason, when there is none.
  bool xOpen();
  // Creates the temporary file beside the target found, in `folderFd`
  // (reached from the working folder as `folderPath`): 0, or the error
  // number of the creation that failed.
  int xOpenTemporary(const QByteArray& folderPath);
  // Closes and removes the temporary file (the target stays as it was).
  void xDiscard();
  void xCloseFolder();
  // Takes the temporary file's name out of the table of files a signal
  // removes (TemporaryFiles).
  void xRelease();
  void xAppend(const char* data, size_t size);
  // Reserves disk room ahead of byte `end` (see the source for when).
  void xReserve(qint64 end);

  // Sets `error` from the C library's error number of the call that failed.
  void xFail(int errorNumber);
  void xFail(const QString& reason);

  QByteArray targetName;  // in the file system's encoding, made before any file exists
  // The temporary file, written through its descriptor: a file per topic,
  // and a QFile asked for the file's status and set up its engine at every
  // open (a good part of the cost of a small topic's file).
  QByteArray partName;   // its name in `folderFd`, in the file system's encoding
  QByteArray finalName;  // the target's name there, its links followed
  int folderFd = -1;     // the folder of the file the target's links lead to
  int fd = -1;
  bool inPlace = false;  // `fd` is the target itself (a FIFO, a device)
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
