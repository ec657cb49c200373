#pragma once
// The bridge between ZEValue and the middleware's dynamic values.
//
// - ZEValueType describes a ZEValue to the middleware as a dynamic value whose
//   content is the reference of ZEValue::toAnyReference; it is registered for
//   ZEValue when the library starts (before main).
// - TypeBinaryAdapter describes the byte vector of a Binary value as a raw
//   buffer; it cannot build a vector, only copy (queued calls copy their
//   arguments), read, order and fill one.
//   Bytes are ordered as signed 8-bit numbers, a proper prefix first.
// - ZEValueConverter is the visitor that turns any dynamic value into a
//   ZEValue (ZEValue::fromAnyReference): integers (byte size 0: booleans)
//   become Int or Bool, an integer outside the 32-bit range throws ZEError
//   ("ZEValue", "conversion", "integer out of range"); floats Float; strings
//   String; raw buffers Binary; lists, maps (as [key, value] pairs) and
//   tuples (as [name, value] pairs when named) Arrays; objects, pointers,
//   iterators and unknown types throw ZEError ("ZEValue", "conversion", ...).
// - Nesting: arrays nested deeper than ZEValue::kMaxArrayNesting (256) are
//   refused with ZEError ("ZEValue", "conversion", "arrays nested deeper
//   than 256 levels") in both directions: toAnyReference measures the value
//   without recursing before handing it out, the converter counts the arrays
//   it opens (a map entry or named member is an array of its own) and unwraps
//   dynamic values in a loop, so no conversion recurses deeper than that.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "xu/anyvalue.h"
#include "zevalue.h"

namespace ZE {

class ZEValueType : public xu::DynamicTypeInterface {
public:
  const xu::TypeInfo& info() override;
  void* initializeStorage(void* storage = nullptr) override;
  void* ptrFromStorage(void** storage) override;
  void* clone(void* storage) override;
  void destroy(void* storage) override;
  bool less(void* a, void* b) override;
  xu::AnyReference get(void* storage) override;
  void set(void** storage, xu::AnyReference source) override;
};

class TypeBinaryAdapter : public xu::RawTypeInterface {
public:
  const xu::TypeInfo& info() override;
  // Only hands back a given storage: the adapter never builds a vector.
  void* initializeStorage(void* storage = nullptr) override;
  void* ptrFromStorage(void** storage) override;
  // Not supported: reported, null.
  void* clone(void* storage) override;
  void destroy(void* storage) override;
  bool less(void* a, void* b) override;
  std::pair<char*, std::size_t> get(void* storage) override;
  void set(void** storage, const char* data, std::size_t size) override;
};

class ZEValueConverter {
public:
  // `depth`: the number of arrays that enclose the target.
  explicit ZEValueConverter(ZEValue* target, int depth = 0) : m_target(target), m_depth(depth) {}

  void visitVoid() {}
  void visitInt(std::int64_t value, bool isSigned, int byteSize);
  void visitFloat(double value, int byteSize);
  void visitString(const char* data, std::size_t size);
  void visitList(const xu::AnyReference& list);
  void visitVarArgs(const xu::AnyReference& arguments);
  void visitMap(const xu::AnyReference& map);
  void visitTuple(const std::string& className, const std::vector<xu::AnyReference>& members,
                  const std::vector<std::string>& memberNames);
  void visitDynamic(const xu::AnyReference& content);
  void visitRaw(const char* data, std::size_t size);
  void visitObject(const xu::AnyReference& object);
  void visitPointer(const xu::AnyReference& pointer);
  void visitIterator(const xu::AnyReference& iterator);
  void visitUnknown(const xu::AnyReference& value);

private:
  // Throws the nesting error when an array at `depth` enclosing arrays would
  // pass the cap.
  static void xCheckNesting(int depth);
  // `reference` converted into a new value enclosed by `depth` arrays.
  static ZEValue xConvert(const xu::AnyReference& reference, int depth);

  ZEValue* m_target;
  int m_depth;
};

// The adapter of Binary payloads, created on first use.
TypeBinaryAdapter* binaryTypeAdapter();
// The result of registering ZEValueType at start-up.
bool isZEValueTypeRegistered();

}  // namespace ZE
