#include "model/sentencefile.h"

#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <climits>
#include <cstring>

#include <QFile>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/temporaryfiles.h"
#include "xu/threadslot.h"
#include "xu/writetarget.h"

namespace ZE {
namespace Dialog {

namespace {
// Each write into the page cache carries a fixed cost: on files of millions
// of lines, 1 MiB was the fastest size between 64 KiB and 8 MiB (measured),
// and it stays small next to the model.
constexpr size_t kBufferSize = 1 << 20;
// Room reserved ahead in the file at a time once it passes one buffer: the
// writes then find their blocks allocated (about a tenth of the write time on
// ext4, measured); the part not used is given back at `close`.
constexpr qint64 kReserveStep = qint64{16} << 20;

// Asks for the memory pages inside `data[0, size)` in one call, where they
// would otherwise be faulted in one by one as the lines fill them: a fault
// costs far more than its page on virtual machines. A system that does not
// know the call ignores it.
void askForPages(char* data, size_t size) {
#if defined(MADV_POPULATE_WRITE)
  constexpr uintptr_t kPage = 4096;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kPage - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)size;
#endif
}

// The buffer of a thread's files, kept from one file to the next outside the
// allocator's heap (a block this large taken and given back per file cost
// an allocation, the first touch of its pages, and with a heap of small
// pieces the allocator's merging of them), in one large page where the
// system offers it on request: every byte of a file passes through the
// buffer twice (written, then copied into the page cache), and in small
// pages that cost a page-table walk per 4 KiB. A thread with two files open
// at once gives the second a buffer of its own.
// Under AddressSanitizer the buffers come from the heap, where an overrun
// is caught.
#if defined(__SANITIZE_ADDRESS__)
char* takeBuffer() {
  char* const buffer = new char[kBufferSize];
  askForPages(buffer, kBufferSize);
  return buffer;
}
void returnBuffer(char* buffer) { delete[] buffer; }
#else
constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
static_assert(kBufferSize <= kLargePage, "a buffer fits one large page");

void unmapBuffer(char* buffer) { ::munmap(buffer, kLargePage); }
xu::ThreadSlot<char, &unmapBuffer> spare;

char* mapBuffer() {
  // A large page starts at a multiple of its size: twice that is mapped,
  // then both ends cut.
  void* const mapped = ::mmap(nullptr, 2 * kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const uintptr_t from = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t start = (from + kLargePage - 1) & ~(kLargePage - 1);
  if (start > from) ::munmap(mapped, start - from);
  const uintptr_t end = from + 2 * kLargePage;
  if (end > start + kLargePage) ::munmap(reinterpret_cast<void*>(start + kLargePage), end - start - kLargePage);
  char* const buffer = reinterpret_cast<char*>(start);
#if defined(MADV_HUGEPAGE)
  ::madvise(buffer, kLargePage, MADV_HUGEPAGE);
#endif
  askForPages(buffer, kBufferSize);
  return buffer;
}

char* takeBuffer() {
  char* const kept = spare.take();
  return kept ? kept : mapBuffer();
}

void returnBuffer(char* buffer) { spare.keep(buffer); }
#endif

// The file name `target` followed by `tail`, the name cut short (at the
// start of a character) where the whole would be longer than a file name may
// be: a target of the longest name the file system takes can still be
// written.
QByteArray temporaryName(const QByteArray& target, const QByteArray& tail) {
  int nameEnd = target.size();
  if (nameEnd + tail.size() > NAME_MAX) {
    nameEnd = std::max(0, NAME_MAX - tail.size());
    while (nameEnd > 0 && (static_cast<unsigned char>(target[nameEnd]) & 0xC0) == 0x80) --nameEnd;
  }
  return target.left(nameEnd) + tail;
}
}  // namespace

SentenceFile::SentenceFile(const QString& path) : SentenceFile(QFile::encodeName(path)) {}

SentenceFile::SentenceFile(const QByteArray& path) : targetName(path) {
  if (!xOpen()) return;
  buffer = takeBuffer();
  if (!buffer) xFail(ENOMEM);
}

// Not closed: the lines were not all written, so the target keeps its file.
SentenceFile::~SentenceFile() {
  xDiscard();
  returnBuffer(buffer);
}

bool SentenceFile::xOpen() {
  xu::WriteTarget found(targetName);
  if (!found.find()) {
    xFail(found.errorString());
    return false;
  }
  if (found.exists() && !S_ISREG(found.status().st_mode)) {
    switch (found.openInPlace(fd)) {
      case xu::WriteTarget::Opened::InPlace:
        // Written into as it comes: no temporary file, nothing to reserve.
        inPlace = true;
        reserving = false;
        return true;
      case xu::WriteTarget::Opened::Failed:
        xFail(found.errorString());
        return false;
      case xu::WriteTarget::Opened::PlainFile:
      case xu::WriteTarget::Opened::Gone:
        break;
    }
  }
  folderFd = ::fcntl(found.folder(), F_DUPFD_CLOEXEC, 0);
  if (folderFd < 0) {
    xFail(errno);
    return false;
  }
  finalName = found.name();
  const int failure = xOpenTemporary(found.folderPath());
  if (failure != 0) {
    xCloseFolder();
    xFail(failure);
  }
  return failure == 0;
}

int SentenceFile::xOpenTemporary(const QByteArray& folderPath) {
  // A name of its own per process (runs may share an output folder); one
  // left by a run that was killed, or a cut name another file took, is
  // passed over.
  const QByteArray pid = '.' + QByteArray::number(QCoreApplication::applicationPid());
  for (int attempt = 0; attempt < 100; ++attempt) {
    partName = temporaryName(finalName, pid + (attempt ? '-' + QByteArray::number(attempt) : QByteArray()) + ".part");
    int failure = 0;
    {
      // Created and registered in one change: a removal on a signal waits
      // for it, or refuses it once begun (the process is ending). The table
      // names it by the folders walked to it, links followed.
      TemporaryFiles::Change change;
      if (!change.allowed()) return EINTR;
      registered = TemporaryFiles::add(folderPath + partName);
      fd = ::openat(folderFd, partName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0) {
        failure = errno;
        xRelease();
      }
    }
    if (fd >= 0) return 0;
    if (failure != EEXIST) return failure;
  }
  return EEXIST;
}

void SentenceFile::xFail(int errorNumber) { xFail(QString::fromLocal8Bit(std::strerror(errorNumber ? errorNumber : EIO))); }

void SentenceFile::xFail(const QString& reason) {
  error = reason;
  failed = true;
}

void SentenceFile::xDiscard() {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
    if (!inPlace) ::unlinkat(folderFd, partName.constData(), 0);
    xRelease();
  }
  xCloseFolder();
}

void SentenceFile::xCloseFolder() {
  if (folderFd >= 0) ::close(folderFd);
  folderFd = -1;
}

void SentenceFile::xRelease() {
  TemporaryFiles::release(registered);
  registered = -1;
}

void SentenceFile::setRule(const QString& description) {
  // Once per rule: the head keeps its room from one rule to the next.
  const QByteArray text = description.toUtf8();
  head.resize(text.size() + 3);
  char* out = head.data();
  out[0] = '(';
  std::memcpy(out + 1, text.constData(), static_cast<size_t>(text.size()));
  out[text.size() + 1] = ')';
  out[text.size() + 2] = ' ';
}

void SentenceFile::writeLine(const QString& sentence) {
  const QByteArray bytes = sentence.toUtf8();
  writeLine(bytes.constData(), bytes.size());
}

void SentenceFile::writeLine(const char* utf8, int size) {
  if (failed) return;
  const size_t headSize = static_cast<size_t>(head.size());
  const size_t lineSize = headSize + static_cast<size_t>(size) + 1;
  if (used + lineSize <= kBufferSize) {
    char* out = buffer + used;
    std::memcpy(out, head.constData(), headSize);
    std::memcpy(out + headSize, utf8, static_cast<size_t>(size));
    out[lineSize - 1] = '\n';
    used += lineSize;
    return;
  }
  // A line longer than the room left (or than the whole buffer) goes in pieces.
  xAppend(head.constData(), headSize);
  xAppend(utf8, static_cast<size_t>(size));
  xAppend("\n", 1);
}

const char* SentenceFile::lineHead(int& size) const {
  size = head.size();
  return head.constData();
}

char* SentenceFile::room(size_t wanted, size_t& size) {
  if (!buffer || failed) {
    size = 0;
    return nullptr;
  }
  if (kBufferSize - used < wanted) flush();
  if (failed || kBufferSize - used < wanted) {
    size = 0;
    return nullptr;
  }
  size = kBufferSize - used;
  return buffer + used;
}

void SentenceFile::commit(size_t size) { used += size; }

void SentenceFile::xAppend(const char* data, size_t size) {
  while (size > 0 && !failed) {
    if (used == kBufferSize) flush();
    const size_t room = std::min(size, kBufferSize - used);
    std::memcpy(buffer + used, data, room);
    used += room;
    data += room;
    size -= room;
  }
}

bool SentenceFile::flush() {
  if (failed) return false;
  xReserve(written + static_cast<qint64>(used));
  const char* data = buffer;
  qint64 left = static_cast<qint64>(used);
  while (left > 0) {
    // A FIFO whose reader went away fails the file, never the process.
    const ssize_t count = inPlace ? xu::writeWithoutSigpipe(fd, data, static_cast<size_t>(left))
                                  : ::write(fd, data, static_cast<size_t>(left));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      xFail(count < 0 ? errno : 0);
      break;
    }
    data += count;
    left -= count;
    written += count;
  }
  used = 0;
  return !failed;
}

