#include "standarddescriptors.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace ZE {
namespace Dialog {

namespace {

// Linux's null device: character device 1, 3.
bool isNullDevice(const struct stat& status) {
  return S_ISCHR(status.st_mode) && ::major(status.st_rdev) == 1 && ::minor(status.st_rdev) == 3;
}

}  // namespace

bool openClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lower ones are open by now, so the lowest free number is this one.
    // Opened without waiting: whatever the name leads to is looked at
    // before it is used, and something else than the null device (a FIFO
    // or a file bound over it) is closed untouched. Left open across exec,
    // as standard descriptors are.
    int opened;
    do opened = ::open("/dev/null", O_RDWR | O_NOCTTY | O_NONBLOCK);
    while (opened < 0 && errno == EINTR);
    if (opened < 0) return false;
    struct stat status {};
    int flags = -1;
    int error = 0;
    if (::fstat(opened, &status) != 0) error = errno;
    else if (!isNullDevice(status)) error = ENODEV;
    // As a plain open would have left it.
    else if ((flags = ::fcntl(opened, F_GETFL)) < 0 || ::fcntl(opened, F_SETFL, flags & ~O_NONBLOCK) != 0)
      error = errno;
    // Another thread changed the table meanwhile: what the number holds
    // now is not known, so the run does not go on.
    else if (opened != fd) error = EBUSY;
    if (error != 0) {
      ::close(opened);
      errno = error;
      return false;
    }
  }
  return true;
}

}  // namespace Dialog
}  // namespace ZE
