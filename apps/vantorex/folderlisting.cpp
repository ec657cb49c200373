#include "folderlisting.h"

#include <QFile>
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace ZE {
namespace Dialog {

namespace fs = std::filesystem;

namespace {

QString shown(const fs::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.native())); }

// QDir would hide a folder it cannot list behind an empty listing, so the
// folders are read here, where every failure has its reason.
void listInto(const fs::path& folder, FolderListing& listing) {
  std::error_code error;
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    entries.push_back(it->path());
  if (error) {
    listing.unreadable.append(shown(folder) + QStringLiteral(": ") + QString::fromStdString(error.message()));
    if (entries.empty()) return;  // a listing cut short still gives what it read
  }
  // std::string compares its bytes as unsigned values, whatever the locale.
  std::sort(entries.begin(), entries.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
  for (const fs::path& entry : entries) {
    if (entry.filename().native().front() == '.') continue;
    std::error_code statusError;
    const fs::file_status target = fs::status(entry, statusError);
    if (statusError) continue;  // a broken link
    if (fs::is_directory(target)) {
      if (!fs::is_symlink(fs::symlink_status(entry, statusError))) listInto(entry, listing);
    } else if (fs::is_regular_file(target)) {
      listing.files.append(shown(entry));
    }
  }
}

}  // namespace

FolderListing listFolderFiles(const QString& folder) {
  FolderListing listing;
  listInto(fs::path(QFile::encodeName(folder).toStdString()), listing);
  return listing;
}

}  // namespace Dialog
}  // namespace ZE
