#pragma once
// typeDispatch: calls the visitor's handler for the kind of a reference.
//
// The visitor provides one handler per kind:
//   visitVoid()
//   visitInt(std::int64_t value, bool isSigned, int byteSize)   // byteSize 0: a boolean
//   visitFloat(double value, int byteSize)
//   visitString(const char* data, std::size_t size)
//   visitList(AnyReference list)            // read with size() and operator[]
//   visitVarArgs(AnyReference arguments)    // the same
//   visitMap(AnyReference map)              // read with mapEntries()
//   visitTuple(const std::string& className, const std::vector<AnyReference>& members,
//              const std::vector<std::string>& memberNames)
//   visitDynamic(AnyReference content)
//   visitRaw(const char* data, std::size_t size)
//   visitObject(AnyReference object)
//   visitPointer(AnyReference pointer)      // PointerTypeInterface of pointer.type()
//   visitIterator(AnyReference iterator)
//   visitUnknown(AnyReference value)
// Function, signal and property kinds call no handler: the dispatcher logs
// "Signal and Property not handled" (error, category "xutype.typedispatcher").
// A reference without a type throws std::runtime_error("NULL type").
#include <stdexcept>

#include "xu/anyvalue.h"

namespace xu {
namespace detail {
void logUnhandledKind();
}  // namespace detail

template <typename Visitor>
void typeDispatch(Visitor& visitor, const AnyReference& ref) {
  TypeInterface* type = ref.type();
  if (!type) throw std::runtime_error("NULL type");
  void* value = ref.rawValue();
  switch (type->kind()) {
    case TypeKind_Void:
      visitor.visitVoid();
      break;
    case TypeKind_Int: {
      auto* t = static_cast<IntTypeInterface*>(type);
      visitor.visitInt(t->get(value), t->isSigned(), static_cast<int>(t->size()));
      break;
    }
    case TypeKind_Float: {
      auto* t = static_cast<FloatTypeInterface*>(type);
      visitor.visitFloat(t->get(value), static_cast<int>(t->size()));
      break;
    }
    case TypeKind_String: {
      auto text = static_cast<StringTypeInterface*>(type)->get(value);
      visitor.visitString(text.first, text.second);
      break;
    }
    case TypeKind_List:
      visitor.visitList(ref);
      break;
    case TypeKind_VarArgs:
      visitor.visitVarArgs(ref);
      break;
    case TypeKind_Map:
      visitor.visitMap(ref);
      break;
    case TypeKind_Tuple: {
      auto* t = static_cast<TupleTypeInterface*>(type);
      visitor.visitTuple(t->className(), t->get(value), t->elementsName());
      break;
    }
    case TypeKind_Dynamic:
      visitor.visitDynamic(static_cast<DynamicTypeInterface*>(type)->get(value));
      break;
    case TypeKind_Raw: {
      auto bytes = static_cast<RawTypeInterface*>(type)->get(value);
      visitor.visitRaw(bytes.first, bytes.second);
      break;
    }
    case TypeKind_Object:
      visitor.visitObject(ref);
      break;
    case TypeKind_Pointer:
      visitor.visitPointer(ref);
      break;
    case TypeKind_Iterator:
      visitor.visitIterator(ref);
      break;
    case TypeKind_Function:
    case TypeKind_Signal:
    case TypeKind_Property:
      detail::logUnhandledKind();
      break;
    case TypeKind_Unknown:
    default:
      visitor.visitUnknown(ref);
      break;
  }
}

}  // namespace xu
