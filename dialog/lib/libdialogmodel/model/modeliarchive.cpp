/*
 * Reads a binary model archive, checking each field the library would take on trust. Class ids,
 * names, versions, tracking flags and object ids must match the classes and objects this program
 * knows and has already seen. Every count and string length must fit in the bytes left before the
 * end fixed at construction. Objects made on the heap through a pointer are entered in the ledger.
 * A mismatch throws the library's input stream error.
 */
#include "model/modeliarchive.h"

#include <boost/archive/archive_exception.hpp>
#include <cstring>
#include <stdexcept>
#include <boost/archive/detail/basic_pointer_iserializer.hpp>
#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/serialization/extended_type_info.hpp>
#include <boost/archive/impl/basic_binary_iarchive.ipp>
#include <boost/archive/impl/basic_binary_iprimitive.ipp>

namespace boost {
namespace archive {
// The library's binary input templates are instantiated for this archive type from the
// implementation headers included above.
template class basic_binary_iprimitive<ZE::Dialog::ModelIArchive, std::istream::char_type,
                                       std::istream::traits_type>;
template class basic_binary_iarchive<ZE::Dialog::ModelIArchive>;
template class binary_iarchive_impl<ZE::Dialog::ModelIArchive, std::istream::char_type,
                                    std::istream::traits_type>;
template class detail::archive_serializer_map<ZE::Dialog::ModelIArchive>;
}  // namespace archive
}  // namespace boost

namespace ZE {
namespace Dialog {

ModelIArchive::ModelIArchive(std::istream& stream, std::int64_t size, unsigned int flags)
    : Base(stream, flags), stream_(stream) {
  const std::streamoff start = stream.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  // The end is absolute. A size of 100 read from position 8 gives an end of 108, and xRemaining
  // measures against it.
  end_ = (start < 0 ? 0 : static_cast<std::int64_t>(start)) + size;
  // The library reads the version byte after the signature without looking
  // for the end of the stream.
  const std::int64_t signatureAndVersion =
      static_cast<std::int64_t>(sizeof(std::size_t) + std::strlen(boost::archive::BOOST_ARCHIVE_SIGNATURE()) + 1);
  if (size < signatureAndVersion)
    boost::serialization::throw_exception(
        boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error));
  init(flags);
  // Most objects take a few dozen bytes of the archive.
  ledger_.reserve(static_cast<std::size_t>(size / 32));
  if (get_library_version() != boost::archive::BOOST_ARCHIVE_VERSION())
    boost::serialization::throw_exception(
        boost::archive::archive_exception(boost::archive::archive_exception::unsupported_version));
}

std::int64_t ModelIArchive::xRemaining() {
  const std::streamoff here = stream_.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  if (here < 0) return 0;
  return end_ - static_cast<std::int64_t>(here);
}

void ModelIArchive::xFail() {
  boost::serialization::throw_exception(
      boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error));
}

void ModelIArchive::checkCount(std::int64_t count) {
  // A count is compared with the bytes left, so a string length or collection size claiming more
  // than the archive holds fails before anything is sized for it.
  if (count > xRemaining()) xFail();
}

void ModelIArchive::load_override(boost::archive::class_id_type& id) {
  Base::load_override(id);
  const int value = id;
  const boost::archive::detail::basic_iserializer* declared = declaredPointer_;
  declaredPointer_ = nullptr;
  // A null pointer (-1) is followed by no object id.
  hasPendingClass_ = value >= 0;
  pendingClass_ = value;
  if (value == -1) return;
  // Ids count up from 0 in first-seen order. With 3 classes known, ids 0 to 2 must already be
  // readable through a pointer, 3 brings a new class, and anything above fails.
  const int known = static_cast<int>(readableThroughPointer_.size());
  if (value < 0 || value > known) xFail();
  if (value < known) {
    if (!readableThroughPointer_[static_cast<size_t>(value)]) xFail();
    describedClass_ = classes_[static_cast<size_t>(value)];
    return;
  }
  describedClass_ = nullptr;
  // A new class: the library reads its name only for polymorphic and
  // abstract declared types; any other declared class is known already.
  if (declared && !declared->is_polymorphic()) xFail();
  expectClassName_ = true;
}

void ModelIArchive::load_override(boost::archive::class_name_type& name) {
  Base::load_override(name);
  if (!expectClassName_) return;
  expectClassName_ = false;
  const char* key = name;
  const boost::serialization::extended_type_info* type =
      key[0] ? boost::serialization::extended_type_info::find(key) : nullptr;
  // Only keys registered by an export macro resolve; an empty key is refused without a lookup.
  if (!type) xFail();
  const auto* pointer = static_cast<const boost::archive::detail::basic_pointer_iserializer*>(
      boost::archive::detail::archive_serializer_map<ModelIArchive>::find(*type));
  if (!pointer) xFail();
  const auto& serializer = pointer->get_basic_serializer();
  // A name given for a class that already has an id fails. Otherwise xClassOf hands out the next
  // id, which equals the value just accepted as new.
  if (classIds_.count(&serializer)) xFail();
  readableThroughPointer_[static_cast<size_t>(xClassOf(serializer))] = true;
  describedClass_ = &serializer;
}

