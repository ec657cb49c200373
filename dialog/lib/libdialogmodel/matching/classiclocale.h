#pragma once
// The model files hold their numbers in one form ("0.25", no digit grouping)
// whatever locale the host process made global: every stream that reads or
// writes them is imbued with the classic locale right after it is made.
#include <locale>

namespace ZE {
namespace Dialog {

template <class Stream>
Stream& inClassicLocale(Stream& stream) {
  stream.imbue(std::locale::classic());
  return stream;
}

}  // namespace Dialog
}  // namespace ZE
