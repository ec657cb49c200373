#pragma once
// ArchiveLedger: the objects a reading archive made through pointers, and who
// holds them.
//
// Contract:
// - `add` records an object as it is made (its body not read yet);
//   `setComplete` once its body was read whole.
// - `find` answers the entry of a pointer as a member of class `declared`
//   holds it: the object must have been made through a pointer, be of that
//   class or one derived from it, and the pointer must be the one such a
//   member holds for it. Anything else (an object read in place, a pointer a
//   failed read left unchecked in its member) has no entry.
// - Holds: an exclusive claim succeeds (and is recorded) when nobody holds
//   the object and its body was read whole (or `failing`: a half-read graph
//   is being claimed for its teardown); a shared claim unless an exclusive
//   owner holds it.
// - Walks (over automaton nodes) claim each node they reach once.
// - `unclaimed` lists the objects nobody holds, in the order they were made,
//   with the serializer whose `destroy` frees each; `madeAs` the objects made
//   as one class, whoever holds them.
#include <boost/archive/detail/basic_iserializer.hpp>
#include <boost/serialization/extended_type_info.hpp>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZE {
namespace Dialog {

class ArchiveLedger {
public:
  using Entry = std::uint32_t;
  static constexpr Entry kNone = ~Entry(0);

  // Room for about `count` objects before the ledger grows.
  void reserve(std::size_t count);
  // `cls` numbers the object's class (the archive's class id).
  Entry add(void* address, std::uint16_t cls, const boost::archive::detail::basic_iserializer& serializer);
  void setComplete(Entry entry) { records_[entry].complete = true; }

  Entry find(const void* object, const boost::serialization::extended_type_info& declared);
  bool isComplete(const void* object) const;

  bool claimExclusive(Entry entry, bool failing);
  bool claimShared(Entry entry);
  // Lets go of exclusive claims.
  void release(const std::vector<Entry>& entries);

  // A walk claims what it reaches for one exclusive owner: `reach` claims an
  // entry the first time the walk reaches it (First), answers Again after
  // that, and Refused when it cannot be claimed.
  enum class Reach { First, Again, Refused };
  unsigned beginWalk() { return ++walks_; }
  Reach reach(Entry entry, unsigned walk, bool failing);

  struct Unclaimed {
    void* address;
    const boost::archive::detail::basic_iserializer* serializer;
  };
  std::vector<Unclaimed> unclaimed() const;
  // The objects made as class `made` itself (not as a class derived from
  // it), in the order they were made.
  std::vector<void*> madeAs(const boost::serialization::extended_type_info& made) const;

private:
  enum class Hold : unsigned char { None, Exclusive, Shared };
  // Small, as there are hundreds of thousands: the class is an index into
  // `classes_` (the serializers by class number).
  struct Record {
    void* address;
    unsigned walk;
    std::uint16_t cls;
    bool complete;
    Hold hold;
  };
  // How a member of a base class points at an object of a derived one.
  struct Relation {
    const boost::serialization::extended_type_info* made;
    const boost::serialization::extended_type_info* declared;
    bool related;
    std::ptrdiff_t offset;
  };

  Entry xLookup(const void* address) const;
  void xRehash(std::size_t slots);
  const Relation& xRelation(const boost::serialization::extended_type_info& made,
                            const boost::serialization::extended_type_info& declared, const void* address);

  std::vector<Record> records_;
  std::vector<const boost::archive::detail::basic_iserializer*> classes_;
  // Open addressing by address: entry + 1, 0 for a free slot.
  std::vector<Entry> slots_;
  std::vector<Relation> relations_;
  unsigned walks_ = 0;
};

}  // namespace Dialog
}  // namespace ZE