void ModelIArchive::load_override(boost::archive::version_type& version) {
  Base::load_override(version);
  if (!describedClass_ || version != describedClass_->version()) xFail();
}

void ModelIArchive::load_override(boost::archive::tracking_type& tracking) {
  // One byte, 0 or 1 (read as such: the library would read it into a bool).
  unsigned char byte = 0;
  load_binary(&byte, 1);
  if (byte > 1 || !describedClass_ || (byte != 0) != describedClass_->tracking(0)) xFail();
  tracking = boost::archive::tracking_type(byte != 0);
}

int ModelIArchive::xClassOf(const boost::archive::detail::basic_iserializer& serializer) {
  auto found = classIds_.find(&serializer);
  if (found != classIds_.end()) return found->second;
  // Ids are given out on first use, by a declared pointer, an object read in place or a class
  // name. A new class starts as not readable through a pointer.
  const int id = static_cast<int>(readableThroughPointer_.size());
  classIds_.emplace(&serializer, id);
  classes_.push_back(&serializer);
  readableThroughPointer_.push_back(false);
  return id;
}

void ModelIArchive::register_basic_serializer(const boost::archive::detail::basic_iserializer& serializer) {
  readableThroughPointer_[static_cast<size_t>(xClassOf(serializer))] = true;
  // Remembered so that the next class id, if new, is accepted only when this declared type is
  // polymorphic.
  declaredPointer_ = &serializer;
  Base::register_basic_serializer(serializer);
}

void ModelIArchive::load_object(void* object, const boost::archive::detail::basic_iserializer& serializer) {
  const int cls = xClassOf(serializer);
  describedClass_ = &serializer;
  if (!bodyOfNewObject_) {
    // Read in place: its object id (for a tracked class) comes next.
    inPlaceClass_ = cls;
    Base::load_object(object, serializer);
    return;
  }
  // Set by the last object id, the flag marks a heap object just made through a pointer. Only such
  // objects enter the ledger, marked complete once their body has loaded.
  bodyOfNewObject_ = false;
  // Class ids are few (the library reads them as 16 bits).
  const ArchiveLedger::Entry entry = ledger_.add(object, static_cast<std::uint16_t>(cls), serializer);
  Base::load_object(object, serializer);
  ledger_.setComplete(entry);
}

void ModelIArchive::load_override(boost::archive::object_id_type& id) {
  Base::load_override(id);
  const bool throughPointer = hasPendingClass_;
  const int cls = throughPointer ? pendingClass_ : inPlaceClass_;
  hasPendingClass_ = false;
  inPlaceClass_ = -1;
  const unsigned int value = id;
  // The library takes an id at or past its count as a new object.
  if (value >= objectClasses_.size()) {
    objectClasses_.push_back(cls);
    // A pointer's new object is made on the heap; its body follows.
    bodyOfNewObject_ = throughPointer;
    return;
  }
  if (!throughPointer) return;
  // A pointer to an object already read must give the class it was first read as. Object 5 first
  // read as class 2 and later named with class 3 fails.
  if (objectClasses_[value] != cls) xFail();
}

// Thrown as a standard exception, so the loader reports its text as the cause.
void ModelIArchive::refuse(const char* why) { throw std::runtime_error(why); }


void ModelIArchive::load(std::string& text) {
  std::size_t length = 0;
  load_binary(&length, sizeof(length));
  // A length past INT64_MAX is checked as INT64_MAX, so the signed cast below cannot wrap into a
  // small or negative count.
  if (length > static_cast<std::uint64_t>(INT64_MAX)) checkCount(INT64_MAX);
  checkCount(static_cast<std::int64_t>(length));
  text.resize(length);
  if (length > 0) load_binary(&text[0], length);
}

void ModelIArchive::load(bool& flag) {
  unsigned char byte = 0;
  load_binary(&byte, 1);
  if (byte > 1) xFail();
  flag = byte != 0;
}

void ModelIArchive::load_override(boost::serialization::collection_size_type& count) {
  Base::load_override(count);
  const std::size_t value = count;
  if (value > static_cast<std::uint64_t>(INT64_MAX)) checkCount(INT64_MAX);
  checkCount(static_cast<std::int64_t>(value));
}

}  // namespace Dialog
}  // namespace ZE
