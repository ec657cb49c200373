// Base64 (RFC 4648 alphabet) of a ZEValue's byte payload. The writer breaks
// the text after every 72 characters, as the peers that read it expect; the
// reader skips anything outside the alphabet, so those breaks cost nothing.
#include <cstdint>
#include <cstring>

#include "zevalue.h"

namespace ZE {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Groups of three bytes per line of output.
constexpr std::size_t kGroupsPerLine = 18;

int decodeDigit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

void decode(const char* text, std::vector<char>& bytes) {
  if (!text) return;
  std::uint32_t word = 0;
  int digits = 0;
  for (const char* p = text; *p && *p != '='; ++p) {
    const int digit = decodeDigit(*p);
    if (digit < 0) continue;
    word = (word << 6) | static_cast<std::uint32_t>(digit);
    if (++digits == 4) {
      bytes.push_back(static_cast<char>((word >> 16) & 0xFF));
      bytes.push_back(static_cast<char>((word >> 8) & 0xFF));
      bytes.push_back(static_cast<char>(word & 0xFF));
      word = 0;
      digits = 0;
    }
  }
  // A final group cut short, by "=" or by the end of the text alike.
  if (digits == 2) {
    bytes.push_back(static_cast<char>((word >> 4) & 0xFF));
  } else if (digits == 3) {
    bytes.push_back(static_cast<char>((word >> 10) & 0xFF));
    bytes.push_back(static_cast<char>((word >> 2) & 0xFF));
  }
}

}  // namespace

void ZEValue::toBase64(std::string& out) const {
  if (m_type != TypeObject) xAssertType(TypeBinary);
  const std::vector<char>& bytes = *m_payload.bytes;
  const std::size_t count = bytes.size();
  out.reserve(out.size() + (count * 4) / 3 + count / (3 * kGroupsPerLine) + 4);
  const auto byteAt = [&bytes](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
  const std::size_t groups = count / 3;
  for (std::size_t g = 0; g < groups; ++g) {
    const std::uint32_t word = (byteAt(3 * g) << 16) | (byteAt(3 * g + 1) << 8) | byteAt(3 * g + 2);
    out += kAlphabet[(word >> 18) & 63];
    out += kAlphabet[(word >> 12) & 63];
    out += kAlphabet[(word >> 6) & 63];
    out += kAlphabet[word & 63];
    if ((g + 1) % kGroupsPerLine == 0) out += '\n';
  }
  const std::size_t rest = count - 3 * groups;
  if (rest == 1) {
    const std::uint32_t word = byteAt(3 * groups) << 16;
    out += kAlphabet[(word >> 18) & 63];
    out += kAlphabet[(word >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    const std::uint32_t word = (byteAt(3 * groups) << 16) | (byteAt(3 * groups + 1) << 8);
    out += kAlphabet[(word >> 18) & 63];
    out += kAlphabet[(word >> 12) & 63];
    out += kAlphabet[(word >> 6) & 63];
    out += '=';
  }
}

bool ZEValue::fromBase64(const char* text) {
  // Decoded aside and stored at the end: text may be this value's own string.
  std::vector<char> bytes;
  if (text) bytes.reserve((std::strlen(text) * 3) / 4 + 1);
  decode(text, bytes);
  if (m_type != TypeBinary) {
    clear();
    m_type = TypeBinary;
    m_payload.bytes = new std::vector<char>();
  }
  m_payload.bytes->swap(bytes);
  return true;
}

bool ZEValue::fromBase64Object(const char* text) {
  fromBase64(text);
  // Object and Binary share the byte-vector payload.
  m_type = TypeObject;
  return true;
}

}  // namespace ZE
