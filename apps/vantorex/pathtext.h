#pragma once
// shownPath: a path's bytes as a message shows them. The driver reaches files
// by their bytes (a name that is not UTF-8 included); only what it says about
// them is decoded, where bytes that are not UTF-8 read as U+FFFD.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace ZE {
namespace Dialog {

inline QString shownPath(const QByteArray& path) { return QFile::decodeName(path); }

}  // namespace Dialog
}  // namespace ZE
