/*
 * Implements the conversions, indexing, ordering and ownership of AnyReference and AnyValue. Each
 * accessor first looks through dynamic values with unwrapped, then switches on the kind and casts
 * the type interface to that kind's interface. A kind that does not fit goes to
 * detail::conversionFailed, which throws std::runtime_error. AnyValue keeps own_ beside its
 * reference, and only an owned reference with data is destroyed by reset.
 */
#include "xu/anyvalue.h"

#include <algorithm>
#include <cstring>

namespace xu {
namespace {

// Looks through dynamic values.
AnyReference unwrapped(AnyReference ref) {
  while (ref.kind() == TypeKind_Dynamic && ref.rawValue()) ref = ref.content();
  // A dynamic value with no data stops the loop, so the result can still be of dynamic kind;
  // isValue treats such a result as no value.
  return ref;
}

// Used in conversion messages; a reference without type reads "an empty value".
std::string describe(const AnyReference& ref) {
  if (!ref.type()) return "an empty value";
  return ref.type()->info().name() + " (" + kindName(ref.kind()) + ")";
}

// Signed bytes, a proper prefix first.
bool bytesLess(const char* a, std::size_t na, const char* b, std::size_t nb) {
  // As signed bytes, 0x80 and above sort before ASCII, e.g. "\xC3" < "A"; a proper prefix sorts
  // first, e.g. "ab" < "abc".
  const auto* sa = reinterpret_cast<const signed char*>(a);
  const auto* sb = reinterpret_cast<const signed char*>(b);
  return std::lexicographical_compare(sa, sa + na, sb, sb + nb);
}

}  // namespace

namespace detail {

// Callers pass the reference as given, not unwrapped, so the message names the outer type.
void conversionFailed(const AnyReference& ref, const std::string& target) {
  throw std::runtime_error("Unable to convert " + describe(ref) + " to " + target);
}

// Element by element with operator<; when one vector is a prefix of the other, the shorter is
// less.
bool lexicographicLess(const std::vector<AnyReference>& a, const std::vector<AnyReference>& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](const AnyReference& x, const AnyReference& y) { return x < y; });
}

}  // namespace detail

AnyReference AnyReference::makeVoid() {
  return AnyReference(typeOf<void>(), nullptr);
}

// Empty and void references both report TypeKind_Void.
TypeKind AnyReference::kind() const {
  return type_ ? type_->kind() : TypeKind_Void;
}

bool AnyReference::isValue() const {
  AnyReference ref = unwrapped(*this);
  return ref.type() && ref.kind() != TypeKind_Void && !(ref.kind() == TypeKind_Dynamic);
}

// A float is cast, which truncates toward zero: 2.9 gives 2 and -2.9 gives -2; an int kind with
// null data throws.
std::int64_t AnyReference::toInt() const {
  AnyReference ref = unwrapped(*this);
  if (ref.rawValue()) {
    if (ref.kind() == TypeKind_Int) return static_cast<IntTypeInterface*>(ref.type())->get(ref.rawValue());
    if (ref.kind() == TypeKind_Float)
      return static_cast<std::int64_t>(static_cast<FloatTypeInterface*>(ref.type())->get(ref.rawValue()));
  }
  detail::conversionFailed(*this, "int");
}

double AnyReference::toDouble() const {
  AnyReference ref = unwrapped(*this);
  if (ref.rawValue()) {
    if (ref.kind() == TypeKind_Float) return static_cast<FloatTypeInterface*>(ref.type())->get(ref.rawValue());
    if (ref.kind() == TypeKind_Int)
      return static_cast<double>(static_cast<IntTypeInterface*>(ref.type())->get(ref.rawValue()));
  }
  detail::conversionFailed(*this, "double");
}

