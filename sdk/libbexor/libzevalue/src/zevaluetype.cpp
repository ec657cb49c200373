/*
 * Connects ZEValue to the middleware's dynamic type system. ZEValueType, registered for ZEValue
 * during static initialisation, lets the middleware create, copy, destroy, order and read
 * ZEValues. Reading goes through toAnyReference, which exposes the payload in place. Writing
 * dispatches the source reference to ZEValueConverter, which turns integers, floats, strings and
 * raw bytes into scalars or Binary, and lists, maps and tuples into Arrays, with [key, value] or
 * [name, value] pairs for entries. Objects, pointers, iterators and unknown kinds are refused with
 * ZEError, and TypeBinaryAdapter presents a Binary's std::vector<char> as raw bytes.
 */
#include "zevaluetype.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "xu/typedispatch.h"
#include "zeerror.h"

namespace ZE {
namespace {

using Bytes = std::vector<char>;

[[noreturn]] void conversionError(const char* description) {
  throw ZEError("ZEValue", "conversion", description, __FILE__, __LINE__);
}

[[noreturn]] void nestingError() {
  throw ZEError("ZEValue", "conversion",
                "arrays nested deeper than " + std::to_string(ZEValue::kMaxArrayNesting) + " levels",
                __FILE__, __LINE__);
}

// True when the Array `value` holds arrays nested more than `limit` deep
// (itself counted). Walks without recursion, so any depth can be measured.
bool nestedDeeperThan(const ZEValue& value, int limit) {
  // A stack of (array, next index) pairs, whose size is the current depth. With limit 2, [[[1]]]
  // pushes a third entry and returns true.
  std::vector<std::pair<const ZEValue*, unsigned int>> open{{&value, 0u}};
  while (!open.empty()) {
    if (open.size() > static_cast<std::size_t>(limit)) return true;
    auto& [array, next] = open.back();
    if (next == static_cast<unsigned int>(array->getSize())) {
      open.pop_back();
      continue;
    }
    // next is advanced before any push. emplace_back may reallocate the stack and invalidate array
    // and next, while element points into the ZEValue array itself.
    const ZEValue& element = (*array)[next++];
    if (element.isArray()) open.emplace_back(&element, 0u);
  }
  return false;
}

// Registered during static initialisation so that every dynamic value built
// from a ZEValue is described by ZEValueType from the start.
const bool s_registered = xu::registerType(xu::typeInfoOf<ZEValue>(), new ZEValueType());

}  // namespace

bool isZEValueTypeRegistered() {
  // Reports what registerType returned during static initialisation.
  return s_registered;
}

TypeBinaryAdapter* binaryTypeAdapter() {
  // Created once on first use and never deleted. Every Binary reference shares this one adapter.
  static TypeBinaryAdapter* adapter = new TypeBinaryAdapter();
  return adapter;
}

// ---- ZEValueType ------------------------------------------------------------

const xu::TypeInfo& ZEValueType::info() {
  return xu::typeInfoOf<ZEValue>();
}

void* ZEValueType::initializeStorage(void* storage) {
  // Uses the storage it is given when that is not null. Otherwise it creates an Invalid ZEValue
  // that destroy deletes later.
  return storage ? storage : new ZEValue();
}

void* ZEValueType::ptrFromStorage(void** storage) {
  return *storage;
}

void* ZEValueType::clone(void* storage) {
  return new ZEValue(*static_cast<ZEValue*>(storage));
}

void ZEValueType::destroy(void* storage) {
  delete static_cast<ZEValue*>(storage);
}

bool ZEValueType::less(void* a, void* b) {
  // Defers to the middleware's ordering of the two references. An Array nested too deep throws
  // from toAnyReference.
  return ZEValue::toAnyReference(*static_cast<ZEValue*>(a)) < ZEValue::toAnyReference(*static_cast<ZEValue*>(b));
}

xu::AnyReference ZEValueType::get(void* storage) {
  return ZEValue::toAnyReference(*static_cast<ZEValue*>(storage));
}

void ZEValueType::set(void** storage, xu::AnyReference source) {
  // Writes into the existing ZEValue, so each visit replaces or reshapes it through the assignment
  // and array members.
  ZEValueConverter converter(static_cast<ZEValue*>(ptrFromStorage(storage)));
  xu::typeDispatch(converter, source);
}

// ---- TypeBinaryAdapter ------------------------------------------------------

const xu::TypeInfo& TypeBinaryAdapter::info() {
  return xu::typeInfoOf<Bytes>();
}

void* TypeBinaryAdapter::initializeStorage(void* storage) {
  // There is no default byte vector: null storage reports the failure through both middleware
  // hooks and yields null.
  if (storage) return storage;
  const std::string name = info().name();
  xu::detail::initializeStorageFailed(name.c_str());
  xu::detail::typeFail(name.c_str(), "default constructor");
  return nullptr;
}

void* TypeBinaryAdapter::ptrFromStorage(void** storage) {
  return *storage;
}

void* TypeBinaryAdapter::clone(void* storage) {
  // A queued call copies its arguments: the bytes must travel with it.
  return new Bytes(*static_cast<Bytes*>(storage));
}

void TypeBinaryAdapter::destroy(void* storage) {
  delete static_cast<Bytes*>(storage);
}

bool TypeBinaryAdapter::less(void* a, void* b) {
  const Bytes& x = *static_cast<Bytes*>(a);
  const Bytes& y = *static_cast<Bytes*>(b);
  // Bytes compare as signed char on every platform, so 0x80 sorts before 0x00.
  return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char l, char r) {
    return static_cast<signed char>(l) < static_cast<signed char>(r);
  });
}

