#pragma once
// ZEValue: the tagged variant exchanged with the middleware and the table
// database. A value holds a type tag and one payload; Array, String, Object and
// Binary payloads live on the heap, are owned by the value and deep-copied.
//
// Contract:
// - Mutable typed accessors (operator int&, float&, bool&, std::string&,
//   std::vector<char>&, operator[], arraySetSize, ...) make an Invalid value
//   adopt the wanted type; any other type mismatch throws ZEError and leaves
//   the value unchanged.
// - Const reads never change the type, except the documented Binary -> String
//   patch of operator const std::string&.
// - Assignment and appendElement are safe when the source lives inside the
//   target (a = a[0], a.appendElement(a[0])).
// - Negative sizes and counts throw ZEError; so do integers that do not fit
//   in 32 bits ("ZEValue", "conversion", "integer out of range").
// - Warnings (array conversions, Binary -> String, hexaAsciiToInt) are printed
//   on standard output, not logged.
// - Text forms: toString (verbosity 0..3), unSerializeFromText/deduceType (the
//   compact form back into a value) and base64 of the byte payload. Numbers are
//   written and read in the C locale whatever the process locale is.
// - toAnyReference, fromAnyReference and operator< belong to the middleware
//   bridge (zevaluetype.cpp).
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <string>
#include <vector>

#include "xu/fwd.h"

namespace ZE {

class ZEValue {
public:
  enum Type : std::int32_t {
    TypeInvalid = 0,
    TypeArray = 1,
    TypeBool = 2,
    TypeInt = 3,
    TypeFloat = 4,
    TypeString = 5,
    TypeObject = 6,
    TypeBinary = 7,
  };

  // Arrays nest at most this deep in the compact-form reader and the
  // middleware bridge: both refuse deeper values with ZEError rather than
  // recurse without bound.
  static constexpr int kMaxArrayNesting = 256;

  // ---- construction -------------------------------------------------------
  ZEValue();                                   // Invalid
  ZEValue(int value);                          // Int
  ZEValue(bool value);                         // Bool
  ZEValue(float value);                        // Float
  ZEValue(double value);                       // Float, rounded to single precision
  ZEValue(const char* text);                   // String; null throws the internal check
  ZEValue(const std::string& text);            // String
  ZEValue(const std::vector<char>& bytes);     // Binary
  ZEValue(const void* data, int size);         // Binary; negative size throws
  ZEValue(const std::vector<int>& values);     // Array of Int
  ZEValue(const std::vector<float>& values);   // Array of Float
  ZEValue(const std::vector<std::string>& values);  // Array of String
  ZEValue(const int* values, int count);       // Array of Int; negative count throws
  ZEValue(const float* values, int count);     // Array of Float; negative count throws
  // Array of String; a null entry becomes an empty string.
  ZEValue(const char** values, int count);
  ZEValue(const ZEValue& other);               // deep copy
  ZEValue(ZEValue&& other) noexcept;           // takes the payload; other becomes Invalid
  ~ZEValue();

  // Frees the payload; the value becomes Invalid.
  void clear();
  void swap(ZEValue& other) noexcept;

  // ---- assignment ---------------------------------------------------------
  // Deep copy; safe when other is part of this value.
  ZEValue& operator=(const ZEValue& other);
  ZEValue& operator=(ZEValue&& other) noexcept;
  // Scalars keep the payload slot when the type already matches, otherwise the
  // value is cleared and takes the new type.
  ZEValue& operator=(int value);
  ZEValue& operator=(bool value);
  ZEValue& operator=(float value);
  ZEValue& operator=(double value);
  // String; a null pointer throws the internal check.
  ZEValue& operator=(const char* text);
  // Binary holding a copy of the bytes.
  ZEValue& operator=(const std::vector<char>& bytes);

  // ---- type queries -------------------------------------------------------
  Type getType() const { return m_type; }
  bool isValid() const { return m_type != TypeInvalid; }
  bool isArray() const { return m_type == TypeArray; }
  bool isBool() const { return m_type == TypeBool; }
  bool isInt() const { return m_type == TypeInt; }
  bool isFloat() const { return m_type == TypeFloat; }
  bool isString() const { return m_type == TypeString; }
  bool isObject() const { return m_type == TypeObject; }
  bool isBinary() const { return m_type == TypeBinary; }
  // "Invalid", "Array", ... ; any other number throws ("ZEValue", "TypeToString", ...).
  static std::string TypeToString(int type);

  // ---- mutable typed access (Invalid adopts the type) ----------------------
  operator int&();
  // An Int value is first converted in place to Float.
  operator float&();
  // An Int value is first converted in place to Bool (true when not 0).
  operator bool&();
  operator std::string&();
  operator std::vector<char>&();  // Binary

  // ---- const reads (never adopt a type) ------------------------------------
  // Int; Bool gives 0/1; Float truncated toward zero (out of range throws).
  operator int() const;
  // Float; Int converted.
  operator float() const;
  // Truthiness of any type but Invalid, which throws.
  operator bool() const;
  // String. A Binary under 100000 bytes is first turned into a String holding
  // its bytes and one NUL (with a warning on standard output).
  operator const std::string&() const;
  operator const std::vector<char>&() const;  // Binary
  // Strict reads: Float only / Int only (a Float passes, truncated toward zero).
  float getFloat() const;
  std::int64_t getInt64() const;
  // A copy of the bytes of an Object or Binary value; other types throw.
  std::vector<char> toByteVector() const;

