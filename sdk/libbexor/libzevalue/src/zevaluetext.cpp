// The text forms of ZEValue: the diagnostic writer at its verbosities, the
// reader of the compact form, and the self-test that round-trips one sample.
// Numbers go through <charconv> and classic-locale streams because the
// process locale is whatever the environment gave Qt.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <locale>
#include <ostream>
#include <sstream>

#include "zeerror.h"
#include "zevalue.h"

namespace ZE {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// True when text starts with word (lower case), ignoring case; a text that
// ends before the word does not match.
bool startsWithNoCase(const char* text, const char* word) {
  // Only text is lowered, so word must already be lower case. The !*text test stops at the end of
  // text: "tr" against "true" fails at the third character instead of reading past the NUL.
  for (; *word; ++text, ++word) {
    if (!*text || lower(*text) != *word) return false;
  }
  return true;
}

// Accepts both letter cases. The -1 for a non-digit is what makes deduceType mark the text as not
// a number, and what ends the digit loop of hexaAsciiToInt.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void appendHex(std::string& out, std::uint64_t word) {
  char buffer[32];
  // At least eight upper-case digits, zero padded: 255 gives 000000FF, while a 64-bit address may
  // take up to sixteen.
  std::snprintf(buffer, sizeof buffer, "%08llX", static_cast<unsigned long long>(word));
  out += buffer;
}

template <typename Number>
void appendDecimal(std::string& out, Number number) {
  char buffer[32];
  // Writes in the C locale whatever the process locale is; 32 characters hold any integer of up to
  // 64 bits.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  out.append(buffer, result.ptr);
}

// "%.6g" in the C locale.
void appendFloat(std::string& out, float number) {
  char buffer[64];
  // General format with six significant digits, like "%.6g": 2.5 gives "2.5" and 1234567.0f gives
  // "1.23457e+06".
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, 6);
  out.append(buffer, result.ptr);
}

// The number of characters the reader may look at: up to maxChars or the end.
long boundedLength(const char* text, int maxChars) {
  // Stops at the first NUL or at maxChars, whichever comes first: "12,3" with maxChars 2 gives 2,
  // so the reader sees only "12".
  long length = 0;
  while (length < maxChars && text[length]) ++length;
  return length;
}

// Returns end when the window holds only blanks.
long skipBlanks(const char* text, long position, long end) {
  while (position < end && isBlank(text[position])) ++position;
  return position;
}

[[noreturn]] void throwUnexpected(char c, const char* text) {
  // The message quotes the whole text up to its NUL, not only the window the reader was given.
  throw ZEError("ZEValue", "deduceType",
                std::string("unexpected character: '") + c + "' in string: '" + text + "'");
}

}  // namespace

// ---- writing ----------------------------------------------------------------

std::uint64_t ZEValue::xPayloadWord() const {
  // The word shown at verbosity 2 and above: the address of a heap payload, or the raw bits of a
  // scalar. A Float's bits are copied with memcpy, so 1.0f shows as 3F800000, and a Bool is
  // reduced to 0 or 1 whatever byte it holds.
  switch (m_type) {
    case TypeArray: return reinterpret_cast<std::uintptr_t>(m_payload.array);
    case TypeBool: return xBoolByte() != 0 ? 1u : 0u;
    case TypeInt: return static_cast<std::uint32_t>(m_payload.integer);
    case TypeFloat: {
      std::uint32_t bits;
      static_assert(sizeof bits == sizeof m_payload.real, "float is 32 bits");
      std::memcpy(&bits, &m_payload.real, sizeof bits);
      return bits;
    }
    case TypeString: return reinterpret_cast<std::uintptr_t>(m_payload.string);
    case TypeObject:
    case TypeBinary: return reinterpret_cast<std::uintptr_t>(m_payload.bytes);
    default: return 0;
  }
}

std::string ZEValue::toString(int verbosity) const {
  std::string out;
  out.reserve(1024);
  xAppendText(out, verbosity);
  return out;
}

