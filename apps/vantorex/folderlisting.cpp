#include "folderlisting.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include "pathtext.h"

namespace ZE {
namespace Dialog {

namespace {

QString shown(const std::string& path) { return decodedPath(QByteArray::fromStdString(path)); }

QString reason(int error) { return QString::fromStdString(std::error_code(error, std::system_category()).message()); }

QString notAFile(unsigned char type) {
  switch (type) {
    case DT_FIFO:
      return QStringLiteral("not a regular file: a FIFO");
    case DT_SOCK:
      return QStringLiteral("not a regular file: a socket");
    case DT_CHR:
    case DT_BLK:
      return QStringLiteral("not a regular file: a device");
    default:
      return QStringLiteral("not a regular file");
  }
}

struct Entry {
  std::string name;
  unsigned char type;  // as the listing gave it (DT_UNKNOWN where the file system gives none)
};

struct CloseFolder {
  void operator()(DIR* folder) const { ::closedir(folder); }
};

// QDir would hide a folder it cannot list behind an empty listing, and the
// standard library's folder iterators end the process when memory runs out
// (their inner steps are noexcept), so the folders are read here, with the
// system's calls: every failure has its reason, and running out of memory
// is an exception like anywhere else.
void listInto(const std::string& folder, FolderListing& listing) {
  std::vector<Entry> entries;
  int error = 0;
  {
    const std::unique_ptr<DIR, CloseFolder> stream(::opendir(folder.c_str()));
    if (!stream) {
      listing.unreadable.append(shown(folder) + QStringLiteral(": ") + reason(errno));
      return;
    }
    for (;;) {
      errno = 0;
      const dirent* const entry = ::readdir(stream.get());
      if (!entry) {
        error = errno;
        break;
      }
      // Hidden entries, "." and ".." among them, are passed over.
      if (entry->d_name[0] != '.') entries.push_back(Entry{entry->d_name, entry->d_type});
    }
  }
  if (error) {
    listing.unreadable.append(shown(folder) + QStringLiteral(": ") + reason(error));
    if (entries.empty()) return;  // a listing cut short still gives what it read
  }
  // std::string compares its bytes as unsigned values, whatever the locale.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + '/';
  for (const Entry& entry : entries) {
    const std::string path = prefix + entry.name;
    // The type the listing gave costs no status call; a link is looked up
    // (followed), and a link to a folder is not walked into.
    unsigned char type = entry.type;
    bool link = type == DT_LNK;
    if (type == DT_UNKNOWN || link) {
      struct stat status {};
      if (type == DT_UNKNOWN && ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) link = true;
      if (::stat(path.c_str(), &status) != 0) {  // a broken link, a loop of links
        listing.notFiles.append({QByteArray::fromStdString(path), reason(errno)});
        continue;
      }
      type = S_ISDIR(status.st_mode)    ? DT_DIR
             : S_ISREG(status.st_mode)  ? DT_REG
             : S_ISFIFO(status.st_mode) ? DT_FIFO
             : S_ISSOCK(status.st_mode) ? DT_SOCK
             : S_ISCHR(status.st_mode)  ? DT_CHR
             : S_ISBLK(status.st_mode)  ? DT_BLK
                                        : DT_UNKNOWN;
    }
    if (type == DT_DIR) {
      if (!link) listInto(path, listing);
    } else if (type == DT_REG) {
      listing.files.append(QByteArray::fromStdString(path));
    } else {
      listing.notFiles.append({QByteArray::fromStdString(path), notAFile(type)});
    }
  }
}

}  // namespace

FolderListing listFolderFiles(const QByteArray& folder) {
  FolderListing listing;
  listInto(folder.toStdString(), listing);
  return listing;
}

}  // namespace Dialog
}  // namespace ZE
