#include "xu/bytepath.h"

#include <filesystem>
#include <system_error>

namespace xu {

// std::filesystem keeps a path's bytes as they are on this system: its
// lexical normal form is QDir::cleanPath's but for a trailing "/" it keeps.
std::string cleanBytePath(const std::string& path) {
  if (path.empty()) return path;
  std::string cleaned = std::filesystem::path(path).lexically_normal().native();
  while (cleaned.size() > 1 && cleaned.back() == '/') cleaned.pop_back();
  return cleaned.empty() ? "." : cleaned;
}

std::string absoluteBytePath(const std::string& path) {
  if (!path.empty() && path.front() == '/') return cleanBytePath(path);
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  if (error) return cleanBytePath(path);
  return cleanBytePath((current / path).native());
}

}  // namespace xu
