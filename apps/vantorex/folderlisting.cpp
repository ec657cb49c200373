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
  // The entries keep the type the listing gave for each (where the file
  // system gives one): a plain file or folder then costs no status call.
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    entries.push_back(*it);
  if (error) {
    listing.unreadable.append(shown(folder) + QStringLiteral(": ") + QString::fromStdString(error.message()));
    if (entries.empty()) return;  // a listing cut short still gives what it read
  }
  // std::string compares its bytes as unsigned values, whatever the locale.
  std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
    return a.path().filename().native() < b.path().filename().native();
  });
  for (const fs::directory_entry& entry : entries) {
    if (entry.path().filename().native().front() == '.') continue;
    // A link is looked up (followed); other types come from the listing.
    std::error_code statusError;
    const bool isFolder = entry.is_directory(statusError);
    if (statusError) continue;  // a broken link
    if (isFolder) {
      if (!entry.is_symlink(statusError)) listInto(entry.path(), listing);
    } else if (entry.is_regular_file(statusError) && !statusError) {
      listing.files.append(shown(entry.path()));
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
