#pragma once
// listFolderFiles: every file under a folder, in an order that does not depend
// on the file system, so a run loads its topics in the same order everywhere.
//
// Contract:
// - Depth first; the entries of each folder in byte order of their names, the
//   files of a sub-folder at the sub-folder's place in that order.
// - Hidden entries (names starting with ".") are passed over; a symbolic
//   link to a file counts as a file, one to a folder is not followed. An
//   entry that leads to no plain file or folder (a FIFO, a socket, a device,
//   a broken link, a loop of links) is no file: it is listed in `notFiles`
//   with the reason, and never opened (a FIFO would wait for a writer).
// - A folder that cannot be read is no silent gap: it is listed in
//   `unreadable` with the reason, and the walk goes on with the rest.
// - Paths are bytes, as the file system names them (never decoded, so a
//   name that is not UTF-8 is reached as it stands): the folder's path as
//   given, joined with "/" to the names. Only the messages in `unreadable`
//   show them decoded.
// - Memory running out is thrown (std::bad_alloc), never a silent gap.
#include <QByteArray>
#include <QList>
#include <QStringList>

namespace ZE {
namespace Dialog {

struct FolderListing {
  QList<QByteArray> files;
  // "<folder>: <reason>" for each folder that could not be read.
  QStringList unreadable;
  // An entry that is neither a file nor a folder, and why.
  struct NotFile {
    QByteArray path;
    QString reason;
  };
  QList<NotFile> notFiles;
};

FolderListing listFolderFiles(const QByteArray& folder);

}  // namespace Dialog
}  // namespace ZE