std::pair<char*, std::size_t> TypeBinaryAdapter::get(void* storage) {
  Bytes& bytes = *static_cast<Bytes*>(storage);
  // The pointer points into the vector and holds only until the vector is resized or freed.
  return {bytes.data(), bytes.size()};
}

void TypeBinaryAdapter::set(void** storage, const char* data, std::size_t size) {
  Bytes& bytes = *static_cast<Bytes*>(ptrFromStorage(storage));
  bytes.resize(size);
  // memcpy is skipped for size 0, where data may be null.
  if (size) std::memcpy(bytes.data(), data, size);
}

// ---- ZEValueConverter -------------------------------------------------------

void ZEValueConverter::visitInt(std::int64_t value, bool isSigned, int byteSize) {
  if (byteSize == 0) {  // a boolean
    *m_target = value != 0;
    return;
  }
  // An unsigned 64-bit number above the signed range arrives negative.
  const bool wrapped = !isSigned && byteSize >= 8 && value < 0;
  // For example, the unsigned 64-bit 2^63 arrives as the int64 minimum and counts as wrapped, and
  // 3000000000 exceeds the int32 maximum; both throw.
  if (wrapped || value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max())
    conversionError("integer out of range");
  *m_target = static_cast<int>(value);
}

// Rounded to single precision; the size argument is not used.
void ZEValueConverter::visitFloat(double value, int) {
  *m_target = static_cast<float>(value);
}

// Built from exactly size bytes, so embedded NULs are kept.
void ZEValueConverter::visitString(const char* data, std::size_t size) {
  *m_target = ZEValue(std::string(data, size));
}

void ZEValueConverter::xCheckNesting(int depth) {
  if (depth >= ZEValue::kMaxArrayNesting) nestingError();
}

// Each nested reference is converted into a fresh value one level deeper, then appended to the
// parent as a deep copy.
ZEValue ZEValueConverter::xConvert(const xu::AnyReference& reference, int depth) {
  ZEValue result;
  ZEValueConverter converter(&result, depth);
  xu::typeDispatch(converter, reference);
  return result;
}

void ZEValueConverter::visitList(const xu::AnyReference& list) {
  // Depth is checked before any element is read. arraySetSize(0) turns an Invalid target into an
  // empty Array and empties an existing Array.
  xCheckNesting(m_depth);
  m_target->arraySetSize(0);
  for (std::size_t i = 0, n = list.size(); i < n; ++i) m_target->appendElement(xConvert(list[i], m_depth + 1));
}

void ZEValueConverter::visitVarArgs(const xu::AnyReference& arguments) {
  visitList(arguments);
}

void ZEValueConverter::visitMap(const xu::AnyReference& map) {
  xCheckNesting(m_depth);
  m_target->arraySetSize(0);
  // Each entry becomes a two-element Array [key, value]. The pair takes one level, so key and
  // value are converted two levels down.
  for (const auto& entry : map.mapEntries()) {
    xCheckNesting(m_depth + 1);
    ZEValue pair;
    pair.appendElement(xConvert(entry.first, m_depth + 2));
    pair.appendElement(xConvert(entry.second, m_depth + 2));
    m_target->appendElement(pair);
  }
}

