#pragma once
// Paths as the file system's bytes, cleaned the way QDir::cleanPath cleans a
// QString, without decoding them: Qt 5 turns bytes that are not UTF-8 into
// U+FFFD, so a folder cleaned as a QString would be another.
//
// Contract:
// - `cleanBytePath`: runs of "/" as one, "." parts dropped, a ".." part
//   taking the part before it away (a ".." at the root dropped, a leading
//   one of a relative path kept), no trailing "/" but on the root; an empty
//   path stays empty and a relative path that cleans to nothing is ".".
//   Purely textual: no look-up, links not resolved.
// - `absoluteBytePath`: a relative path joined to the current folder (by its
//   bytes) first, then cleaned; the path cleaned as it stands when the
//   current folder cannot be had.
#include <string>

namespace xu {

std::string cleanBytePath(const std::string& path);
std::string absoluteBytePath(const std::string& path);

}  // namespace xu
