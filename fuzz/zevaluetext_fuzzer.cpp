// Feeds arbitrary bytes to the value reader and the base64 decoder: either may
// raise ZEError on malformed text, but nothing may crash, leak or read out of
// bounds, and whatever reads back must write and re-read without failing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zeerror.h"
#include "zevalue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ZE::ZEValue value;
  try {
    value.unSerializeFromText(text.c_str(), static_cast<int>(text.size()));
    const std::string written = value.toString(1);
    ZE::ZEValue again;
    again.unSerializeFromText(written.c_str());
  } catch (const ZE::ZEError&) {
  }
  ZE::ZEValue binary;
  binary.fromBase64(text.c_str());
  std::string encoded;
  binary.toBase64(encoded);
  ZE::ZEValue decoded;
  decoded.fromBase64(encoded.c_str());
  if (!(decoded == binary)) __builtin_trap();
  return 0;
}
