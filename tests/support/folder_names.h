#pragma once
// The names in a folder named by its bytes (never decoded), "." and ".."
// left out, in byte order; none when it cannot be read.
#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

namespace test {

inline std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* listing = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(listing)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(listing);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace test
