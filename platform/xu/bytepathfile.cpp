/*
 * Opens a path by its raw bytes with POSIX open, rejects folders through fstat, and only then
 * hands the descriptor to QFile.
 */
#include "xu/bytepathfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xu {

bool openForReading(QFile& file, const std::string& path, QIODevice::OpenMode mode) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status {};
  int error = 0;
  if (::fstat(fd, &status) != 0)
    error = errno;
  else if (S_ISDIR(status.st_mode))
    error = EISDIR;
  else if (!file.open(fd, mode | QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
    error = EIO;
  if (error == 0) return true;
  ::close(fd);
  // Restored because close may itself overwrite errno.
  errno = error;
  return false;
}

}  // namespace xu