// Levels are cumulative: each higher verbosity keeps the text of the lower one and adds headers or
// tags. Arrays recurse at the same verbosity, so at level 1 an Array holding 1 and "a" writes [1,
// "a"], which the compact reader takes back.
void ZEValue::xAppendText(std::string& out, int v) const {
  if (v <= 0) return;
  if (v >= 3) out += "\n<ZeValue>";
  if (v >= 2) {
    out += "ZeValue at 0x";
    appendHex(out, reinterpret_cast<std::uintptr_t>(this));
    out += ", Type: ";
    out += TypeToString(m_type);
    out += ", Value: 0x";
    appendHex(out, xPayloadWord());
    out += ", ";
  }
  switch (m_type) {
    case TypeInvalid: break;
    case TypeArray: {
      const std::vector<ZEValue>& elements = *m_payload.array;
      // At level 3 the brackets give way to <Vector> tags, so only levels 1 and 2 keep the bracket
      // form.
      out += v < 3 ? "[" : "\n<Vector>";
      if (v >= 2) {
        out += "Vector of ";
        appendDecimal(out, elements.size());
        out += " elem(s):";
      }
      for (std::size_t i = 0; i < elements.size(); ++i) {
        if (v < 3) {
          // ", " goes only between elements. The reader splits at the comma and skips the blank,
          // so this reads back.
          if (i > 0) out += ", ";
          elements[i].xAppendText(out, v);
        } else {
          out += "\n<elem>\n";
          elements[i].xAppendText(out, v);
          out += "\n</elem>";
        }
      }
      out += v < 3 ? "]" : "\n</Vector>";
      break;
    }
    case TypeBool:
      if (v >= 2) out += "Bool:";
      out += xBoolByte() != 0 ? "true" : "false";
      break;
    case TypeInt:
      if (v >= 2) {
        out += "Int: 0x";
        appendHex(out, static_cast<std::uint32_t>(m_payload.integer));
        out += " (";
      }
      appendDecimal(out, m_payload.integer);
      if (v >= 2) out += ")";
      if (v >= 3) out += "\n";
      break;
    case TypeFloat:
      if (v >= 2) out += "Float: ";
      appendFloat(out, m_payload.real);
      if (v >= 3) out += "\n";
      break;
    case TypeString:
      if (v >= 2) {
        out += "String of size ";
        appendDecimal(out, m_payload.string->size());
        out += ": ";
      }
      // The contents are written as they are between double quotes, with no escaping.
      out += '"';
      out += *m_payload.string;
      out += '"';
      if (v >= 3) out += "\n";
      break;
    // Object bytes are appended raw at every verbosity, with no header.
    case TypeObject: out.append(m_payload.bytes->begin(), m_payload.bytes->end()); break;
    case TypeBinary:
      if (v >= 3) {
        out += "\n<Binary>Binary: ";
        appendDecimal(out, m_payload.bytes->size());
        out += " bytes(s):\n";
      }
      // Each byte is written as a backslash and its unsigned decimal value: bytes 0x41 and 0xFF
      // give \65\255.
      for (char byte : *m_payload.bytes) {
        out += '\\';
        appendDecimal(out, static_cast<unsigned int>(static_cast<unsigned char>(byte)));
      }
      if (v >= 3) out += "</Binary>\n";
      break;
  }
  if (v >= 3) out += "\n</ZeValue>\n";
}

// Streams the compact form (verbosity 1).
std::ostream& operator<<(std::ostream& stream, const ZEValue& value) { return stream << value.toString(1); }

std::string ZEValue::binaryToString() const {
  // An Object passes. Any type other than Binary throws the Binary type error.
  if (m_type != TypeObject) xAssertType(TypeBinary);
  std::string out;
  const std::vector<char>& bytes = *m_payload.bytes;
  // Capped at 100 bytes: bytes 65 and 200 give "chr(65)+chr(200)".
  const std::size_t count = bytes.size() < 100 ? bytes.size() : 100;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += '+';
    out += "chr(";
    appendDecimal(out, static_cast<unsigned int>(static_cast<unsigned char>(bytes[i])));
    out += ')';
  }
  return out;
}

// ---- reading ----------------------------------------------------------------

