#pragma once
// Dynamic values of the middleware stand-in.
//
// `AnyReference` is a non-owning view: a type interface and the storage of one
// object of that type (for every built-in type, the object's address). An
// empty reference has neither; a void reference has the void type and no data.
//
// `AnyValue` owns what it refers to: building one from a reference deep-copies
// the object through the type's `clone` (a type that cannot be copied leaves
// the value empty); a view built with copy = false frees nothing. Copying an
// AnyValue always deep-copies. An AnyValue is itself a dynamic type: stored
// inside other values it is read through its content.
//
// Conversions (`toInt`, `toString`, `to<T>()`, ...) look through dynamic
// values and throw std::runtime_error when the kinds do not fit.
#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "xu/typeinterface.h"

namespace xu {

class AnyReference {
public:
  AnyReference() = default;
  AnyReference(TypeInterface* type, void* value) : type_(type), value_(value) {}

  // A reference to the object in place.
  template <typename T>
  static AnyReference from(const T& value) {
    return AnyReference(typeOf<T>(), const_cast<T*>(&value));
  }
  // The void type without data.
  static AnyReference makeVoid();

  TypeInterface* type() const { return type_; }
  // The storage handed to the type's operations.
  void* rawValue() const { return value_; }
  // Void when the reference has no type.
  TypeKind kind() const;
  bool isValid() const { return type_ != nullptr; }
  // True when there is something other than void (looking through dynamic values).
  bool isValue() const;

  std::int64_t toInt() const;
  double toDouble() const;
  bool toBool() const;
  std::string toString() const;
  template <typename T>
  T to() const;

  // Elements of a list, entries of a map, members of a tuple.
  std::size_t size() const;
  // Element of a list or member of a tuple, in place.
  AnyReference operator[](std::size_t index) const;
  std::vector<std::pair<AnyReference, AnyReference>> mapEntries() const;
  // The value held by a dynamic value, or the object a pointer points to.
  AnyReference content() const;

  // The object when the type is exactly T (dynamic values looked through), else null.
  template <typename T>
  T* ptr() const;

private:
  TypeInterface* type_ = nullptr;
  void* value_ = nullptr;
};

// The middleware's ordering of references: dynamic values are compared by
// their content; a reference without type sorts first; then by kind; within a
// kind by value (integers and floats numerically, strings and raw buffers as
// signed bytes, lists, maps and tuples lexicographically), and otherwise by the
// type's own `less` (types compared by identity first).
bool operator<(const AnyReference& a, const AnyReference& b);

class AnyValue {
public:
  AnyValue() = default;
  // A deep copy of the referred object; with copy = false a view that frees
  // the object only when free is true.
  explicit AnyValue(const AnyReference& reference, bool copy = true, bool free = true);
  AnyValue(const AnyValue& other);
  AnyValue(AnyValue&& other) noexcept;
  AnyValue& operator=(const AnyValue& other);
  AnyValue& operator=(AnyValue&& other) noexcept;
  ~AnyValue();

  // An owning value holding a copy of value.
  template <typename T>
  static AnyValue from(T value);
  static AnyValue makeVoid();

  const AnyReference& asReference() const { return ref_; }
  void reset();
  void swap(AnyValue& other) noexcept;

  TypeInterface* type() const { return ref_.type(); }
  TypeKind kind() const { return ref_.kind(); }
  bool isValid() const { return ref_.isValid(); }
  bool isValue() const { return ref_.isValue(); }
  std::int64_t toInt() const { return ref_.toInt(); }
  double toDouble() const { return ref_.toDouble(); }
  bool toBool() const { return ref_.toBool(); }
  std::string toString() const { return ref_.toString(); }
  template <typename T>
  T to() const { return ref_.to<T>(); }
  std::size_t size() const { return ref_.size(); }
  AnyReference operator[](std::size_t index) const { return ref_[index]; }
  AnyReference content() const { return ref_.content(); }
  template <typename T>
  T* ptr() const { return ref_.ptr<T>(); }

private:
  AnyReference ref_;
  bool own_ = false;
};

inline bool operator<(const AnyValue& a, const AnyValue& b) {
  return a.asReference() < b.asReference();
}

}  // namespace xu

