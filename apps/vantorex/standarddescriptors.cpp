#include "standarddescriptors.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace ZE {
namespace Dialog {

bool openClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lower ones are open by now, so the lowest free number is this one.
    // Left open across exec, as standard descriptors are.
    int opened;
    do opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
    while (opened < 0 && errno == EINTR);
    if (opened < 0) return false;
    if (opened != fd) {
      // Another thread changed the table meanwhile: what the number holds
      // now is not known, so the run does not go on.
      ::close(opened);
      errno = EBUSY;
      return false;
    }
  }
  return true;
}

}  // namespace Dialog
}  // namespace ZE