  // ---- pointers into the payload -------------------------------------------
  int* getIntPtr();        // Invalid becomes Int 0
  float* getFloatPtr();    // Invalid becomes Float 0.0
  // Invalid, Array, Bool, Int, Float only. A Bool is one byte there: any
  // byte but 0 written through the pointer reads as true.
  void* getPtrValue();
  // First byte of an Object/Binary (empty throws std::out_of_range), the
  // characters of a String, null otherwise.
  const char* getObject() const;

  // ---- arrays --------------------------------------------------------------
  // The element at index; Invalid becomes an empty Array; never grows.
  ZEValue& operator[](unsigned int index);
  const ZEValue& operator[](unsigned int index) const;
  // Element count of an Array, byte length of a String, byte count of an
  // Object or Binary, 0 otherwise.
  int getSize() const;
  void arraySetSize(int size);
  void arrayReserve(int count);
  // Appends a deep copy; an Invalid value becomes a one-element Array.
  void appendElement(const ZEValue& element);
  void arrayPopFront();
  // Elements of the accepted type are appended to out (emptied first); the
  // others are reported on standard output and skipped, or stand as 0 / 0.0 /
  // "" when insertEmpty is true.
  void ToIntArray(std::vector<int>& out, bool insertEmpty) const;
  void ToFloatArray(std::vector<float>& out, bool insertEmpty) const;
  void ToStringArray(std::vector<std::string>& out, bool insertEmpty) const;
  operator std::vector<int>() const;
  operator std::vector<float>() const;
  operator std::vector<std::string>() const;

  // ---- byte payloads -------------------------------------------------------
  void SetBinary(const void* data, int size);
  void SetObject(const void* data, int size);
  // Takes ownership of bytes when the value is not Binary yet; when it already
  // is Binary nothing changes and bytes stay with the caller. Null throws.
  void SetBinaryNoCopy(std::vector<char>* bytes);

  // ---- comparison ----------------------------------------------------------
  // Same type and same contents; floats within a relative 1e-4 of this value;
  // Object and Binary byte for byte; Bool by truth.
  bool operator==(const ZEValue& other) const;
  bool operator!=(const ZEValue& other) const { return !(*this == other); }
  // The middleware's ordering of the two values' references (bridge).
  bool operator<(const ZEValue& other) const;

  // ---- type checks ---------------------------------------------------------
  // Invalid adopts wanted; another type throws
  // ("ZEValue", "xAssertCompatibleType: type error", ...).
  void xAssertCompatibleType(Type wanted);
  // Throws ("ZEValue", "xAssertType: type error", ...) unless the type is
  // wanted (a Float passes for Int).
  void xAssertType(Type wanted) const;
  // Throws unless this is an Array of at least n elements.
  void xAssertArraySize(std::uint64_t n) const;

  // ---- text forms ----------------------------------------------------------
  // 0: empty; 1: compact ([1, "a", true, 2.5]); 2: with address, type and
  // payload word; 3: tagged.
  std::string toString(int verbosity = 1) const;
  // Replaces the value by the one the compact text describes, reading at most
  // maxChars characters. Malformed text throws ZEError (the value may then be
  // partly filled); arrays nested deeper than 256 levels throw.
  void unSerializeFromText(const char* text, int maxChars = std::numeric_limits<int>::max());
  // The type the text describes: Invalid, Array, Bool, Int, Float or String.
  static Type deduceType(const char* text, int maxChars = std::numeric_limits<int>::max());
  // The hexadecimal number after the first "x", wrapping in 32 bits; 0 with a
  // warning on standard output when there is no "x".
  static int hexaAsciiToInt(const char* text);
  // "chr(n)+chr(m)+..." of the first 100 bytes of an Object or Binary value.
  std::string binaryToString() const;
  // Writes a sample array in the compact form and reads it back; true when the
  // two are equal.
  static bool selfTest();

  // ---- base64 (RFC 4648 alphabet, a line feed after every 72 characters) ---
  // Appends the base64 form of a Binary or Object value; other types throw the
  // Binary type error.
  void toBase64(std::string& out) const;
  // The value becomes a Binary holding the decoded bytes; characters outside
  // the alphabet are skipped and "=" ends the text. Always true.
  bool fromBase64(const char* text);
  // The same, then the value becomes an Object.
  bool fromBase64Object(const char* text);

  // ---- middleware bridge (zevaluetype.cpp) ---------------------------------
  // A reference to the payload in place (no copy). Both directions refuse
  // arrays nested deeper than kMaxArrayNesting ("ZEValue", "conversion").
  static xu::AnyReference toAnyReference(const ZEValue& value);
  static ZEValue fromAnyReference(const xu::AnyReference& reference);

private:
  union Payload {
    std::vector<ZEValue>* array;
    bool boolean;
    int integer;
    float real;
    std::string* string;
    std::vector<char>* bytes;  // Object and Binary
  };

  // The Bool payload read and written as its byte: any byte but 0 is true,
  // whatever was written through getPtrValue().
  unsigned char xBoolByte() const;
  void xSetBoolByte(unsigned char byte);
  void xSetScalarType(Type type);
  void xSetBytes(Type type, const void* data, int size, const char* operation);
  void xReadText(const char* text, int maxChars, int depth);
  std::uint64_t xPayloadWord() const;
  void xAppendText(std::string& out, int verbosity) const;
  [[noreturn]] void xThrowTypeError(const char* check, Type wanted) const;

  // Mutable so that the Binary -> String patch of the const string read is
  // defined behaviour even on a const value.
  mutable Type m_type;
  mutable Payload m_payload;
};

std::ostream& operator<<(std::ostream& stream, const ZEValue& value);

}  // namespace ZE