// Nonzero is true; strings and other kinds throw rather than being parsed.
bool AnyReference::toBool() const {
  AnyReference ref = unwrapped(*this);
  if (ref.rawValue()) {
    if (ref.kind() == TypeKind_Int) return static_cast<IntTypeInterface*>(ref.type())->get(ref.rawValue()) != 0;
    if (ref.kind() == TypeKind_Float) return static_cast<FloatTypeInterface*>(ref.type())->get(ref.rawValue()) != 0.0;
  }
  detail::conversionFailed(*this, "bool");
}

// Built from pointer and length, so embedded NUL bytes are kept.
std::string AnyReference::toString() const {
  AnyReference ref = unwrapped(*this);
  if (ref.rawValue() && ref.kind() == TypeKind_String) {
    auto text = static_cast<StringTypeInterface*>(ref.type())->get(ref.rawValue());
    return std::string(text.first, text.second);
  }
  detail::conversionFailed(*this, "string");
}

// Answers 0 for null data or a kind without elements instead of throwing, unlike operator[].
std::size_t AnyReference::size() const {
  AnyReference ref = unwrapped(*this);
  if (!ref.rawValue()) return 0;
  switch (ref.kind()) {
    case TypeKind_List:
    case TypeKind_VarArgs:
      return static_cast<ListTypeInterface*>(ref.type())->size(ref.rawValue());
    case TypeKind_Map:
      return static_cast<MapTypeInterface*>(ref.type())->size(ref.rawValue());
    case TypeKind_Tuple:
      return static_cast<TupleTypeInterface*>(ref.type())->get(ref.rawValue()).size();
    default:
      return 0;
  }
}

// A bad index throws std::out_of_range; a wrong kind throws std::runtime_error. A tuple's members
// are fetched anew on every call.
AnyReference AnyReference::operator[](std::size_t index) const {
  AnyReference ref = unwrapped(*this);
  if (ref.rawValue()) {
    if (ref.kind() == TypeKind_List || ref.kind() == TypeKind_VarArgs) {
      auto* list = static_cast<ListTypeInterface*>(ref.type());
      if (index < list->size(ref.rawValue())) return list->element(ref.rawValue(), index);
      throw std::out_of_range("Index out of range");
    }
    if (ref.kind() == TypeKind_Tuple) {
      std::vector<AnyReference> members = static_cast<TupleTypeInterface*>(ref.type())->get(ref.rawValue());
      if (index < members.size()) return members[index];
      throw std::out_of_range("Index out of range");
    }
  }
  detail::conversionFailed(*this, "list or tuple");
}

std::vector<std::pair<AnyReference, AnyReference>> AnyReference::mapEntries() const {
  AnyReference ref = unwrapped(*this);
  if (ref.rawValue() && ref.kind() == TypeKind_Map)
    return static_cast<MapTypeInterface*>(ref.type())->entries(ref.rawValue());
  detail::conversionFailed(*this, "map");
}

// Does not unwrap; answers an empty reference when type or data is missing, and throws for any
// kind but dynamic and pointer.
AnyReference AnyReference::content() const {
  if (!type_ || !value_) return AnyReference();
  if (kind() == TypeKind_Dynamic) return static_cast<DynamicTypeInterface*>(type_)->get(value_);
  if (kind() == TypeKind_Pointer) return static_cast<PointerTypeInterface*>(type_)->dereference(value_);
  detail::conversionFailed(*this, "dynamic value or pointer");
}

