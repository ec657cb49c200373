/*
 * Implements the process-wide type registry, type identity and the log helpers for unsupported
 * operations. registerType and getRegisteredType share one mutex-guarded map keyed by TypeInfo, so
 * TypeInfo's equality and ordering below must agree for lookups to find entries.
 */
#include "xu/typeinterface.h"

#include <boost/core/demangle.hpp>
#include <map>
#include <mutex>

#include "xu/log.h"

namespace xu {
namespace {

struct TypeRegistry {
  std::mutex mutex;
  std::map<TypeInfo, TypeInterface*> types;
};

// Function-local so that static initialisers of any unit may register, and
// never destroyed so that lookups from static destructors stay valid.
TypeRegistry& registry() {
  static TypeRegistry* instance = new TypeRegistry();
  return *instance;
}

}  // namespace

const char* kindName(TypeKind kind) {
  switch (kind) {
    case TypeKind_Void: return "Void";
    case TypeKind_Int: return "Int";
    case TypeKind_Float: return "Float";
    case TypeKind_String: return "String";
    case TypeKind_List: return "List";
    case TypeKind_Map: return "Map";
    case TypeKind_Tuple: return "Tuple";
    case TypeKind_Dynamic: return "Dynamic";
    case TypeKind_Raw: return "Raw";
    case TypeKind_Object: return "Object";
    case TypeKind_Pointer: return "Pointer";
    case TypeKind_Iterator: return "Iterator";
    case TypeKind_Function: return "Function";
    case TypeKind_Signal: return "Signal";
    case TypeKind_Property: return "Property";
    case TypeKind_VarArgs: return "VarArgs";
    case TypeKind_Unknown: return "Unknown";
  }
  // Reached by values outside the enum, such as a cast integer.
  return "Unknown";
}

std::string TypeInfo::name() const {
  // typeid names are demangled; a name-only type returns its name as given.
  if (info_) return boost::core::demangle(info_->name());
  return custom_;
}

bool TypeInfo::operator==(const TypeInfo& other) const {
  // A typeid-based identity never equals a name-only one, even when their readable names match.
  if (info_ || other.info_) return info_ && other.info_ && *info_ == *other.info_;
  return custom_ == other.custom_;
}

bool TypeInfo::operator<(const TypeInfo& other) const {
  // Two typeid identities order by type_info::before and two names order as strings.
  if (info_ && other.info_) return info_->before(*other.info_);
  if (!info_ && !other.info_) return custom_ < other.custom_;
  return !info_;  // named-only types sort first
}

bool registerType(const TypeInfo& info, TypeInterface* type) {
  TypeRegistry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // emplace keeps the first entry for a key and returns false for a repeat; the later pointer is
  // then not stored and stays with the caller.
  return r.types.emplace(info, type).second;
}

TypeInterface* getRegisteredType(const TypeInfo& info) {
  TypeRegistry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.types.find(info);
  return it == r.types.end() ? nullptr : it->second;
}

namespace detail {

void typeFail(const char* typeName, const char* operation) {
  // The category is added on the first failure and reused after.
  static log::CategoryHandle category = log::addCategory("xutype");
  log::log(log::LogLevel_Error, category,
           std::string("The following operation failed on data type ") + typeName + ": " + operation,
           __FILE__, "xu::detail::typeFail", __LINE__);
}

void initializeStorageFailed(const char* typeName) {
  static log::CategoryHandle category = log::addCategory("xutype.bypointer");
  log::log(log::LogLevel_Error, category, std::string("initializeStorage error on ") + typeName,
           __FILE__, "xu::detail::initializeStorageFailed", __LINE__);
}

}  // namespace detail
}  // namespace xu
