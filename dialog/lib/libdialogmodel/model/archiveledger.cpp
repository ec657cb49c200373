/*
 * Records every object an archive load makes. Each record holds the object's address, its class
 * slot, whether it is complete, its hold and the last walk that reached it. Records are found
 * through an open-addressed slot table, whose slots store entry+1 so that 0 means empty. find also
 * accepts the address of a base subobject, using cached per-class offsets. Claims and reach mark
 * records as held, and unclaimed lists the records nobody holds.
 */
#include "model/archiveledger.h"

#include <boost/serialization/void_cast.hpp>

namespace ZE {
namespace Dialog {

namespace {

// Objects made one after the other mostly lie one after the other: slots
// that follow the addresses keep the table's accesses close together.
std::size_t slotOf(const void* address, std::size_t mask) {
  // Dropping four low bits puts neighbouring objects in neighbouring slots. For example, with mask
  // 1023 the address 0x1230 lands in slot 291. The mask works because the slot count is always a
  // power of two.
  return static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(address) >> 4) & mask;
}

}  // namespace

void ArchiveLedger::reserve(std::size_t count) {
  records_.reserve(count);
  std::size_t slots = 1024;
  while (slots < count * 2) slots *= 2;
  if (slots > slots_.size()) xRehash(slots);
}

ArchiveLedger::Entry ArchiveLedger::add(void* address, std::uint16_t cls,
                                       const boost::archive::detail::basic_iserializer& serializer) {
  // One serializer is kept per class slot, and a later record of the same slot overwrites it.
  if (cls >= classes_.size()) classes_.resize(cls + 1u, nullptr);
  classes_[cls] = &serializer;
  // The table grows before inserting, so it stays at most half full, probe chains stay short, and
  // every probe ends at an empty slot.
  if ((records_.size() + 1) * 2 > slots_.size()) xRehash(slots_.empty() ? 1024 : slots_.size() * 2);
  const Entry entry = static_cast<Entry>(records_.size());
  records_.push_back(Record{address, 0, cls, false, Hold::None});
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = slotOf(address, mask);
  while (slots_[slot] != 0) slot = (slot + 1) & mask;
  slots_[slot] = entry + 1;
  return entry;
}

void ArchiveLedger::xRehash(std::size_t slots) {
  // Every record is placed again, because each slot depends on the new mask.
  std::vector<Entry> grown(slots, 0);
  const std::size_t mask = grown.size() - 1;
  for (Entry entry = 0; entry < records_.size(); ++entry) {
    std::size_t slot = slotOf(records_[entry].address, mask);
    while (grown[slot] != 0) slot = (slot + 1) & mask;
    grown[slot] = entry + 1;
  }
  slots_.swap(grown);
}

ArchiveLedger::Entry ArchiveLedger::xLookup(const void* address) const {
  if (slots_.empty()) return kNone;
  const std::size_t mask = slots_.size() - 1;
  // Heap addresses are never made twice while the objects live, so the
  // first record at this address is the one.
  for (std::size_t slot = slotOf(address, mask); slots_[slot] != 0; slot = (slot + 1) & mask)
    if (records_[slots_[slot] - 1].address == address) return slots_[slot] - 1;
  return kNone;
}

const ArchiveLedger::Relation& ArchiveLedger::xRelation(const boost::serialization::extended_type_info& made,
                                                        const boost::serialization::extended_type_info& declared,
                                                        const void* address) {
  // The offset for a pair of classes is computed on its first lookup and then reused.
  for (const Relation& relation : relations_)
    if (relation.made == &made && relation.declared == &declared) return relation;
  // The classes have no virtual bases: the place of the base in the object
  // is the same for every object of the class.
  const void* base = boost::serialization::void_upcast(made, declared, address);
  // related is false when void_upcast finds no path from the made class to the declared one, and
  // find then returns kNone.
  relations_.push_back(Relation{&made, &declared, base != nullptr,
                                base ? static_cast<const char*>(base) - static_cast<const char*>(address) : 0});
  return relations_.back();
}

ArchiveLedger::Entry ArchiveLedger::find(const void* object,
                                         const boost::serialization::extended_type_info& declared) {
  const Entry entry = xLookup(object);
  if (entry == kNone) return kNone;
  const Record& record = records_[entry];
  const boost::serialization::extended_type_info& made = classes_[record.cls]->get_eti();
  if (&made == &declared) return entry;
  const Relation& relation = xRelation(made, declared, record.address);
  // An object asked for as a base must sit exactly at the made object's address plus the base
  // offset. Any other address does not match.
  if (!relation.related || static_cast<const char*>(record.address) + relation.offset != object) return kNone;
  return entry;
}

bool ArchiveLedger::isComplete(const void* object) const {
  const Entry entry = xLookup(object);
  return entry != kNone && records_[entry].complete;
}

bool ArchiveLedger::claimExclusive(Entry entry, bool failing) {
  Record& record = records_[entry];
  // A record that is already held is never handed over. An incomplete record is handed over only
  // while failing is set.
  if (record.hold != Hold::None || (!record.complete && !failing)) return false;
  record.hold = Hold::Exclusive;
  return true;
}

bool ArchiveLedger::claimShared(Entry entry) {
  Record& record = records_[entry];
  // Shared holds can be taken again and again; only an exclusive hold refuses them.
  if (record.hold == Hold::Exclusive) return false;
  record.hold = Hold::Shared;
  return true;
}

void ArchiveLedger::release(const std::vector<Entry>& entries) {
  for (Entry entry : entries) records_[entry].hold = Hold::None;
}

ArchiveLedger::Reach ArchiveLedger::reach(Entry entry, unsigned walk, bool failing) {
  Record& record = records_[entry];
  // A record already reached in this walk is reported again without its hold being checked,
  // because this walk took that hold itself.
  if (record.walk == walk) return Reach::Again;
  if (record.hold != Hold::None || (!record.complete && !failing)) return Reach::Refused;
  record.hold = Hold::Exclusive;
  record.walk = walk;
  return Reach::First;
}

std::vector<ArchiveLedger::Unclaimed> ArchiveLedger::unclaimed() const {
  std::vector<Unclaimed> out;
  for (const Record& record : records_)
    if (record.hold == Hold::None) out.push_back(Unclaimed{record.address, classes_[record.cls]});
  return out;
}

std::vector<void*> ArchiveLedger::madeAs(const boost::serialization::extended_type_info& made) const {
  std::vector<void*> out;
  for (const Record& record : records_)
    if (&classes_[record.cls]->get_eti() == &made) out.push_back(record.address);
  return out;
}

}  // namespace Dialog
}  // namespace ZE