ZEValue::Type ZEValue::deduceType(const char* text, int maxChars) {
  // A negative maxChars throws before the text is looked at. A null or empty text is Invalid.
  if (maxChars < 0) throw ZEError("ZEValue", "deduceType", "negative size: " + std::to_string(maxChars));
  if (!text || !*text) return TypeInvalid;
  bool sawNonBlank = false;
  bool isNumber = true;
  bool sawDot = false;
  bool sawX = false;
  // Blanks are skipped wherever they are. The first quote or bracket decides the type at once;
  // otherwise each character keeps or clears isNumber.
  for (long i = 0; i < maxChars && text[i]; ++i) {
    const char c = text[i];
    if (isBlank(c)) continue;
    sawNonBlank = true;
    if (c == '"' || c == '\'') return TypeString;
    if (c == '[') return TypeArray;
    // Checked at each non-blank position and ignoring case, so "TRUE" and "False" both give Bool.
    if (startsWithNoCase(text + i, "true") || startsWithNoCase(text + i, "false")) return TypeBool;
    // Matches only when the NUL follows right after the word. "none " does not match, and because
    // 'n' is not a hex digit it ends in the unknown-format throw.
    if (startsWithNoCase(text + i, "none") && text[i + 4] == '\0') return TypeInvalid;
    // 'x' and '.' may each appear once and never together: "0x1F" is Int, "1.5" is Float, and
    // "0x1.5" throws.
    if (c == 'x') {
      if (sawX || sawDot) throwUnexpected('x', text);
      sawX = true;
    } else if (c == '.') {
      if (sawDot || sawX) throwUnexpected('.', text);
      sawDot = true;
    } else if (!(hexDigit(c) >= 0 || c == '-')) {
      isNumber = false;
    }
  }
  // A text of blanks alone, such as " ", is Invalid.
  if (!sawNonBlank) return TypeInvalid;
  // "-18" gives Int and " 18.1654" gives Float.
  if (isNumber) return sawDot ? TypeFloat : TypeInt;
  throw ZEError("ZEValue", "deduceType", std::string("unknown format in string: '") + text + "'");
}

int ZEValue::hexaAsciiToInt(const char* text) {
  // Digits are read after the first 'x' anywhere in the text. Blanks after it are skipped, and the
  // first other non-hex character stops the loop: " 0x1FF " gives 511.
  const char* x = text ? std::strchr(text, 'x') : nullptr;
  if (!x) {
    std::printf("WARNING: hexaAsciiToInt called without 0x, returning 0 (string was: '%s')\n", text ? text : "");
    std::fflush(stdout);
    return 0;
  }
  // Unsigned so that long inputs wrap instead of overflowing.
  std::uint32_t result = 0;
  for (const char* p = x + 1; *p; ++p) {
    if (isBlank(*p)) continue;
    const int digit = hexDigit(*p);
    if (digit < 0) break;
    result = result * 16u + static_cast<std::uint32_t>(digit);
  }
  // Only the low 32 bits are kept, reinterpreted as signed: "0xFFFFFFFF" gives -1, and
  // "0x1FFFFFFFF" gives the same.
  return static_cast<int>(result);
}

void ZEValue::unSerializeFromText(const char* text, int maxChars) {
  if (maxChars < 0)
    throw ZEError("ZEValue", "unSerializeFromText", "negative size: " + std::to_string(maxChars));
  // Read into a fresh value first: text may be this value's own string.
  ZEValue result;
  try {
    result.xReadText(text, maxChars, 0);
  } catch (...) {
    // The partly read result replaces the previous contents before the error propagates, so the
    // old value is lost either way.
    swap(result);  // what was read before the error stays
    throw;
  }
  swap(result);
}

