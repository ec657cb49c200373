#pragma once
// A path's bytes as messages show them. The driver reaches files by their
// bytes (a name that is not UTF-8 included); only what it says about them is
// decoded, where bytes that are not UTF-8 read as U+FFFD.
//
// `shownPath` is for log lines: it decodes inside the log stream, so a
// message composed when memory ran out (often what it reports) is cut
// there rather than throwing. `decodedPath` gives the text itself.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <ostream>

namespace ZE {
namespace Dialog {

inline QString decodedPath(const QByteArray& path) { return QFile::decodeName(path); }

struct ShownPath {
  const QByteArray& path;
};

inline ShownPath shownPath(const QByteArray& path) { return ShownPath{path}; }

inline std::ostream& operator<<(std::ostream& stream, ShownPath shown) {
  return stream << decodedPath(shown.path).toStdString();
}

}  // namespace Dialog
}  // namespace ZE