void SentenceFile::xReserve(qint64 end) {
#if defined(__linux__)
  // Small files (most topics) never reserve: two more system calls each.
  if (!reserving || end <= reserved || end <= static_cast<qint64>(kBufferSize)) return;
  const qint64 from = std::max(reserved, written);
  // The size does not change, so the file is what was written.
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, from, kReserveStep) == 0)
    reserved = from + kReserveStep;
  else
    reserving = false;  // not offered by this file system: plain writes
#else
  (void)end;
#endif
}

bool SentenceFile::close() {
  if (fd < 0) return !failed;
  flush();
  if (failed) {
    xDiscard();
    return false;
  }
#if defined(__linux__)
  // Gives back the blocks reserved past the end (the size is already right:
  // a failure here costs disk space, not data).
  if (reserved > written) (void)::ftruncate(fd, written);
#endif
  // Nothing from here allocates until the temporary file is renamed or
  // removed: the error text is made last.
  int failure = ::close(fd) != 0 ? errno : 0;
  fd = -1;
  if (!inPlace) {
    // Renamed and released in one change: once a removal on a signal has
    // begun, the target stays as it was and the temporary file goes.
    TemporaryFiles::Change change;
    if (failure == 0 && !change.allowed()) failure = EINTR;
    if (failure == 0 && ::renameat(folderFd, partName.constData(), folderFd, finalName.constData()) != 0)
      failure = errno;
    if (failure != 0) ::unlinkat(folderFd, partName.constData(), 0);
    xRelease();
  }
  xCloseFolder();
  if (failure == 0) return true;
  xFail(failure);
  return false;
}

}  // namespace Dialog
}  // namespace ZE