void ZEValue::xReadText(const char* text, int maxChars, int depth) {
  // Clears first, so a text of blanks leaves this value Invalid.
  clear();
  const Type type = deduceType(text, maxChars);
  if (type == TypeInvalid) return;
  const long end = boundedLength(text, maxChars);
  const long start = skipBlanks(text, 0, end);
  switch (type) {
    // True only when the first non-blank characters spell "true" in any case. Any other Bool text
    // gives false.
    case TypeBool: *this = startsWithNoCase(text + start, "true"); break;
    case TypeInt: {
      const std::string number(text + start, static_cast<std::size_t>(end - start));
      // Any 'x' in the window, leading blanks included, selects the hex reader. The trimmed number
      // is what gets parsed.
      if (std::string(text, static_cast<std::size_t>(end)).find('x') != std::string::npos) {
        *this = hexaAsciiToInt(number.c_str());
        break;
      }
      int value = 0;
      // Trailing blanks stay in number, but from_chars stops at them: "   25 " gives 25.
      const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
      // Only an out-of-range value throws. Any other failure, such as "-" alone, stores 0.
      if (result.ec == std::errc::result_out_of_range)
        throw ZEError("ZEValue", "conversion", "integer out of range");
      *this = result.ec == std::errc() ? value : 0;
      break;
    }
    case TypeFloat: {
      // A classic-locale stream, so '.' is the decimal point whatever the process locale is; >>
      // skips the leading blanks. A failed read stores 0.0.
      std::istringstream stream(std::string(text, static_cast<std::size_t>(end)));
      stream.imbue(std::locale::classic());
      float value = 0.0f;
      stream >> value;
      *this = stream.fail() ? 0.0f : value;
      break;
    }
    case TypeString: {
      // The quote must be the first non-blank character. deduceType also says String for a quote
      // that comes later ("ab'c"), and that text is refused here.
      const char quote = start < end ? text[start] : '\0';
      if (quote != '"' && quote != '\'')
        throw ZEError("ZEValue", "unSerializeFromText",
                      std::string("unknown string begin in string: '") + text + "'");
      // The string ends at the next matching quote, or at the end of the window when there is
      // none: "'toto'" gives toto.
      long close = start + 1;
      while (close < end && text[close] != quote) ++close;
      *this = std::string(text + start + 1, static_cast<std::size_t>(close - start - 1));
      break;
    }
    case TypeArray: {
      // Refused instead of exhausting the stack.
      if (depth >= kMaxArrayNesting)
        throw ZEError("ZEValue", "unSerializeFromText",
                      "arrays nested deeper than " + std::to_string(kMaxArrayNesting) + " levels");
      // The value was cleared above, so it is Invalid here and takes on an empty Array.
      xAssertCompatibleType(TypeArray);
      m_payload.array->reserve(8);
      // Elements are cut at "," and "]" by bracket depth alone; quotes are
      // not tracked, so a string holding either character is split. Number
      // characters may come before the bracket ("12[3]"): the array starts
      // at the first one.
      long delimiter = start;
      while (delimiter < end && text[delimiter] != '[') ++delimiter;
      // One pass per element. The scan starts just after the previous delimiter and stops at a
      // top-level ',' or ']'. For "[1,2]" the elements are "1" and "2", and the loop ends when
      // first reaches the end of the window.
      while (true) {
        const long first = delimiter + 1;
        if (first >= end) break;
        long position = first;
        int nesting = 0;
        for (; position < end; ++position) {
          const char c = text[position];
          if (c == '[') {
            ++nesting;
          } else if (c == ']') {
            if (nesting == 0) break;
            --nesting;
          } else if (c == ',' && nesting == 0) {
            break;
          }
        }
        m_payload.array->emplace_back();
        // Each element gets its own window and one more level of depth. An empty window, such as
        // the gap in "1, , 2", gives an Invalid element.
        m_payload.array->back().xReadText(text + first, static_cast<int>(position - first), depth + 1);
        // A NUL means the whole string is used up. Otherwise position holds the ',' or ']' (or the
        // end of a shorter window), and the next element starts after it.
        if (!text[position]) break;
        delimiter = position;
      }
      break;
    }
    default: break;
  }
}

// Every sample is read into the same value, so only the last one, the nested array, is kept. It is
// then written at verbosity 1, read back and compared with ==.
bool ZEValue::selfTest() {
  static const char* const kTexts[] = {
      "", " ", "'a'", "'toto'", " 15", "   25 ", " 0x1FF ", "0x1239aFF", "-18", " 18.1654", "-19.0", "true",
      "['a',\"b\"]", "[36,3,'toto',3.5,[1,2,3 ], , [1,'a'],0, 1432, -123.0, 0x1239aFF]"};
  try {
    ZEValue value;
    for (const char* text : kTexts) value.unSerializeFromText(text, 2147483647);
    const std::string written = value.toString(1);
    ZEValue reread;
    reread.unSerializeFromText(written.c_str(), 2147483647);
    return value == reread;
  } catch (const ZEError& error) {
    std::printf("WARNING: Exception caught: %s from ..\\libzevalue\\src\\zevalue:1291\n", error.what());
    std::fflush(stdout);
    return false;
  }
}

}  // namespace ZE
