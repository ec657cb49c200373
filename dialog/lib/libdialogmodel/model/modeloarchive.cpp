/*
 * Writes compiled models in Boost's binary output format with its own bookkeeping. Classes get ids
 * in the order their serializer is first met. Tracked objects get ids from an open-addressing
 * table keyed by address and class. save_pointer writes a pointer's preamble, then passes the body
 * to the library through xSavePointedBody, which marks the object as pending so the library's call
 * back into save_object writes only the body. throughPointer_ records, by object id, which objects
 * were first written through a pointer.
 */
#include "model/modeloarchive.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_binary_oarchive.ipp>
#include <boost/archive/impl/basic_binary_oprimitive.ipp>
#include <boost/serialization/extended_type_info.hpp>
#include <cstdint>

namespace boost {
namespace archive {
// Instantiates the library's primitive, archive and serializer-map templates for this archive
// here, from the included .ipp definitions.
template class basic_binary_oprimitive<ZE::Dialog::ModelOArchive, std::ostream::char_type,
                                       std::ostream::traits_type>;
template class basic_binary_oarchive<ZE::Dialog::ModelOArchive>;
template class binary_oarchive_impl<ZE::Dialog::ModelOArchive, std::ostream::char_type,
                                    std::ostream::traits_type>;
template class detail::archive_serializer_map<ZE::Dialog::ModelOArchive>;
}  // namespace archive
}  // namespace boost

namespace ZE {
namespace Dialog {

using boost::archive::archive_exception;
using boost::archive::detail::basic_oserializer;
using boost::archive::detail::basic_pointer_oserializer;

namespace {
// The class goes into the top 16 bits, so one address seen as two classes (an object and its first
// member) makes two different keys; mask must be the table size minus one, with the size a power
// of two.
std::size_t slotOf(const void* address, std::uint32_t cls, std::size_t mask) {
  std::uint64_t key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address)) ^
                      (static_cast<std::uint64_t>(cls) << 48);
  key *= 0x9E3779B97F4A7C15ull;
  // Takes bits above the lowest 20 of the product, which depend on more of the key than its low
  // bits do.
  return static_cast<std::size_t>(key >> 20) & mask;
}
}  // namespace

ModelOArchive::ModelOArchive(std::streambuf& buffer, unsigned int flags) : Base(buffer, flags) {
  // 4096 free slots (null addresses), a power of two as slotOf's mask needs.
  objects_.assign(1 << 12, ObjectSlot{nullptr, 0, 0});
  init(flags);
}

// The returned reference points into classes_ and is valid only until a later call adds a class.
ModelOArchive::ClassEntry& ModelOArchive::xClassOf(const basic_oserializer& serializer, bool* added) {
  if (added) *added = false;
  // Objects of one class often come in runs.
  if (&serializer == lastSerializer_) return classes_[static_cast<std::size_t>(lastClass_)];
  auto found = classIds_.find(&serializer);
  int id = 0;
  if (found != classIds_.end()) {
    id = found->second;
  } else {
    // Ids follow the order classes are met, so each id is also the class's index in classes_.
    id = static_cast<int>(classes_.size());
    classIds_.emplace(&serializer, id);
    classes_.push_back(ClassEntry{&serializer, id, false});
    if (added) *added = true;
  }
  lastSerializer_ = &serializer;
  lastClass_ = id;
  return classes_[static_cast<std::size_t>(id)];
}

void ModelOArchive::xGrowObjects() {
  // Doubles the table and reinserts every entry with linear probing; the ids stay unchanged.
  std::vector<ObjectSlot> old(objects_.size() * 2, ObjectSlot{nullptr, 0, 0});
  old.swap(objects_);
  const std::size_t mask = objects_.size() - 1;
  for (const ObjectSlot& slot : old) {
    if (!slot.address) continue;
    std::size_t at = slotOf(slot.address, slot.cls, mask);
    while (objects_[at].address) at = (at + 1) & mask;
    objects_[at] = slot;
  }
}

std::uint32_t ModelOArchive::xObjectId(const void* address, int cls, bool& inserted) {
  // Keeps the table at most half full, so the probe loop always reaches a free slot: with 4096
  // slots, a call made while 2048 objects are stored grows the table to 8192 first.
  if ((objectCount_ + 1) * 2 > objects_.size()) xGrowObjects();
  const std::uint32_t key = static_cast<std::uint32_t>(cls);
  const std::size_t mask = objects_.size() - 1;
  std::size_t at = slotOf(address, key, mask);
  while (objects_[at].address) {
    if (objects_[at].address == address && objects_[at].cls == key) {
      inserted = false;
      return objects_[at].id;
    }
    at = (at + 1) & mask;
  }
  // Ids run from 0 in first-write order, which is also throughPointer_'s index.
  const std::uint32_t id = objectCount_++;
  objects_[at] = ObjectSlot{address, key, id};
  throughPointer_.push_back(false);
  inserted = true;
  return id;
}

