#pragma once
// xu::openForReading: a QFile opened on the file that a `std::string` path
// names by its bytes. Qt 5 decodes a name into a QString and turns bytes that
// are not UTF-8 into U+FFFD, so a file opened by such a QString would be
// another (or none); the platform's paths (data paths found, the user data
// folder) are bytes, and are opened here as they stand.
//
// Contract: true with `file` open for reading (with the other flags of
// `mode`, such as Text) and owning the descriptor. False, with `file` closed,
// when the path cannot be opened or is a folder; errno then says why
// (EISDIR for a folder).
#include <QFile>
#include <string>

namespace xu {

bool openForReading(QFile& file, const std::string& path, QIODevice::OpenMode mode = QIODevice::ReadOnly);

}  // namespace xu
