#pragma once
// Helpers for the fast roads that treat ASCII text apart: lower-casing maps
// ASCII characters one to one, so such text can be compared and hashed
// without building a lower-cased copy.
#include <QString>

namespace ZE {
namespace Dialog {

inline bool isAsciiText(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() >= 0x80)
      return false;
  return true;
}

inline ushort asciiLower(ushort c) { return c >= 'A' && c <= 'Z' ? static_cast<ushort>(c + ('a' - 'A')) : c; }

// The FNV-1a hash of the UTF-16 units of `text`, ASCII letters lower-cased.
inline uint asciiLoweredHash(const QChar* text, int size) {
  uint hash = 2166136261u;
  for (int i = 0; i < size; ++i) {
    hash ^= asciiLower(text[i].unicode());
    hash *= 16777619u;
  }
  return hash;
}

}  // namespace Dialog
}  // namespace ZE
