#pragma once
// ModelIArchive: the binary input archive that reads compiled models.
//
// Contract:
// - Reads exactly the bytes of boost::archive::binary_oarchive (same header,
//   primitives and class information); only the reading side differs.
// - Every size that the file states (texts, Boost's collection counts, the
//   counts of the Qt forms through `checkCount`) is checked against the bytes
//   left in the stream before anything is allocated for it, so a corrupt count
//   fails as a short read instead of exhausting memory.
// - The header must give the library version this build writes, and a
//   class's information must give the version and tracking this build
//   writes for it (the library would otherwise read older layouts).
// - Class ids are checked before the library uses them: a pointer's class id
//   must be null, a class already read that pointers may name, or the next
//   new class, and a new class must be named by a registered export key of a
//   class not read yet (the library indexes its class table unchecked). The
//   classes the library registers are followed through its registration
//   calls.
// - A pointer that refers back to an object read earlier must name the class
//   that object was read as, whether it was made through a pointer or read
//   in place (the library itself would hand out the earlier object whatever
//   its class); a mismatch fails as a corrupt archive.
// - Ownership: the archive keeps a ledger (ArchiveLedger) of the objects it
//   makes through pointers; the archive bodies claim there, through
//   `archiveownership.h`, what their owning members hold.
// - The stream must be seekable (the loader reads from memory).
#include <boost/archive/binary_iarchive_impl.hpp>
#include <boost/archive/detail/register_archive.hpp>
#include <boost/archive/basic_archive.hpp>
#include <boost/archive/detail/basic_iserializer.hpp>
#include <map>
#include <boost/serialization/collection_size_type.hpp>
#include <vector>
#include <cstdint>
#include <istream>
#include <string>

#include "model/archiveledger.h"

namespace ZE {
namespace Dialog {

class ModelIArchive
    : public boost::archive::binary_iarchive_impl<ModelIArchive, std::istream::char_type,
                                                  std::istream::traits_type> {
  using Base =
      boost::archive::binary_iarchive_impl<ModelIArchive, std::istream::char_type, std::istream::traits_type>;

public:
  // `size` is the number of bytes the stream holds from its current position.
  ModelIArchive(std::istream& stream, std::int64_t size, unsigned int flags = 0);

  // Throws the library's input-stream error when `count` items of at least
  // one byte each cannot fit in what is left to read.
  void checkCount(std::int64_t count);

  // Texts: the length is checked before the buffer is made.
  void load(std::string& text);
  // A flag is the byte 0 or 1; any other byte fails the read.
  void load(bool& flag);
  using Base::load;

  template <class T>
  void load_override(T& t) {
    Base::load_override(t);
  }
  void load_override(boost::serialization::collection_size_type& count);
  void load_override(boost::archive::class_id_type& id);
  void load_override(boost::archive::object_id_type& id);
  void load_override(boost::archive::class_name_type& name);
  void load_override(boost::archive::version_type& version);
  void load_override(boost::archive::tracking_type& tracking);
  void register_basic_serializer(const boost::archive::detail::basic_iserializer& serializer);
  void load_object(void* object, const boost::archive::detail::basic_iserializer& serializer);

  // The objects made through pointers so far (see the contract).
  ArchiveLedger& ledger() { return ledger_; }
  // Fails the read as a corrupt archive, saying why.
  [[noreturn]] static void refuse(const char* why);

private:
  std::int64_t xRemaining();
  [[noreturn]] static void xFail();

  int xClassOf(const boost::archive::detail::basic_iserializer& serializer);

  std::map<const boost::archive::detail::basic_iserializer*, int> classIds_;
  std::vector<const boost::archive::detail::basic_iserializer*> classes_;
  // The class whose information (tracking, version) may be read next.
  const boost::archive::detail::basic_iserializer* describedClass_ = nullptr;
  std::vector<bool> readableThroughPointer_;
  const boost::archive::detail::basic_iserializer* declaredPointer_ = nullptr;
  bool expectClassName_ = false;
  // Class of each object read so far, by object id.
  std::vector<int> objectClasses_;
  int pendingClass_ = 0;
  bool hasPendingClass_ = false;
  // The class of the object being read in place, for its object id.
  int inPlaceClass_ = -1;

  // The next body read belongs to an object made through a pointer.
  bool bodyOfNewObject_ = false;
  ArchiveLedger ledger_;

  std::istream& stream_;
  std::int64_t end_ = 0;
};

}  // namespace Dialog
}  // namespace ZE

BOOST_SERIALIZATION_REGISTER_ARCHIVE(ZE::Dialog::ModelIArchive)
