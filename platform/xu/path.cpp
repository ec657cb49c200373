/*
 * These functions answer the data-file search folders from one process-wide Folders record that
 * holds test overrides under a mutex. Each public function locks the record, then either uses an
 * override when its flag is set or recomputes the default from the environment on that call, so
 * environment changes are seen at once. findData takes its folder list from dataPaths and tests
 * each candidate on disk after the lock is released.
 */
#include "xu/path.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef VX_DEFAULT_DATA_DIR
// An empty default means no project data folder; defaultDataFolders tests its first character.
#define VX_DEFAULT_DATA_DIR ""
#endif
#ifndef VX_INSTALL_PREFIX
#define VX_INSTALL_PREFIX "/usr/local"
#endif

namespace xu {
namespace path {
namespace {

struct Folders {
  std::mutex mutex;
  // Each flag tells whether the matching field overrides the default, so an override may itself be
  // empty.
  bool customUser = false, customData = false, customPrefix = false;
  std::string user;
  std::vector<std::string> data;
  std::string prefix;
};

Folders& folders() {
  static Folders instance;
  return instance;
}

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// The account's home folder from the password database; empty when it has
// no entry or none is named there.
std::string accountHome() {
  struct passwd entry;
  struct passwd* found = nullptr;
  // sysconf answers -1 when it has no suggestion; 1024 bytes are then tried first.
  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 1024);
  for (;;) {
    const int failure = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    // Only ERANGE (buffer too small) retries, doubling 1024, 2048 and so on until 1 MiB; any other
    // failure, or no entry, leaves found null.
    if (failure != ERANGE || buffer.size() >= (size_t{1} << 20)) break;
    buffer.resize(buffer.size() * 2);
  }
  return found && found->pw_dir ? std::string(found->pw_dir) : std::string();
}

// Empty when there is no home folder: never a folder shared with other
// users (another one could create it first and fill it, or read it).
std::string defaultUserFolder() {
  std::string folder = env("VANTOREX_USER_DATA_DIR");
  if (!folder.empty()) return folder;
  folder = env("XDG_DATA_HOME");
  // XDG_DATA_HOME gets only "/vantorex", whereas a home folder gets "/.local/share/vantorex".
  if (!folder.empty()) return folder + "/vantorex";
  folder = env("HOME");
  if (folder.empty()) folder = accountHome();
  if (folder.empty()) return std::string();
  return folder + "/.local/share/vantorex";
}

// An override is used as given: setUserDataFolder("") means no user folder, so dataPaths leaves it
// out and userWritableDataPath answers empty.
std::string userFolder(Folders& f) { return f.customUser ? f.user : defaultUserFolder(); }

std::string currentPrefix(Folders& f) { return f.customPrefix ? f.prefix : std::string(VX_INSTALL_PREFIX); }

std::vector<std::string> defaultDataFolders(Folders& f) {
  std::vector<std::string> result;
  std::string list = env("VANTOREX_DATA_DIRS");
  if (!list.empty()) {
    std::stringstream stream(list);
    std::string item;
    // Empty items are skipped: "/a::/b" gives "/a" and "/b". A list of only colons yields no
    // folders, and the defaults below are not added either.
    while (std::getline(stream, item, ':'))
      if (!item.empty()) result.push_back(item);
    return result;
  }
  if (*VX_DEFAULT_DATA_DIR) result.push_back(VX_DEFAULT_DATA_DIR);
  // With no override the prefix is VX_INSTALL_PREFIX, by default "/usr/local/share/vantorex".
  result.push_back(currentPrefix(f) + "/share/vantorex");
  return result;
}

// join("/x", "") is "/x" and join("", "f") is "f", so empty applications or files add no slash.
std::string join(const std::string& folder, const std::string& part) {
  if (part.empty()) return folder;
  if (folder.empty()) return part;
  return folder + "/" + part;
}

bool exists(const std::string& file) {
  struct stat info;
  // Any successful stat counts, a file or a folder; a path stat cannot reach counts as missing.
  return ::stat(file.c_str(), &info) == 0;
}

}  // namespace

std::vector<std::string> dataPaths(const std::string& application, bool excludeUserWritable) {
  Folders& f = folders();
  std::lock_guard<std::mutex> lock(f.mutex);
  std::vector<std::string> result;
  if (!excludeUserWritable) {
    const std::string user = userFolder(f);
    if (!user.empty()) result.push_back(join(user, application));
  }
  // A data-folder override replaces every default, so an empty list leaves only the user folder.
  for (const std::string& folder : f.customData ? f.data : defaultDataFolders(f))
    result.push_back(join(folder, application));
  return result;
}

std::string findData(const std::string& application, const std::string& file, bool excludeUserWritable) {
  // dataPaths answers a copy, so the disk checks here run without the lock.
  for (const std::string& folder : dataPaths(application, excludeUserWritable)) {
    std::string candidate = join(folder, file);
    if (exists(candidate)) return candidate;
  }
  return std::string();
}

std::string userWritableDataPath(const std::string& application, const std::string& file) {
  Folders& f = folders();
  std::lock_guard<std::mutex> lock(f.mutex);
  const std::string user = userFolder(f);
  if (user.empty()) return std::string();
  // User "/h/.local/share/vantorex", application "A", file "F" give
  // "/h/.local/share/vantorex/A/F".
  return join(join(user, application), file);
}

std::string sdkPrefix() {
  Folders& f = folders();
  std::lock_guard<std::mutex> lock(f.mutex);
  return currentPrefix(f);
}

void setUserDataFolder(const std::string& folder) {
  Folders& f = folders();
  std::lock_guard<std::mutex> lock(f.mutex);
  f.customUser = true;
  f.user = folder;
}

void setDataFolders(const std::vector<std::string>& list) {
  Folders& f = folders();
  std::lock_guard<std::mutex> lock(f.mutex);
  f.customData = true;
  f.data = list;
}

void setSdkPrefix(const std::string& prefix) {
  Folders& f = folders();
  std::lock_guard<std::mutex> lock(f.mutex);
  f.customPrefix = true;
  f.prefix = prefix;
}

void resetFolders() {
  Folders& f = folders();
  std::lock_guard<std::mutex> lock(f.mutex);
  // Clearing the flags makes every later call recompute its defaults from the environment.
  f.customUser = f.customData = f.customPrefix = false;
  f.user.clear();
  f.data.clear();
  f.prefix.clear();
}

}  // namespace path
}  // namespace xu
