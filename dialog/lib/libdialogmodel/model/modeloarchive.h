#pragma once
// ModelOArchive: the binary output archive that writes compiled models.
//
// Contract:
// - Writes exactly the bytes of boost::archive::binary_oarchive (the same
//   header, primitives, class information, object ids and references, in
//   the same order), which ModelIArchive reads.
// - Only the bookkeeping differs from the library's: the classes met are
//   found by their serializer and the objects written by address and class
//   in hash tables (the library keeps ordered sets compared by type name),
//   and a pointer declared as a polymorphic base finds the serializer of its
//   object's own class once per class, not at every object.
// - Errors are the library's: a class not registered, a cast not
//   registered, an object written in place after it was written through a
//   pointer, a short write to the stream buffer.
#include <boost/archive/binary_oarchive_impl.hpp>
#include <boost/archive/detail/basic_oserializer.hpp>
#include <boost/archive/detail/basic_pointer_oserializer.hpp>
#include <boost/archive/detail/register_archive.hpp>
#include <boost/archive/detail/oserializer.hpp>
#include <boost/serialization/array_optimization.hpp>
#include <cstdint>
#include <streambuf>
#include <typeinfo>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ZE {
namespace Dialog {

class ModelOArchive
    : public boost::archive::binary_oarchive_impl<ModelOArchive, std::ostream::char_type,
                                                  std::ostream::traits_type> {
  using Base =
      boost::archive::binary_oarchive_impl<ModelOArchive, std::ostream::char_type, std::ostream::traits_type>;

public:
  // Writes the header into `buffer` at once.
  explicit ModelOArchive(std::streambuf& buffer, unsigned int flags = 0);

  template <class T>
  void save_override(const T& t) {
    Base::save_override(t);
  }
  // A pointer (the library's pointer form, see the contract).
  template <class T>
  void save_override(T* const& t);

  void register_basic_serializer(const boost::archive::detail::basic_oserializer& serializer);
  void save_object(const void* object, const boost::archive::detail::basic_oserializer& serializer);
  void save_pointer(const void* object, const boost::archive::detail::basic_pointer_oserializer* pointer);

private:
  // A class met, numbered in the order met (the archive's class id).
  struct ClassEntry {
    const boost::archive::detail::basic_oserializer* serializer;
    int id;
    // Its class information is written.
    bool described;
  };
  // Registers the class at its first meeting; tells whether it is new.
  ClassEntry& xClassOf(const boost::archive::detail::basic_oserializer& serializer, bool* added = nullptr);

  // The object id of (address, class): the id it was given, or `fresh`,
  // which it is given now (`inserted`).
  std::uint32_t xObjectId(const void* address, int cls, bool& inserted);
  void xGrowObjects();

  // The body of an object written through a pointer.
  void xSavePointedBody(const void* object, const boost::archive::detail::basic_pointer_oserializer& pointer);

  // The object's own class for a pointer declared as `Declared*`.
  struct Target {
    const boost::archive::detail::basic_pointer_oserializer* pointer;
    bool exact;  // the object's class is the declared one
  };
  template <class Declared>
  const Target& xTargetOf(const Declared& object);

  std::unordered_map<const boost::archive::detail::basic_oserializer*, int> classIds_;
  std::vector<ClassEntry> classes_;
  const boost::archive::detail::basic_oserializer* lastSerializer_ = nullptr;
  int lastClass_ = -1;

  struct ObjectSlot {
    const void* address;
    std::uint32_t cls;
    std::uint32_t id;
  };
  // Open addressing; a null address marks a free slot.
  std::vector<ObjectSlot> objects_;
  std::uint32_t objectCount_ = 0;
  // By object id: first written through a pointer.
  std::vector<bool> throughPointer_;

  struct TypePairHash {
    std::size_t operator()(const std::pair<const std::type_info*, const std::type_info*>& key) const {
      return std::hash<const void*>()(key.first) * 31 + std::hash<const void*>()(key.second);
    }
  };
  std::unordered_map<std::pair<const std::type_info*, const std::type_info*>, Target, TypePairHash> targets_;

  // The object whose body is being written through a pointer.
  const void* pendingObject_ = nullptr;
  const boost::archive::detail::basic_oserializer* pendingSerializer_ = nullptr;
};

template <class Declared>
const ModelOArchive::Target& ModelOArchive::xTargetOf(const Declared& object) {
  const auto key = std::make_pair(&typeid(Declared), &typeid(object));
  auto found = targets_.find(key);
  if (found != targets_.end()) return found->second;
  // The library's own road, once per class.
  using boost::archive::archive_exception;
  const boost::serialization::extended_type_info& declared = boost::serialization::singleton<
      typename boost::serialization::type_info_implementation<Declared>::type>::get_const_instance();
  const boost::serialization::extended_type_info* own =
      boost::serialization::singleton<typename boost::serialization::type_info_implementation<Declared>::type>::
          get_const_instance()
              .get_derived_extended_type_info(object);
  if (!own)
    boost::serialization::throw_exception(
        archive_exception(archive_exception::unregistered_class, "derived class not registered or exported"));
  Target target{nullptr, declared == *own};
  if (target.exact) {
    target.pointer = boost::archive::detail::save_pointer_type<ModelOArchive>::register_type(*this, &object);
  } else {
    if (boost::serialization::void_downcast(*own, declared, &object) != dynamic_cast<const void*>(&object))
      boost::serialization::throw_exception(
          archive_exception(archive_exception::unregistered_cast, own->get_debug_info(), declared.get_debug_info()));
    target.pointer = static_cast<const boost::archive::detail::basic_pointer_oserializer*>(
        boost::serialization::singleton<boost::archive::detail::archive_serializer_map<ModelOArchive>>::
            get_const_instance()
                .find(*own));
    if (!target.pointer)
      boost::serialization::throw_exception(
          archive_exception(archive_exception::unregistered_class, "derived class not registered or exported"));
  }
  return targets_.emplace(key, target).first->second;
}

template <class T>
void ModelOArchive::save_override(T* const& t) {
  if constexpr (!std::is_polymorphic<T>::value) {
    Base::save_override(t);
  } else {
    // As the library writes a pointer: the declared class is registered
    // first, a null pointer is its mark, any other names its object's class.
    boost::archive::detail::save_pointer_type<ModelOArchive>::register_type(*this, t);
    if (!t) {
      save_null_pointer();
      end_preamble();
      return;
    }
    const Target& target = xTargetOf<T>(*t);
    // The object as its own class: the start of the most derived object.
    const void* object = target.exact ? static_cast<const void*>(t) : dynamic_cast<const void*>(t);
    save_pointer(object, target.pointer);
  }
}

}  // namespace Dialog
}  // namespace ZE

BOOST_SERIALIZATION_REGISTER_ARCHIVE(ZE::Dialog::ModelOArchive)
BOOST_SERIALIZATION_USE_ARRAY_OPTIMIZATION(ZE::Dialog::ModelOArchive)
