#include "memorylimits.h"

#if defined(__linux__)
#include <sys/resource.h>

#include <fstream>
#endif

namespace ZE {
namespace Dialog {

bool memoryIsLimited() {
#if defined(__linux__)
  for (const int resource : {RLIMIT_DATA, RLIMIT_AS}) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY) return true;
  }
  std::ifstream overcommit("/proc/sys/vm/overcommit_memory");
  int mode = 0;
  return overcommit >> mode && mode == 2;
#else
  return false;
#endif
}

}  // namespace Dialog
}  // namespace ZE