void ZEValueConverter::visitTuple(const std::string&, const std::vector<xu::AnyReference>& members,
                                  const std::vector<std::string>& memberNames) {
  xCheckNesting(m_depth);
  m_target->arraySetSize(0);
  // An unnamed tuple becomes a plain Array. A named one becomes [name, value] pairs, like map
  // entries.
  if (memberNames.empty()) {
    for (const xu::AnyReference& member : members) m_target->appendElement(xConvert(member, m_depth + 1));
    return;
  }
  // Checked after the target was emptied, so a mismatch leaves an empty Array behind the throw.
  if (memberNames.size() != members.size())
    conversionError("Mismatch struct size. size(variableName) != size(value)");
  for (std::size_t i = 0; i < members.size(); ++i) {
    xCheckNesting(m_depth + 1);
    ZEValue pair;
    pair.appendElement(ZEValue(memberNames[i]));
    pair.appendElement(xConvert(members[i], m_depth + 2));
    m_target->appendElement(pair);
  }
}

void ZEValueConverter::visitDynamic(const xu::AnyReference& content) {
  // A dynamic value may hold another: unwrapped in a loop, so a chain of
  // them costs no stack.
  xu::AnyReference inner = content;
  // The loop stops at the first reference with no type or with a kind other than dynamic.
  while (inner.type() && inner.kind() == xu::TypeKind_Dynamic)
    inner = static_cast<xu::DynamicTypeInterface*>(inner.type())->get(inner.rawValue());
  if (inner.kind() == xu::TypeKind_Object) conversionError("object type not handled");
  *m_target = xConvert(inner, m_depth);
}

void ZEValueConverter::visitRaw(const char* data, std::size_t size) {
  // SetBinary takes an int size, so anything larger is refused first.
  if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) conversionError("binary too large");
  m_target->SetBinary(data, static_cast<int>(size));
}

void ZEValueConverter::visitObject(const xu::AnyReference&) {
  conversionError("object type not handled");
}

void ZEValueConverter::visitPointer(const xu::AnyReference& pointer) {
  auto* type = static_cast<xu::PointerTypeInterface*>(pointer.type());
  // Both branches throw. A shared pointer to an object gets the object message, and every other
  // pointer gets the pointer message.
  if (type->pointerKind() == xu::PointerTypeInterface::Shared && type->pointedType() &&
      type->pointedType()->kind() == xu::TypeKind_Object)
    conversionError("object type not handled");
  conversionError("pointer type not handled");
}

void ZEValueConverter::visitIterator(const xu::AnyReference&) {
  conversionError("iterator type not handled");
}

void ZEValueConverter::visitUnknown(const xu::AnyReference&) {
  conversionError("unknown type not handled");
}

// ---- ZEValue members that belong to the bridge ------------------------------

xu::AnyReference ZEValue::toAnyReference(const ZEValue& value) {
  // The reference is a view of the payload in place; the typed accessors
  // below do not change a value that already has their type.
  ZEValue& v = const_cast<ZEValue&>(value);
  switch (v.getType()) {
    case TypeInvalid:
      return xu::AnyReference::makeVoid();
    case TypeArray:
      // Whoever walks the reference (the converter, the middleware's
      // ordering) goes one level deeper per array.
      if (nestedDeeperThan(v, kMaxArrayNesting)) nestingError();
      return xu::AnyReference(xu::typeOf<std::vector<ZEValue>>(), v.m_payload.array);
    case TypeBool:
      // On a value that is already Bool the accessor keeps the type, so the reference points at
      // the payload byte itself.
      return xu::AnyReference::from(v.operator bool&());
    case TypeInt:
      return xu::AnyReference::from(v.operator int&());
    case TypeFloat:
      return xu::AnyReference::from(v.operator float&());
    case TypeString:
      return xu::AnyReference::from(v.operator std::string&());
    case TypeBinary:
      // The adapter's pointer is the Binary's own vector, so writes through the reference change
      // this value.
      return xu::AnyReference(binaryTypeAdapter(), &v.operator std::vector<char>&());
    default:  // Object and unknown tags have no middleware form
      // An empty reference.
      return xu::AnyReference();
  }
}

ZEValue ZEValue::fromAnyReference(const xu::AnyReference& reference) {
  ZEValue result;
  // The converter starts at depth 0.
  ZEValueConverter converter(&result);
  xu::typeDispatch(converter, reference);
  return result;
}

bool ZEValue::operator<(const ZEValue& other) const {
  return toAnyReference(*this) < toAnyReference(other);
}

}  // namespace ZE