#include "xu/typeimpl.h"

namespace xu {
namespace detail {

[[noreturn]] void conversionFailed(const AnyReference& ref, const std::string& target);

// How AnyReference::to<T>() reads a T.
template <typename T, typename Enable = void>
struct Converter {
  static T convert(const AnyReference& ref) {
    if (T* p = ref.ptr<T>()) return *p;
    conversionFailed(ref, typeInfoOf<T>().name());
  }
};
template <>
struct Converter<bool> {
  static bool convert(const AnyReference& ref) { return ref.toBool(); }
};
template <typename T>
struct Converter<T, std::enable_if_t<std::is_integral<T>::value && !std::is_same<T, bool>::value>> {
  static T convert(const AnyReference& ref) { return static_cast<T>(ref.toInt()); }
};
template <typename T>
struct Converter<T, std::enable_if_t<std::is_floating_point<T>::value>> {
  static T convert(const AnyReference& ref) { return static_cast<T>(ref.toDouble()); }
};
template <>
struct Converter<std::string> {
  static std::string convert(const AnyReference& ref) { return ref.toString(); }
};
template <>
struct Converter<AnyValue> {
  static AnyValue convert(const AnyReference& ref) { return AnyValue(ref); }
};
template <>
struct Converter<AnyReference> {
  static AnyReference convert(const AnyReference& ref) { return ref; }
};
template <typename E, typename A>
struct Converter<std::vector<E, A>> {
  static std::vector<E, A> convert(const AnyReference& ref) {
    AnyReference list = ref;
    while (list.kind() == TypeKind_Dynamic) list = list.content();
    const TypeKind kind = list.kind();
    if (kind != TypeKind_List && kind != TypeKind_VarArgs && kind != TypeKind_Tuple)
      conversionFailed(ref, typeInfoOf<std::vector<E, A>>().name());
    std::vector<E, A> out;
    const std::size_t n = list.size();
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(list[i].template to<E>());
    return out;
  }
};
template <typename K, typename V, typename C, typename A>
struct Converter<std::map<K, V, C, A>> {
  static std::map<K, V, C, A> convert(const AnyReference& ref) {
    AnyReference map = ref;
    while (map.kind() == TypeKind_Dynamic) map = map.content();
    if (map.kind() != TypeKind_Map) conversionFailed(ref, typeInfoOf<std::map<K, V, C, A>>().name());
    std::map<K, V, C, A> out;
    for (const auto& entry : map.mapEntries())
      out.emplace(entry.first.template to<K>(), entry.second.template to<V>());
    return out;
  }
};

}  // namespace detail

template <typename T>
T AnyReference::to() const {
  return detail::Converter<T>::convert(*this);
}

template <typename T>
T* AnyReference::ptr() const {
  AnyReference ref = *this;
  while (ref.kind() == TypeKind_Dynamic && ref.type()->info() != typeInfoOf<T>()) ref = ref.content();
  if (!ref.type() || !ref.rawValue() || ref.type()->info() != typeInfoOf<T>()) return nullptr;
  void* storage = ref.rawValue();
  return static_cast<T*>(ref.type()->ptrFromStorage(&storage));
}

template <typename T>
AnyValue AnyValue::from(T value) {
  using U = std::decay_t<T>;
  if constexpr (std::is_same<U, const char*>::value) {
    // The characters stay the caller's, while an owned C string frees its
    // own: hold a copy, as the C-string type's clones do.
    return AnyValue(AnyReference::from(value));
  } else {
    TypeInterface* type = typeOf<U>();
    AnyValue out;
    out.ref_ = AnyReference(type, type->initializeStorage(new U(std::move(value))));
    out.own_ = true;
    return out;
  }
}

}  // namespace xu
