#include "xu/bytepath.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include <unistd.h>

namespace xu {

std::string cleanBytePath(const std::string& path) {
  if (path.empty()) return path;
  const bool absolute = path.front() == '/';
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
        continue;
      }
      if (absolute) continue;  // the root's parent is the root
    }
    parts.push_back(std::move(part));
  }
  std::string cleaned = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) cleaned += '/';
    cleaned += parts[i];
  }
  return cleaned.empty() ? "." : cleaned;
}

std::string absoluteBytePath(const std::string& path) {
  if (!path.empty() && path.front() == '/') return cleanBytePath(path);
  // getcwd with no buffer allocates one of the size the path needs.
  const std::unique_ptr<char, decltype(&std::free)> current(::getcwd(nullptr, 0), &std::free);
  if (!current) return cleanBytePath(path);
  return cleanBytePath(std::string(current.get()) + '/' + path);
}

}  // namespace xu
