/*
 * Implements a tagged value that holds one of Invalid, Array, Bool, Int, Float, String, Object or
 * Binary. m_type names the kind, and m_payload holds either the scalar itself or an owning pointer
 * to a heap vector or string. An Invalid value takes the type of its first typed use through
 * xAssertCompatibleType, which allocates the matching empty payload; after that, a different type
 * throws a ZEError unless a setter replaces the payload. clear frees whatever pointer the current
 * type owns, and copy, move and swap keep exactly one owner per payload. Reads convert between
 * Int, Float and Bool where the code allows it and throw ZEError otherwise, and the Array helpers
 * build and flatten lists of these values.
 */
#include "zevalue.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "zeerror.h"
#include "zevaluetype.h"

namespace ZE {

namespace {

// The middleware registration lives in zevaluetype.cpp; referring to it here
// keeps a static link from dropping that unit (and its start-up registration)
// from any program that uses ZEValue.
[[maybe_unused]] const bool s_bridgeLinked = isZEValueTypeRegistered();

// Internal checks name the value library's source file and a stable line
// number, as the peers that read these texts expect.
[[noreturn]] void throwAssert(int line) {
  throw ZEError("ZEValue", "Assert failed", "..\\libzevalue\\src\\zevalue:" + std::to_string(line));
}

// Rejects negative sizes and counts before any allocation or resize; zero is accepted.
void checkNotNegative(int size, const char* operation) {
  if (size < 0) throw ZEError("ZEValue", operation, "negative size: " + std::to_string(size));
}

// A null pointer is accepted only with a size of 0, so an empty std::vector's data() passes.
void checkData(const void* data, int size, const char* operation) {
  checkNotNegative(size, operation);
  if (!data && size > 0) throw ZEError("ZEValue", operation, "null data with a size of " + std::to_string(size));
}

// Truncates toward zero, e.g. 3.9f gives 3 and -3.9f gives -3; 2147483648.0f is the first float
// that throws, while -2147483648.0f still converts.
int truncateToInt(float value) {
  // Anything outside [-2^31, 2^31) (NaN included) has no int value.
  if (!(value >= -2147483648.0f && value < 2147483648.0f))
    throw ZEError("ZEValue", "conversion", "integer out of range");
  return static_cast<int>(value);
}

// Indexed directly by the Type value in TypeToString, so its order has to follow the Type
// enumeration from TypeInvalid to TypeBinary.
const char* const kTypeNames[] = {"Invalid", "Array", "Bool", "Int", "Float", "String", "Object", "Binary"};

}  // namespace

// ---- construction -----------------------------------------------------------

ZEValue::ZEValue() : m_type(TypeInvalid), m_payload() {}

// Each scalar or C-string constructor starts Invalid and then assigns, so the operator= overloads
// below alone decide the stored type; a double is stored as Float.
ZEValue::ZEValue(int value) : ZEValue() { *this = value; }
ZEValue::ZEValue(bool value) : ZEValue() { *this = value; }
ZEValue::ZEValue(float value) : ZEValue() { *this = value; }
ZEValue::ZEValue(double value) : ZEValue() { *this = value; }
ZEValue::ZEValue(const char* text) : ZEValue() { *this = text; }

// Turns the Invalid value into an empty String, with 64 characters reserved, then copies the text,
// embedded NULs included.
ZEValue::ZEValue(const std::string& text) : ZEValue() {
  xAssertCompatibleType(TypeString);
  *m_payload.string = text;
}

ZEValue::ZEValue(const std::vector<char>& bytes) : ZEValue() { *this = bytes; }

// Copies size raw bytes into a Binary; with size 0 the Binary stays empty and data is never read.
ZEValue::ZEValue(const void* data, int size) : ZEValue() {
  checkData(data, size, "ZEValue");
  xAssertCompatibleType(TypeBinary);
  if (size > 0) m_payload.bytes->assign(static_cast<const char*>(data), static_cast<const char*>(data) + size);
}

// Overload resolution picks the const int* constructor, not the raw-byte one, so the result is an
// Array of Int elements, e.g. {1, 2} gives [Int 1, Int 2]; an empty vector gives an empty Array.
ZEValue::ZEValue(const std::vector<int>& values) : ZEValue(values.data(), static_cast<int>(values.size())) {}

ZEValue::ZEValue(const std::vector<float>& values) : ZEValue(values.data(), static_cast<int>(values.size())) {}

// Each string becomes a String element of a new Array, in order.
ZEValue::ZEValue(const std::vector<std::string>& values) : ZEValue() {
  xAssertCompatibleType(TypeArray);
  m_payload.array->reserve(values.size());
  for (const std::string& value : values) m_payload.array->emplace_back(value);
}

ZEValue::ZEValue(const int* values, int count) : ZEValue() {
  checkData(values, count, "ZEValue");
  xAssertCompatibleType(TypeArray);
  m_payload.array->reserve(count);
  for (int i = 0; i < count; ++i) m_payload.array->emplace_back(values[i]);
}

ZEValue::ZEValue(const float* values, int count) : ZEValue() {
  checkData(values, count, "ZEValue");
  xAssertCompatibleType(TypeArray);
  m_payload.array->reserve(count);
  for (int i = 0; i < count; ++i) m_payload.array->emplace_back(values[i]);
}

// A null entry becomes an empty String element instead of being dereferenced.
ZEValue::ZEValue(const char** values, int count) : ZEValue() {
  checkData(values, count, "ZEValue");
  xAssertCompatibleType(TypeArray);
  m_payload.array->reserve(count);
  for (int i = 0; i < count; ++i) m_payload.array->emplace_back(std::string(values[i] ? values[i] : ""));
}

// Each heap payload is copied into a new allocation, so the two values never share a pointer;
// m_type is set last, so if a copy throws, this value is still Invalid and its destructor frees
// nothing.
ZEValue::ZEValue(const ZEValue& other) : ZEValue() {
  // The first of each pair of internal-check lines guards the target, which is
  // always empty here; the second guards the source's payload.
  switch (other.m_type) {
    case TypeArray:
      if (!other.m_payload.array) throwAssert(830);
      m_payload.array = new std::vector<ZEValue>(*other.m_payload.array);
      break;
    case TypeString:
      if (!other.m_payload.string) throwAssert(835);
      m_payload.string = new std::string(*other.m_payload.string);
      break;
    case TypeBinary:
      if (!other.m_payload.bytes) throwAssert(840);
      m_payload.bytes = new std::vector<char>(*other.m_payload.bytes);
      break;
    case TypeObject:
      if (!other.m_payload.bytes) throwAssert(845);
      m_payload.bytes = new std::vector<char>(*other.m_payload.bytes);
      break;
    default:
      m_payload = other.m_payload;
      break;
  }
  m_type = other.m_type;
}

// Takes the source's pointer as is and resets the source to Invalid, so only this value deletes
// the payload.
ZEValue::ZEValue(ZEValue&& other) noexcept : m_type(other.m_type), m_payload(other.m_payload) {
  other.m_type = TypeInvalid;
  other.m_payload = Payload();
}

ZEValue::~ZEValue() { clear(); }

// Object and Binary share the bytes pointer; scalar types own nothing, so for them clear only
// resets the type and payload.
void ZEValue::clear() {
  switch (m_type) {
    case TypeArray: delete m_payload.array; break;
    case TypeString: delete m_payload.string; break;
    case TypeObject:
    case TypeBinary: delete m_payload.bytes; break;
    default: break;
  }
  m_type = TypeInvalid;
  m_payload = Payload();
}

// Exchanges types and payloads without allocating; both assignment operators build a temporary and
// swap with it, so the old payload is freed with the temporary.
void ZEValue::swap(ZEValue& other) noexcept {
  std::swap(m_type, other.m_type);
  std::swap(m_payload, other.m_payload);
}

// ---- assignment -------------------------------------------------------------

ZEValue& ZEValue::operator=(const ZEValue& other) {
  // Copy before touching this value: other may be one of its elements.
  ZEValue copy(other);
  swap(copy);
  return *this;
}

ZEValue& ZEValue::operator=(ZEValue&& other) noexcept {
  ZEValue taken(std::move(other));
  swap(taken);
  return *this;
}

// Keeps the payload when the type already matches; otherwise it frees any heap payload before the
// scalar overwrites the union.
void ZEValue::xSetScalarType(Type type) {
  if (m_type == type) return;
  clear();
  m_type = type;
}

ZEValue& ZEValue::operator=(int value) {
  xSetScalarType(TypeInt);
  m_payload.integer = value;
  return *this;
}

ZEValue& ZEValue::operator=(bool value) {
  xSetScalarType(TypeBool);
  m_payload.boolean = value;
  return *this;
}

ZEValue& ZEValue::operator=(float value) {
  xSetScalarType(TypeFloat);
  m_payload.real = value;
  return *this;
}

// Narrowed to float, so precision beyond float is lost, e.g. 0.1 is stored as the nearest float.
ZEValue& ZEValue::operator=(double value) { return *this = static_cast<float>(value); }

ZEValue& ZEValue::operator=(const char* text) {
  // A null pointer is refused with the internal-check error before the value is touched.
  if (!text) throwAssert(385);
  if (m_type != TypeString) {
    // Copy first: text may point into this value's own payload.
    std::string* string = new std::string();
    string->reserve(64);
    string->assign(text);
    clear();
    m_type = TypeString;
    m_payload.string = string;
  } else {
    m_payload.string->assign(text);
  }
  return *this;
}

// A new byte buffer reserves at least 1024 bytes; when the value is already Binary, the existing
// vector is reassigned instead.
ZEValue& ZEValue::operator=(const std::vector<char>& bytes) {
  if (m_type != TypeBinary) {
    auto* copy = new std::vector<char>();
    copy->reserve(1024 > bytes.size() ? 1024 : bytes.size());
    copy->assign(bytes.begin(), bytes.end());
    clear();
    m_type = TypeBinary;
    m_payload.bytes = copy;
  } else {
    *m_payload.bytes = bytes;
  }
  return *this;
}

// ---- type names and checks --------------------------------------------------

std::string ZEValue::TypeToString(int type) {
  // Accepts only values from TypeInvalid to TypeBinary, e.g. TypeBinary + 1 throws here instead of
  // indexing past kTypeNames.
  if (type < TypeInvalid || type > TypeBinary)
    throw ZEError("ZEValue", "TypeToString", "Unknown type: " + std::to_string(type));
  return kTypeNames[type];
}

void ZEValue::xThrowTypeError(const char* check, Type wanted) const {
  // The message names both types and appends the value's own text form, so a failed check shows
  // what was actually stored.
  throw ZEError("ZEValue", check,
                "Expected a " + TypeToString(wanted) + " but received a " + TypeToString(m_type) +
                    " (zevalue contents: " + toString(1) + " )");
}

// Invalid adopts the wanted type with a fresh empty payload, e.g. operator[] on an Invalid value
// makes it an empty Array; any other mismatch throws, so a String is never silently turned into an
// Array.
void ZEValue::xAssertCompatibleType(Type wanted) {
  if (m_type == TypeInvalid) {
    switch (wanted) {
      case TypeArray:
        m_payload.array = new std::vector<ZEValue>();
        m_payload.array->reserve(32);
        break;
      case TypeString:
        m_payload.string = new std::string();
        m_payload.string->reserve(64);
        break;
      case TypeObject:
      case TypeBinary:
        m_payload.bytes = new std::vector<char>();
        m_payload.bytes->reserve(1024);
        break;
      default:
        m_payload = Payload();
        break;
    }
    m_type = wanted;
    return;
  }
  if (m_type != wanted) xThrowTypeError("xAssertCompatibleType: type error", wanted);
}

void ZEValue::xAssertType(Type wanted) const {
  // Float also satisfies a request for Int, which is why getInt64 must truncate; the reverse does
  // not hold, so getFloat on an Int throws.
  if (m_type == wanted || (m_type == TypeFloat && wanted == TypeInt)) return;
  xThrowTypeError("xAssertType: type error", wanted);
}

// Throws when the value is not an Array or has fewer than n elements; n is 64-bit so callers can
// pass index + 1.
void ZEValue::xAssertArraySize(std::uint64_t n) const {
  if (m_type != TypeArray)
    throw ZEError("ZEValue", "xAssertArraySize", "try to use a " + TypeToString(m_type) + " like an array");
  const std::uint64_t size = m_payload.array->size();
  if (size < n)
    throw ZEError("ZEValue", "xAssertArraySize",
                  "The array has a size of " + std::to_string(size) + " and you want it to be of size " +
                      std::to_string(n));
}

// ---- mutable typed access ---------------------------------------------------

ZEValue::operator int&() {
  // On Invalid this makes an Int 0 and hands out a reference to it; a Float is not converted and
  // throws.
  xAssertCompatibleType(TypeInt);
  return m_payload.integer;
}

// An Int is converted to Float in place before the check, e.g. Int 7 becomes Float 7.0 and stays
// Float after the reference is released.
ZEValue::operator float&() {
  if (m_type == TypeInt) {
    const float value = static_cast<float>(m_payload.integer);
    m_type = TypeFloat;
    m_payload.real = value;
  }
  xAssertCompatibleType(TypeFloat);
  return m_payload.real;
}

static_assert(sizeof(bool) == 1, "a Bool payload is one byte");

// Through memcpy: reading a bool object that holds 2 is undefined, reading
// its byte is not.
unsigned char ZEValue::xBoolByte() const {
  unsigned char byte;
  std::memcpy(&byte, &m_payload.boolean, 1);
  return byte;
}

void ZEValue::xSetBoolByte(unsigned char byte) {
  std::memcpy(&m_payload.boolean, &byte, 1);
}

ZEValue::operator bool&() {
  // Converted rather than aliased: a reference to one byte of the int would
  // read Int 256 as false and write only that byte.
  if (m_type == TypeInt) {
    const bool value = m_payload.integer != 0;
    m_payload = Payload();
    m_type = TypeBool;
    m_payload.boolean = value;
  }
  xAssertCompatibleType(TypeBool);
  // A byte other than 0 or 1 may have been written through getPtrValue();
  // the reference handed out must hold a valid bool.
  xSetBoolByte(xBoolByte() != 0 ? 1 : 0);
  return m_payload.boolean;
}

ZEValue::operator std::string&() {
  // Invalid becomes an empty String; a Binary is not converted here and throws, unlike the const
  // read below.
  xAssertCompatibleType(TypeString);
  return *m_payload.string;
}

ZEValue::operator std::vector<char>&() {
  xAssertCompatibleType(TypeBinary);
  return *m_payload.bytes;
}

// ---- const reads ------------------------------------------------------------

ZEValue::operator int() const {
  // Bool reads as 0 or 1 from its raw byte; Float is truncated and throws outside the int range,
  // e.g. 1e10f.
  switch (m_type) {
    case TypeInt: return m_payload.integer;
    case TypeBool: return xBoolByte() != 0 ? 1 : 0;
    case TypeFloat: return truncateToInt(m_payload.real);
    default: xThrowTypeError("xAssertType: type error", TypeInt);
  }
}

// Int widens to float, which rounds values above 2^24, e.g. 16777217 reads as 16777216.
ZEValue::operator float() const {
  switch (m_type) {
    case TypeFloat: return m_payload.real;
    case TypeInt: return static_cast<float>(m_payload.integer);
    default: xThrowTypeError("xAssertType: type error", TypeFloat);
  }
}

// Containers and texts read true when not empty, so a String "0" is true; only Invalid throws.
ZEValue::operator bool() const {
  switch (m_type) {
    case TypeBool: return xBoolByte() != 0;
    case TypeInt: return m_payload.integer != 0;
    case TypeFloat: return m_payload.real != 0.0f;  // NaN is true
    case TypeString: return !m_payload.string->empty();
    case TypeArray: return !m_payload.array->empty();
    case TypeObject:
    case TypeBinary: return !m_payload.bytes->empty();
    default:
      throw ZEError("ZEValue", "const bool() const", "Cannot cast to bool an ZEValue of invalid type.");
  }
}

ZEValue::operator const std::string&() const {
  // Only Binary payloads under 100000 bytes are turned into a String, in place and for good, e.g.
  // 5 bytes become a String of size 6; larger Binary values and Objects fail the check below.
  if (m_type == TypeBinary && m_payload.bytes->size() < 100000) {
    // Callers that hand text around as binary still read it as a string; the
    // trailing NUL is part of that contract.
    std::printf(
        "WARNING: ZEValue::operator const std::string&: creating a string on the fly to patch possible ruby "
        "encoding problem (size of binary: %d)\n",
        static_cast<int>(m_payload.bytes->size()));
    std::fflush(stdout);
    std::vector<char>* bytes = m_payload.bytes;
    auto* string = new std::string(bytes->begin(), bytes->end());
    string->push_back('\0');
    delete bytes;
    m_type = TypeString;
    m_payload.string = string;
  }
  xAssertType(TypeString);
  return *m_payload.string;
}

ZEValue::operator const std::vector<char>&() const {
  xAssertType(TypeBinary);
  return *m_payload.bytes;
}

float ZEValue::getFloat() const {
  // Only a Float passes; an Int throws, since the Int allowance of xAssertType works in one
  // direction only.
  xAssertType(TypeFloat);
  return m_payload.real;
}

std::int64_t ZEValue::getInt64() const {
  xAssertType(TypeInt);
  // A Float passes the check; its bits are no integer, so it is truncated.
  if (m_type == TypeFloat) return truncateToInt(m_payload.real);
  return m_payload.integer;
}

std::vector<char> ZEValue::toByteVector() const {
  // Object is accepted as well as Binary, since both are stored as the same byte vector.
  if (m_type != TypeObject) xAssertType(TypeBinary);
  return *m_payload.bytes;
}

// ---- pointers ---------------------------------------------------------------

int* ZEValue::getIntPtr() {
  // An Invalid value first becomes Int 0, so the pointer always targets an Int payload.
  if (m_type == TypeInvalid) *this = 0;
  if (m_type != TypeInt)
    throw ZEError("ZEValue", "getIntPtr", "cannot return int pointer if ZEValue's type is not Int");
  return &m_payload.integer;
}

float* ZEValue::getFloatPtr() {
  if (m_type == TypeInvalid) *this = 0.0f;
  if (m_type != TypeFloat)
    throw ZEError("ZEValue", "getFloatPtr", "cannot return float pointer if ZEValue's type is not Float");
  return &m_payload.real;
}

// Returns the address of the payload union itself: for scalars that is the stored number, and for
// an Array it is the slot holding the vector pointer, not the elements.
void* ZEValue::getPtrValue() {
  switch (m_type) {
    case TypeInvalid:
    case TypeArray:
    case TypeBool:
    case TypeInt:
    case TypeFloat: return &m_payload;
    default:
      throw ZEError("ZEValue", "getPtrValue",
                    "cannot return pointer if ZEValue's type is not Invalid, Array, Bool, Int or Float");
  }
}

const char* ZEValue::getObject() const {
  switch (m_type) {
    case TypeObject:
    // at(0) throws std::out_of_range when the Object or Binary holds no bytes.
    case TypeBinary: return &m_payload.bytes->at(0);
    case TypeString: return m_payload.string->c_str();
    // Every other type answers nullptr, so callers must check the result.
    default: return nullptr;
  }
}

// ---- arrays -----------------------------------------------------------------

ZEValue& ZEValue::operator[](unsigned int index) {
  // The mutable form turns an Invalid value into an empty Array first, so reading index 0 of a
  // fresh value leaves it an empty Array and then throws.
  xAssertCompatibleType(TypeArray);
  // Widened so that the largest index cannot wrap to a size of 0.
  xAssertArraySize(std::uint64_t{index} + 1);
  return (*m_payload.array)[index];
}

const ZEValue& ZEValue::operator[](unsigned int index) const {
  // The const form never converts: an Invalid value throws here.
  xAssertType(TypeArray);
  xAssertArraySize(std::uint64_t{index} + 1);
  return (*m_payload.array)[index];
}

// Answers the length of a String, Object or Binary, the element count of an Array, and 0 for
// Invalid and scalars.
int ZEValue::getSize() const {
  switch (m_type) {
    case TypeString:
      if (!m_payload.string) throwAssert(302);
      return static_cast<int>(m_payload.string->size());
    case TypeObject:
      if (!m_payload.bytes) throwAssert(303);
      return static_cast<int>(m_payload.bytes->size());
    case TypeBinary:
      if (!m_payload.bytes) throwAssert(304);
      return static_cast<int>(m_payload.bytes->size());
    case TypeArray:
      if (!m_payload.array) throwAssert(305);
      return static_cast<int>(m_payload.array->size());
    default: return 0;
  }
}

// Growing adds Invalid elements; shrinking destroys those at the end. An Invalid value becomes an
// Array first.
void ZEValue::arraySetSize(int size) {
  checkNotNegative(size, "arraySetSize");
  xAssertCompatibleType(TypeArray);
  m_payload.array->resize(static_cast<std::size_t>(size));
}

void ZEValue::arrayReserve(int count) {
  checkNotNegative(count, "arrayReserve");
  xAssertCompatibleType(TypeArray);
  m_payload.array->reserve(static_cast<std::size_t>(count));
}

void ZEValue::appendElement(const ZEValue& element) {
  // Copy before growing: element may live in this array and move with it.
  ZEValue copy(element);
  // getSize is 0 for Invalid, so appending to a fresh value makes a one-element Array; a non-empty
  // String gives its length here and then throws in arraySetSize.
  const int size = getSize();
  arraySetSize(size + 1);
  (*m_payload.array)[static_cast<std::size_t>(size)].swap(copy);
}

// Requires at least one element; the later elements shift down by one.
void ZEValue::arrayPopFront() {
  xAssertType(TypeArray);
  xAssertArraySize(1);
  m_payload.array->erase(m_payload.array->begin());
}

// Non-Int elements, Bool and Float included, are reported on stdout and either skipped or replaced
// by 0, so with insertEmpty false the output indices stop matching the array's, e.g. [1, "a", 3]
// gives {1, 3}.
void ZEValue::ToIntArray(std::vector<int>& out, bool insertEmpty) const {
  out.clear();
  // For a non-Array, getSize is 0 for Invalid and scalars, giving an empty result, while a
  // non-empty String, Object or Binary throws at the first element access.
  const int size = getSize();
  out.reserve(static_cast<std::size_t>(size));
  for (unsigned int i = 0; i < static_cast<unsigned int>(size); ++i) {
    const ZEValue& element = (*this)[i];
    if (element.m_type == TypeInt) {
      out.push_back(element.m_payload.integer);
      continue;
    }
    std::printf("WARNING: ZEValue::ToIntArray: elem %u is not an integer...\n", i);
    if (insertEmpty) {
      std::printf("...inserting an empty int.\n");
      out.push_back(0);
    }
  }
  std::fflush(stdout);
}

void ZEValue::ToFloatArray(std::vector<float>& out, bool insertEmpty) const {
  out.clear();
  const int size = getSize();
  out.reserve(static_cast<std::size_t>(size));
  for (unsigned int i = 0; i < static_cast<unsigned int>(size); ++i) {
    const ZEValue& element = (*this)[i];
    if (element.m_type == TypeFloat) {
      out.push_back(element.m_payload.real);
      continue;
    }
    // Int elements are widened to float rather than reported.
    if (element.m_type == TypeInt) {
      out.push_back(static_cast<float>(element.m_payload.integer));
      continue;
    }
    std::printf("WARNING: ZEValue::ToFloatArray: elem %u is not a float...\n", i);
    if (insertEmpty) {
      std::printf("...inserting an empty float.\n");
      out.push_back(0.0f);
    }
  }
  std::fflush(stdout);
}

void ZEValue::ToStringArray(std::vector<std::string>& out, bool insertEmpty) const {
  out.clear();
  const int size = getSize();
  out.reserve(static_cast<std::size_t>(size));
  for (unsigned int i = 0; i < static_cast<unsigned int>(size); ++i) {
    const ZEValue& element = (*this)[i];
    if (element.m_type == TypeString) {
      out.push_back(*element.m_payload.string);
      continue;
    }
    std::printf("WARNING: ZEValue::ToStringArray: elem %u is not a string...\n", i);
    if (insertEmpty) {
      std::printf("...inserting an empty string.\n");
      out.emplace_back();
    }
  }
  std::fflush(stdout);
}

// insertEmpty is false, so non-matching elements are dropped rather than zero-filled.
ZEValue::operator std::vector<int>() const {
  std::vector<int> out;
  ToIntArray(out, false);
  return out;
}

ZEValue::operator std::vector<float>() const {
  std::vector<float> out;
  ToFloatArray(out, false);
  return out;
}

ZEValue::operator std::vector<std::string>() const {
  std::vector<std::string> out;
  ToStringArray(out, false);
  return out;
}

// ---- byte payloads ----------------------------------------------------------

void ZEValue::xSetBytes(Type type, const void* data, int size, const char* operation) {
  // Shared by SetBinary and SetObject: a type change allocates a buffer reserved for size plus
  // 1024 bytes and frees the old payload only afterwards, so data may still point into it during
  // the copy.
  checkData(data, size, operation);
  if (m_type != type) {
    auto* bytes = new std::vector<char>();
    bytes->reserve(static_cast<std::size_t>(size) + 1024);
    bytes->assign(static_cast<const char*>(data), static_cast<const char*>(data) + size);
    clear();
    m_type = type;
    m_payload.bytes = bytes;
    return;
  }
  // Through a copy: data may point into this value's own bytes.
  const std::vector<char> copy(static_cast<const char*>(data), static_cast<const char*>(data) + size);
  m_payload.bytes->assign(copy.begin(), copy.end());
}

void ZEValue::SetBinary(const void* data, int size) { xSetBytes(TypeBinary, data, size, "SetBinary"); }

void ZEValue::SetObject(const void* data, int size) { xSetBytes(TypeObject, data, size, "SetObject"); }

void ZEValue::SetBinaryNoCopy(std::vector<char>* bytes) {
  if (!bytes) throw ZEError("ZEValue", "SetBinaryNoCopy", "null byte vector");
  // When the value is not yet Binary, the given vector becomes its payload without a copy, and
  // clear or the destructor later deletes it.
  if (m_type == TypeBinary) return;
  clear();
  m_type = TypeBinary;
  m_payload.bytes = bytes;
}

// ---- comparison -------------------------------------------------------------

bool ZEValue::operator==(const ZEValue& other) const {
  // Values of different types never compare equal, so Int 1 and Float 1.0 differ.
  if (m_type != other.m_type) return false;
  switch (m_type) {
    case TypeInvalid: return true;
    case TypeBool: return (xBoolByte() != 0) == (other.xBoolByte() != 0);
    case TypeInt: return m_payload.integer == other.m_payload.integer;
    case TypeFloat: {
      // Relative to this value, so a == b and b == a may differ.
      const float a = m_payload.real;
      const float b = other.m_payload.real;
      // E.g. a = 100 and b = 100.005 give a relative difference of 5e-5 and compare equal; when a
      // is near zero, only an absolute difference under 1e-16 counts.
      if (std::fabs(a) > 1e-12f) return std::fabs((a - b) / a) < 1e-4f;
      return std::fabs(a - b) < 1e-16f;
    }
    case TypeString: return *m_payload.string == *other.m_payload.string;
    case TypeObject:
    case TypeBinary: return *m_payload.bytes == *other.m_payload.bytes;
    // Arrays compare element by element through this same operator, so nested Floats use the
    // tolerance too.
    case TypeArray: return *m_payload.array == *other.m_payload.array;
  }
  return false;
}

}  // namespace ZE