void ModelOArchive::register_basic_serializer(const basic_oserializer& serializer) { xClassOf(serializer); }

void ModelOArchive::save_object(const void* object, const basic_oserializer& serializer) {
  // The body of the object a pointer is being written for: its preamble is
  // written already.
  if (object == pendingObject_ && &serializer == pendingSerializer_) {
    end_preamble();
    serializer.save_object_data(*this, object);
    return;
  }
  ClassEntry& cls = xClassOf(serializer);
  const bool tracked = serializer.tracking(get_flags());
  // Class information is written once per class, the first time an object of that class is written
  // in place.
  if (serializer.class_info() && !cls.described) {
    *this << boost::archive::class_id_optional_type(boost::archive::class_id_type(cls.id));
    *this << boost::archive::tracking_type(tracked);
    *this << boost::archive::version_type(serializer.version());
    cls.described = true;
  }
  // Untracked objects get no id and are written in full each time.
  if (!tracked) {
    end_preamble();
    serializer.save_object_data(*this, object);
    return;
  }
  bool inserted = false;
  const std::uint32_t id = xObjectId(object, cls.id, inserted);
  if (inserted) {
    *this << boost::archive::object_id_type(id);
    end_preamble();
    serializer.save_object_data(*this, object);
    return;
  }
  // Reading would make a second object of one first written through a
  // pointer.
  if (throughPointer_[id])
    boost::serialization::throw_exception(archive_exception(archive_exception::pointer_conflict));
  *this << boost::archive::object_reference_type(boost::archive::object_id_type(id));
  end_preamble();
}

void ModelOArchive::save_pointer(const void* object, const basic_pointer_oserializer* pointer) {
  const basic_oserializer& serializer = pointer->get_basic_serializer();
  bool added = false;
  ClassEntry& cls = xClassOf(serializer, &added);
  const bool tracked = serializer.tracking(get_flags());
  // The first pointer to a class writes its full class id; later pointers write a class id
  // reference.
  if (!cls.described) {
    *this << boost::archive::class_id_type(cls.id);
    // A class first met here, through a base pointer, is named by its key.
    if (added && serializer.is_polymorphic()) {
      const char* key = serializer.get_eti().get_key();
      // A class with no export key cannot be named, so it fails as unregistered.
      if (!key)
        boost::serialization::throw_exception(archive_exception(archive_exception::unregistered_class,
                                                                serializer.get_debug_info()));
      const boost::archive::class_name_type name(key);
      // The name must be at least one byte shorter than BOOST_SERIALIZATION_MAX_KEY_SIZE.
      if (name.size() > BOOST_SERIALIZATION_MAX_KEY_SIZE - 1)
        boost::serialization::throw_exception(archive_exception(archive_exception::invalid_class_name));
      *this << name;
    }
    if (serializer.class_info()) {
      *this << boost::archive::tracking_type(tracked);
      *this << boost::archive::version_type(serializer.version());
    }
    cls.described = true;
  } else {
    *this << boost::archive::class_id_reference_type(boost::archive::class_id_type(cls.id));
  }
  if (!tracked) {
    end_preamble();
    xSavePointedBody(object, *pointer);
    return;
  }
  bool inserted = false;
  const std::uint32_t id = xObjectId(object, cls.id, inserted);
  // A tracked object written before, whether in place or through a pointer, gets only a reference.
  if (!inserted) {
    *this << boost::archive::object_reference_type(boost::archive::object_id_type(id));
    end_preamble();
    return;
  }
  *this << boost::archive::object_id_type(id);
  end_preamble();
  xSavePointedBody(object, *pointer);
  // Set only after the body is written; from then on, writing the same object in place fails.
  throughPointer_[id] = true;
}

void ModelOArchive::xSavePointedBody(const void* object, const basic_pointer_oserializer& pointer) {
  // Keeps the outer pending pair and restores it afterwards, because the body may write pointers
  // that call this function again.
  const void* outerObject = pendingObject_;
  const basic_oserializer* outerSerializer = pendingSerializer_;
  pendingObject_ = object;
  pendingSerializer_ = &pointer.get_basic_serializer();
  pointer.save_object_ptr(*this, object);
  pendingObject_ = outerObject;
  pendingSerializer_ = outerSerializer;
}

}  // namespace Dialog
}  // namespace ZE
