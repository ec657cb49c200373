#pragma once
// The type system of the middleware stand-in.
//
// Every C++ type that travels as a dynamic value is described by one
// `TypeInterface`, which knows how to create, copy, destroy and order the
// type's storage. The storage of every type is a pointer to a heap (or
// borrowed) object of that type; `ptrFromStorage` turns a pointer to the
// storage into the object's address.
//
// Each kind adds the accessors its readers need (an integer's value, size and
// signedness, a list's elements, a dynamic value's content, ...). Types are
// found by C++ type through `typeOf<T>()`: a type registered with
// `registerType` wins over the built-in description (typeimpl.h).
//
// Type interfaces are created once and live until the process ends.
#include <cstddef>
#include <cstdint>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "xu/fwd.h"

namespace xu {

enum TypeKind {
  TypeKind_Void = 0,
  TypeKind_Int = 1,
  TypeKind_Float = 2,
  TypeKind_String = 3,
  TypeKind_List = 4,
  TypeKind_Map = 5,
  TypeKind_Tuple = 6,
  TypeKind_Dynamic = 7,
  TypeKind_Raw = 8,
  TypeKind_Object = 9,
  TypeKind_Pointer = 10,
  TypeKind_Iterator = 11,
  TypeKind_Function = 12,
  TypeKind_Signal = 13,
  TypeKind_Property = 14,
  TypeKind_VarArgs = 15,
  TypeKind_Unknown = 16,
};

// "Int", "List", ... for messages.
const char* kindName(TypeKind kind);

// Identity of a C++ type (or of a type that has only a name).
class TypeInfo {
public:
  TypeInfo() = default;
  explicit TypeInfo(const std::type_info& info) : info_(&info) {}
  explicit TypeInfo(std::string customName) : custom_(std::move(customName)) {}

  // The readable (demangled) name.
  std::string name() const;

  bool operator==(const TypeInfo& other) const;
  bool operator!=(const TypeInfo& other) const { return !(*this == other); }
  bool operator<(const TypeInfo& other) const;

private:
  const std::type_info* info_ = nullptr;
  std::string custom_;
};

template <typename T>
const TypeInfo& typeInfoOf() {
  static const TypeInfo info(typeid(T));
  return info;
}

class TypeInterface {
public:
  virtual ~TypeInterface() = default;
  virtual const TypeInfo& info() = 0;
  // A default-constructed object when storage is null, else storage itself.
  virtual void* initializeStorage(void* storage = nullptr) = 0;
  virtual void* ptrFromStorage(void** storage) = 0;
  // A new heap copy of the stored object; null when the type cannot be copied.
  virtual void* clone(void* storage) = 0;
  virtual void destroy(void* storage) = 0;
  virtual TypeKind kind() = 0;
  virtual bool less(void* a, void* b) = 0;
};

class IntTypeInterface : public TypeInterface {
public:
  virtual std::int64_t get(void* storage) = 0;
  // Byte size of the integer; 0 stands for a boolean.
  virtual unsigned int size() = 0;
  virtual bool isSigned() = 0;
  virtual void set(void** storage, std::int64_t value) = 0;
  TypeKind kind() override { return TypeKind_Int; }
};

class FloatTypeInterface : public TypeInterface {
public:
  virtual double get(void* storage) = 0;
  virtual unsigned int size() = 0;
  virtual void set(void** storage, double value) = 0;
  TypeKind kind() override { return TypeKind_Float; }
};

class StringTypeInterface : public TypeInterface {
public:
  // Bytes and length; no encoding implied.
  virtual std::pair<const char*, std::size_t> get(void* storage) = 0;
  virtual void set(void** storage, const char* data, std::size_t size) = 0;
  TypeKind kind() override { return TypeKind_String; }
};

// A buffer of bytes without structure.
class RawTypeInterface : public TypeInterface {
public:
  virtual std::pair<char*, std::size_t> get(void* storage) = 0;
  virtual void set(void** storage, const char* data, std::size_t size) = 0;
  TypeKind kind() override { return TypeKind_Raw; }
};

class ListTypeInterface : public TypeInterface {
public:
  virtual TypeInterface* elementType() = 0;
  virtual std::size_t size(void* storage) = 0;
  // A reference to the element in place.
  virtual AnyReference element(void* storage, std::size_t index) = 0;
  TypeKind kind() override { return TypeKind_List; }
};

// The arguments of a variadic call: read like a list.
class VarArgsTypeInterface : public ListTypeInterface {
public:
  TypeKind kind() override { return TypeKind_VarArgs; }
};

class MapTypeInterface : public TypeInterface {
public:
  virtual TypeInterface* keyType() = 0;
  virtual TypeInterface* elementType() = 0;
  virtual std::size_t size(void* storage) = 0;
  // The entries in iteration order, as references in place.
  virtual std::vector<std::pair<AnyReference, AnyReference>> entries(void* storage) = 0;
  TypeKind kind() override { return TypeKind_Map; }
};

// A tuple or a structure; a structure names its members.
class TupleTypeInterface : public TypeInterface {
public:
  virtual std::vector<TypeInterface*> memberTypes() = 0;
  // The members as references in place.
  virtual std::vector<AnyReference> get(void* storage) = 0;
  // The member names; empty for a plain tuple.
  virtual std::vector<std::string> elementsName() { return {}; }
  virtual std::string className() { return std::string(); }
  TypeKind kind() override { return TypeKind_Tuple; }
};

// A value whose type is only known at run time.
class DynamicTypeInterface : public TypeInterface {
public:
  virtual AnyReference get(void* storage) = 0;
  virtual void set(void** storage, AnyReference source) = 0;
  TypeKind kind() override { return TypeKind_Dynamic; }
};

class ObjectTypeInterface : public TypeInterface {
public:
  TypeKind kind() override { return TypeKind_Object; }
};

class PointerTypeInterface : public TypeInterface {
public:
  enum PointerKind { Raw, Shared };
  virtual PointerKind pointerKind() = 0;
  virtual TypeInterface* pointedType() = 0;
  // The pointed object; a reference without data when the pointer is null.
  virtual AnyReference dereference(void* storage) = 0;
  TypeKind kind() override { return TypeKind_Pointer; }
};

class IteratorTypeInterface : public TypeInterface {
public:
  TypeKind kind() override { return TypeKind_Iterator; }
};

// Registers the interface of a type; the first registration of a type wins
// (false for later ones). The interface is kept for the process' lifetime.
// Safe during static initialisation.
bool registerType(const TypeInfo& info, TypeInterface* type);
// The registered interface of a type, or null.
TypeInterface* getRegisteredType(const TypeInfo& info);

// The interface of T: the registered one, else the built-in description
// (defined in typeimpl.h, included by anyvalue.h).
template <typename T>
TypeInterface* typeOf();

namespace detail {
// Reports an operation a type does not support, in the log category "xutype";
// the caller goes on with a neutral result.
void typeFail(const char* typeName, const char* operation);
// Reported by by-pointer storages asked to build an object they cannot build
// (category "xutype.bypointer").
void initializeStorageFailed(const char* typeName);
}  // namespace detail

}  // namespace xu
