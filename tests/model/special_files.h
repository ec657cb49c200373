#pragma once
// Entries that are no plain file, made at a path for the tests of the
// sentence files' targets (the model's and the tool's).
#include <QByteArray>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ZE {
namespace Dialog {
namespace test {

// A socket bound at `path` (its listener closed: the entry stays); false,
// with errno set, where none can be.
inline bool makeSocket(const QByteArray& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (static_cast<size_t>(path.size()) >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()) + 1);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return false;
  const bool bound = ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(listener);
  return bound;
}

// A FIFO made at `path` and a reader of it that does not wait for data; the
// reader's descriptor, or -1 with errno set.
inline int makeFifoWithReader(const QByteArray& path) {
  if (::mkfifo(path.constData(), 0600) != 0) return -1;
  return ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

// Takes up to `count` bytes from the FIFO `reader` (opened without waiting)
// once a writer comes, then closes it, so that the writer's reader leaves in
// the midst of a write larger than a pipe holds; the bytes taken.
inline size_t readThenLeave(int reader, size_t count) {
  pollfd ready{reader, POLLIN, 0};
  char piece[64];
  size_t got = 0;
  while (got < count && ::poll(&ready, 1, -1) > 0) {
    const ssize_t read = ::read(reader, piece, std::min(sizeof piece, count - got));
    if (read == 0 || (read < 0 && errno != EAGAIN && errno != EINTR)) break;
    if (read > 0) got += static_cast<size_t>(read);
  }
  ::close(reader);
  return got;
}

// Whether the entry of the case `name` was made at `path`; where it was not
// (this system refuses it), says so as a skipped case and removes what was.
inline bool madeOrSkipped(const char* name, bool made, const QByteArray& path) {
  if (made) return true;
  std::cout << "[ SKIPPED  ] " << name << ": " << std::strerror(errno) << std::endl;
  ::unlink(path.constData());
  return false;
}

}  // namespace test
}  // namespace Dialog
}  // namespace ZE
