/*
 * Maps C++ types to TypeInterface implementations. TypeImplOf picks an implementation class for
 * each type at compile time. typeOf<T>() returns a registered interface when one exists, else one
 * process-lived instance of that class. Most classes derive from TypeByPointer, which keeps each
 * value as a heap object (or a borrowed one) and gives construction, copying, destruction and
 * address ordering; each kind adds its accessors and usually a value ordering. Lists, maps and
 * tuples order by flattening their contents into AnyReference vectors for lexicographicLess, and
 * they look up their member types through typeOf again.
 */
#pragma once
// Built-in type descriptions and `typeOf<T>()`; included by anyvalue.h.
//
// Integers (bool reports byte size 0), floats, std::string, C strings and
// character arrays (string kind), std::vector (list), std::map (map),
// std::tuple (tuple; `makeStructType` adds member names), AnyValue (dynamic),
// Object<T> and GenericObject (object), raw and shared pointers (pointer) and
// void. Any other type is of the unknown kind.
#include <boost/shared_ptr.hpp>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace xu {
namespace detail {

// Storage by pointer: the storage is the object's address.
template <typename T, typename Base>
class TypeByPointer : public Base {
public:
  const TypeInfo& info() override { return typeInfoOf<T>(); }
  // A non-null storage is taken as an existing object and returned unchanged; only a null one
  // allocates. A type without a default constructor logs under both helpers and yields null
  // instead of an object.
  void* initializeStorage(void* storage) override {
    if (storage) return storage;
    if constexpr (std::is_default_constructible<T>::value) {
      return new T();
    } else {
      const std::string name = info().name();
      initializeStorageFailed(name.c_str());
      typeFail(name.c_str(), "default constructor");
      return nullptr;
    }
  }
  // The storage already is the object's address, so one dereference of the pointer to it gives the
  // object.
  void* ptrFromStorage(void** storage) override { return *storage; }
  // A type that cannot be copied logs the failed clone and gives null, which callers must be ready
  // for.
  void* clone(void* storage) override {
    if constexpr (std::is_copy_constructible<T>::value) {
      return new T(*static_cast<T*>(storage));
    } else {
      typeFail(info().name().c_str(), "clone");
      return nullptr;
    }
  }
  // Frees, with delete, an object made by initializeStorage or clone.
  void destroy(void* storage) override { delete static_cast<T*>(storage); }
  // Types without a natural order are ordered by address.
  bool less(void* a, void* b) override { return a < b; }

protected:
  static T& object(void* storage) { return *static_cast<T*>(storage); }
};

template <typename T>
class IntTypeImpl : public TypeByPointer<T, IntTypeInterface> {
public:
  // Widened to 64 bits; a bool reads as 0 or 1.
  std::int64_t get(void* storage) override { return static_cast<std::int64_t>(this->object(storage)); }
  // bool reports 0 so readers can tell it from a one-byte integer; int16_t gives 2 and uint64_t
  // gives 8.
  unsigned int size() override { return std::is_same<T, bool>::value ? 0 : sizeof(T); }
  bool isSigned() override { return std::is_signed<T>::value; }
  // Narrowed with static_cast: 300 stored into a uint8_t becomes 44 (300 mod 256), and any
  // non-zero value stored into bool becomes true.
  void set(void** storage, std::int64_t value) override { this->object(*storage) = static_cast<T>(value); }
  bool less(void* a, void* b) override { return this->object(a) < this->object(b); }
};

template <typename T>
class FloatTypeImpl : public TypeByPointer<T, FloatTypeInterface> {
public:
  double get(void* storage) override { return static_cast<double>(this->object(storage)); }
  // 4 for float, 8 for double.
  unsigned int size() override { return sizeof(T); }
  void set(void** storage, double value) override { this->object(*storage) = static_cast<T>(value); }
  bool less(void* a, void* b) override { return this->object(a) < this->object(b); }
};

class StdStringTypeImpl : public TypeByPointer<std::string, StringTypeInterface> {
public:
  // Points into the std::string's own buffer, so the pair stays valid only until that string is
  // changed or destroyed.
  std::pair<const char*, std::size_t> get(void* storage) override {
    const std::string& s = object(storage);
    return {s.data(), s.size()};
  }
  // assign copies exactly size bytes, embedded NULs included.
  void set(void** storage, const char* data, std::size_t size) override { object(*storage).assign(data, size); }
  bool less(void* a, void* b) override { return object(a) < object(b); }
};

// A C string: the storage is the address of the pointer; copies own their
// characters.
class CStringTypeImpl : public TypeByPointer<const char*, StringTypeInterface> {
public:
  // A null storage gets a new pointer to an owned empty text, so the delete[] in set and destroy
  // frees an array made here.
  void* initializeStorage(void* storage) override {
    return storage ? storage : new const char*(duplicate("", 0));
  }
  // Copies the characters, not only the pointer, so each clone owns its text and destroy can free
  // it on its own.
  void* clone(void* storage) override {
    auto text = get(storage);
    return new const char*(duplicate(text.first, text.second));
  }
  // Frees the characters first, then the heap pointer that held them.
  void destroy(void* storage) override {
    delete[] object(storage);
    delete static_cast<const char**>(storage);
  }
  // A null pointer reads as empty text of length 0; otherwise strlen sets the length, so the text
  // ends at its first NUL.
  std::pair<const char*, std::size_t> get(void* storage) override {
    const char* s = object(storage);
    return {s ? s : "", s ? std::strlen(s) : 0};
  }
  // Only for copies made by this type (they own their characters).
  void set(void** storage, const char* data, std::size_t size) override {
    delete[] object(*storage);
    object(*storage) = duplicate(data, size);
  }
  // Compares std::strings built from the NUL-terminated texts.
  bool less(void* a, void* b) override { return std::string(get(a).first) < std::string(get(b).first); }

private:
  // Copies size bytes and appends a NUL: duplicate("abc", 3) makes the 4-byte array "abc\0".
  static const char* duplicate(const char* data, std::size_t size) {
    char* copy = new char[size + 1];
    std::memcpy(copy, data, size);
    copy[size] = '\0';
    return copy;
  }
};

// A character array (a string literal): the text up to its first NUL.
template <std::size_t N>
class CharArrayTypeImpl : public StringTypeInterface {
public:
  const TypeInfo& info() override { return typeInfoOf<char[N]>(); }
  // The storage is the first character of an N-byte array; a new one is zero-filled, so it reads
  // as empty text.
  void* initializeStorage(void* storage) override { return storage ? storage : new char[N](); }
  void* ptrFromStorage(void** storage) override { return *storage; }
  // Copies all N bytes, including any after the first NUL.
  void* clone(void* storage) override {
    char* copy = new char[N];
    std::memcpy(copy, storage, N);
    return copy;
  }
  void destroy(void* storage) override { delete[] static_cast<char*>(storage); }
  bool less(void* a, void* b) override { return std::string(get(a).first) < std::string(get(b).first); }
  // Stops at the first NUL or after N bytes, whichever comes first: with N = 6 holding "hi" and
  // NULs, the size is 2.
  std::pair<const char*, std::size_t> get(void* storage) override {
    const char* s = static_cast<const char*>(storage);
    std::size_t n = 0;
    while (n < N && s[n]) ++n;
    return {s, n};
  }
  // Copies at most N bytes and writes a NUL only when room is left: with N = 4, set("hello", 5)
  // stores "hell" with no NUL, which get still reads as size 4 because it stops at N.
  void set(void** storage, const char* data, std::size_t size) override {
    char* s = static_cast<char*>(*storage);
    std::size_t n = size < N ? size : N;
    std::memcpy(s, data, n);
    if (n < N) s[n] = '\0';
  }
};

template <typename V>
class ListTypeImpl : public TypeByPointer<V, ListTypeInterface> {
public:
  using Element = typename V::value_type;
  // Looked up on each call through typeOf, so a type registered later for the element type is
  // picked up.
  TypeInterface* elementType() override { return typeOf<Element>(); }
  std::size_t size(void* storage) override { return this->object(storage).size(); }
  // at() throws std::out_of_range for an index at or past size(); the reference points at the
  // element inside the vector, so it lasts only until the vector reallocates or is destroyed.
  AnyReference element(void* storage, std::size_t index) override {
    return AnyReference(elementType(), &this->object(storage).at(index));
  }
  bool less(void* a, void* b) override;
};

template <typename M>
class MapTypeImpl : public TypeByPointer<M, MapTypeInterface> {
public:
  TypeInterface* keyType() override { return typeOf<typename M::key_type>(); }
  TypeInterface* elementType() override { return typeOf<typename M::mapped_type>(); }
  std::size_t size(void* storage) override { return this->object(storage).size(); }
  // Keys are const inside std::map, hence the const_cast for AnyReference; the references point
  // into the map's nodes, in key order.
  std::vector<std::pair<AnyReference, AnyReference>> entries(void* storage) override {
    std::vector<std::pair<AnyReference, AnyReference>> out;
    for (auto& entry : this->object(storage))
      out.emplace_back(AnyReference(keyType(), const_cast<typename M::key_type*>(&entry.first)),
                       AnyReference(elementType(), &entry.second));
    return out;
  }
  bool less(void* a, void* b) override;
};

template <typename Tuple>
class TupleTypeImpl : public TypeByPointer<Tuple, TupleTypeInterface> {
public:
  // Empty names and class name describe a plain tuple; makeStructType passes both for a structure.
  explicit TupleTypeImpl(std::vector<std::string> names = {}, std::string className = {})
      : names_(std::move(names)), className_(std::move(className)) {}
  std::vector<TypeInterface*> memberTypes() override {
    // Makes one typeOf call per member index: std::tuple<int, std::string> gives {typeOf<int>(),
    // typeOf<std::string>()}.
    return memberTypesOf(std::make_index_sequence<std::tuple_size<Tuple>::value>());
  }
  std::vector<AnyReference> get(void* storage) override {
    // Unpacks the tuple into one AnyReference per member, in member order.
    return std::apply([](auto&... m) { return std::vector<AnyReference>{AnyReference::from(m)...}; },
                      this->object(storage));
  }
  std::vector<std::string> elementsName() override { return names_; }
  std::string className() override { return className_; }
  bool less(void* a, void* b) override;

private:
  template <std::size_t... I>
  static std::vector<TypeInterface*> memberTypesOf(std::index_sequence<I...>) {
    return {typeOf<std::tuple_element_t<I, Tuple>>()...};
  }
  std::vector<std::string> names_;
  std::string className_;
};

// AnyValue stored in another value: read through its content.
class AnyValueTypeImpl : public TypeByPointer<AnyValue, DynamicTypeInterface> {
public:
  // Returns a reference to the held value's content, not to the AnyValue, so readers see its
  // run-time type.
  AnyReference get(void* storage) override { return object(storage).asReference(); }
  void set(void** storage, AnyReference source) override { object(*storage) = AnyValue(source); }
  bool less(void* a, void* b) override { return object(a) < object(b); }
};

template <typename T>
class ObjectTypeImpl : public TypeByPointer<T, ObjectTypeInterface> {};

template <typename P, typename Pointee, PointerTypeInterface::PointerKind K>
class PointerTypeImpl : public TypeByPointer<P, PointerTypeInterface> {
public:
  // Raw for T* and Shared for boost and std shared_ptr, fixed by the TypeImplOf specialisation
  // that picks this class.
  PointerTypeInterface::PointerKind pointerKind() override { return K; }
  TypeInterface* pointedType() override { return typeOf<Pointee>(); }
  AnyReference dereference(void* storage) override {
    P& pointer = this->object(storage);
    Pointee* p;
    if constexpr (std::is_pointer<P>::value) {
      p = pointer;
    } else {
      p = pointer.get();
    }
    // A raw pointer is read as is and a shared one through get(); const is cast away from the
    // pointee because AnyReference is built from a non-const address.
    return AnyReference(pointedType(), const_cast<std::remove_cv_t<Pointee>*>(p));
  }
};

// void has no storage: each operation passes the pointer through or does nothing, and less is
// always false, so no void value orders before another.
class VoidTypeImpl : public TypeInterface {
public:
  const TypeInfo& info() override { return typeInfoOf<void>(); }
  void* initializeStorage(void* storage) override { return storage; }
  void* ptrFromStorage(void** storage) override { return *storage; }
  void* clone(void* storage) override { return storage; }
  void destroy(void*) override {}
  TypeKind kind() override { return TypeKind_Void; }
  bool less(void*, void*) override { return false; }
};

// Gives any type without a dedicated description the by-pointer storage handling, so such values
// can still be created, copied and destroyed.
template <typename T>
class UnknownTypeImpl : public TypeByPointer<T, TypeInterface> {
public:
  TypeKind kind() override { return TypeKind_Unknown; }
};

// The unknown kind is the default; the specialisations below replace it for the types they match.
template <typename T, typename Enable = void>
struct TypeImplOf {
  using type = UnknownTypeImpl<T>;
};
// Also matches bool and the character types, which std::is_integral includes.
template <typename T>
struct TypeImplOf<T, std::enable_if_t<std::is_integral<T>::value>> {
  using type = IntTypeImpl<T>;
};
template <typename T>
struct TypeImplOf<T, std::enable_if_t<std::is_floating_point<T>::value>> {
  using type = FloatTypeImpl<T>;
};
template <>
struct TypeImplOf<std::string> {
  using type = StdStringTypeImpl;
};
// typeOf strips top-level cv first, so a const char* const also lands here.
template <>
struct TypeImplOf<const char*> {
  using type = CStringTypeImpl;
};
template <std::size_t N>
struct TypeImplOf<char[N]> {
  using type = CharArrayTypeImpl<N>;
};
template <typename E, typename A>
struct TypeImplOf<std::vector<E, A>> {
  using type = ListTypeImpl<std::vector<E, A>>;
};
template <typename K, typename V, typename C, typename A>
struct TypeImplOf<std::map<K, V, C, A>> {
  using type = MapTypeImpl<std::map<K, V, C, A>>;
};
template <typename... Ts>
struct TypeImplOf<std::tuple<Ts...>> {
  using type = TupleTypeImpl<std::tuple<Ts...>>;
};
template <>
struct TypeImplOf<AnyValue> {
  using type = AnyValueTypeImpl;
};
template <typename T>
struct TypeImplOf<Object<T>> {
  using type = ObjectTypeImpl<Object<T>>;
};
template <>
struct TypeImplOf<GenericObject> {
  using type = ObjectTypeImpl<GenericObject>;
};
// Excludes pointers to char of any cv: const char* has its own specialisation above, and plain
// char* falls to the unknown kind.
template <typename T>
struct TypeImplOf<T*, std::enable_if_t<!std::is_same<std::remove_cv_t<T>, char>::value>> {
  using type = PointerTypeImpl<T*, T, PointerTypeInterface::Raw>;
};
template <typename T>
struct TypeImplOf<boost::shared_ptr<T>> {
  using type = PointerTypeImpl<boost::shared_ptr<T>, T, PointerTypeInterface::Shared>;
};
template <typename T>
struct TypeImplOf<std::shared_ptr<T>> {
  using type = PointerTypeImpl<std::shared_ptr<T>, T, PointerTypeInterface::Shared>;
};
template <>
struct TypeImplOf<void> {
  using type = VoidTypeImpl;
};

bool lexicographicLess(const std::vector<AnyReference>& a, const std::vector<AnyReference>& b);

template <typename V>
bool ListTypeImpl<V>::less(void* a, void* b) {
  std::vector<AnyReference> ea, eb;
  // Collects in-place references to the elements of both lists and hands the two sequences to
  // lexicographicLess.
  for (std::size_t i = 0; i < size(a); ++i) ea.push_back(element(a, i));
  for (std::size_t i = 0; i < size(b); ++i) eb.push_back(element(b, i));
  return lexicographicLess(ea, eb);
}

template <typename M>
bool MapTypeImpl<M>::less(void* a, void* b) {
  std::vector<AnyReference> ea, eb;
  // Flattens each map into key, value, key, value, so {1: "a"} against {1: "b"} compares [1, "a"]
  // with [1, "b"].
  for (const auto& entry : entries(a)) {
    ea.push_back(entry.first);
    ea.push_back(entry.second);
  }
  for (const auto& entry : entries(b)) {
    eb.push_back(entry.first);
    eb.push_back(entry.second);
  }
  return lexicographicLess(ea, eb);
}

template <typename Tuple>
bool TupleTypeImpl<Tuple>::less(void* a, void* b) {
  return lexicographicLess(get(a), get(b));
}

}  // namespace detail

template <typename T>
TypeInterface* typeOf() {
  using U = std::remove_cv_t<T>;
  // The registry is checked on every call, so a type registered after the first call replaces the
  // built-in description from then on.
  if (TypeInterface* registered = getRegisteredType(typeInfoOf<U>())) return registered;
  // Never freed: values may outlive static destruction order.
  static TypeInterface* builtin = new typename detail::TypeImplOf<U>::type();
  return builtin;
}

// A description of a tuple type whose members carry names (a structure). The
// caller keeps the interface; it is not registered.
template <typename Tuple>
TypeInterface* makeStructType(std::vector<std::string> names, std::string className = {}) {
  // Each call allocates a new description; it is not registered, so typeOf keeps returning the
  // unnamed built-in description for the same tuple.
  return new detail::TupleTypeImpl<Tuple>(std::move(names), std::move(className));
}

}  // namespace xu