bool operator<(const AnyReference& left, const AnyReference& right) {
  const AnyReference a = unwrapped(left);
  const AnyReference b = unwrapped(right);
  // An empty reference is less only than a typed one; two empty references compare equal.
  if (!a.type() || !b.type()) return !a.type() && b.type();
  if (a.kind() != b.kind()) return a.kind() < b.kind();
  // A kind without data (void, a null dynamic) compares equal to itself.
  if (!a.rawValue() || !b.rawValue()) return !a.rawValue() && b.rawValue();
  switch (a.kind()) {
    case TypeKind_Void:
      return false;
    case TypeKind_Int:
      return a.toInt() < b.toInt();
    case TypeKind_Float:
      return a.toDouble() < b.toDouble();
    case TypeKind_String: {
      auto sa = static_cast<StringTypeInterface*>(a.type())->get(a.rawValue());
      auto sb = static_cast<StringTypeInterface*>(b.type())->get(b.rawValue());
      return bytesLess(sa.first, sa.second, sb.first, sb.second);
    }
    case TypeKind_Raw: {
      // One raw type orders by its own less; two different raw types compare their bytes.
      if (a.type() == b.type()) return a.type()->less(a.rawValue(), b.rawValue());
      auto ra = static_cast<RawTypeInterface*>(a.type())->get(a.rawValue());
      auto rb = static_cast<RawTypeInterface*>(b.type())->get(b.rawValue());
      return bytesLess(ra.first, ra.second, rb.first, rb.second);
    }
    case TypeKind_List:
    case TypeKind_VarArgs:
    case TypeKind_Tuple: {
      std::vector<AnyReference> ea, eb;
      // Elements are compared through operator<, so dynamic elements are unwrapped too.
      for (std::size_t i = 0, n = a.size(); i < n; ++i) ea.push_back(a[i]);
      for (std::size_t i = 0, n = b.size(); i < n; ++i) eb.push_back(b[i]);
      return detail::lexicographicLess(ea, eb);
    }
    case TypeKind_Map: {
      std::vector<AnyReference> ea, eb;
      // Flattened to key, value, key, value in entry order, so the first keys decide before their
      // values.
      for (const auto& e : a.mapEntries()) {
        ea.push_back(e.first);
        ea.push_back(e.second);
      }
      for (const auto& e : b.mapEntries()) {
        eb.push_back(e.first);
        eb.push_back(e.second);
      }
      return detail::lexicographicLess(ea, eb);
    }
    default:
      // Different types are ordered by their type info, the same type by its less.
      if (a.type() != b.type()) return a.type()->info() < b.type()->info();
      return a.type()->less(a.rawValue(), b.rawValue());
  }
}

// Three paths: a view that frees only when free is true, a dataless reference kept as it is, or a
// clone that this value owns.
AnyValue::AnyValue(const AnyReference& reference, bool copy, bool free) {
  if (!reference.type()) return;
  if (!copy) {
    ref_ = reference;
    own_ = free;
    return;
  }
  if (!reference.rawValue()) {  // void, or a type without data: nothing to copy
    ref_ = reference;
    return;
  }
  void* storage = reference.type()->clone(reference.rawValue());
  if (!storage) return;  // the type has reported why it cannot be copied
  ref_ = AnyReference(reference.type(), storage);
  own_ = true;
}

// Delegates with copy = true, so copying even a non-owning view produces an owned clone.
AnyValue::AnyValue(const AnyValue& other) : AnyValue(other.ref_) {}

// The source is left empty and not owning, so its destructor frees nothing.
AnyValue::AnyValue(AnyValue&& other) noexcept : ref_(other.ref_), own_(other.own_) {
  other.ref_ = AnyReference();
  other.own_ = false;
}

// Copy and swap: the old contents are destroyed with the temporary, and a failed clone leaves this
// value empty.
AnyValue& AnyValue::operator=(const AnyValue& other) {
  if (this != &other) {
    AnyValue copy(other);
    swap(copy);
  }
  return *this;
}

AnyValue& AnyValue::operator=(AnyValue&& other) noexcept {
  if (this != &other) {
    AnyValue taken(std::move(other));
    swap(taken);
  }
  return *this;
}

AnyValue::~AnyValue() {
  reset();
}

AnyValue AnyValue::makeVoid() {
  return AnyValue(AnyReference::makeVoid());
}

void AnyValue::reset() {
  if (own_ && ref_.type() && ref_.rawValue()) ref_.type()->destroy(ref_.rawValue());
  ref_ = AnyReference();
  own_ = false;
}

void AnyValue::swap(AnyValue& other) noexcept {
  std::swap(ref_, other.ref_);
  std::swap(own_, other.own_);
}

}  // namespace xu
