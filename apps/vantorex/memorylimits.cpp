#include "memorylimits.h"

#if defined(__linux__)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <initializer_list>
#endif

namespace ZE {
namespace Dialog {

bool memoryIsLimited() noexcept {
#if defined(__linux__)
  for (const int resource : {RLIMIT_DATA, RLIMIT_AS}) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY) return true;
  }
  // Read with plain system calls: this runs before anything could catch an
  // exception (a stream allocates), and allocating here may fail.
  const int file = ::open("/proc/sys/vm/overcommit_memory", O_RDONLY | O_CLOEXEC);
  if (file < 0) return false;
  char mode = 0;
  const ssize_t count = ::read(file, &mode, 1);
  ::close(file);
  return count == 1 && mode == '2';
#else
  return false;
#endif
}

}  // namespace Dialog
}  // namespace ZE
