#pragma once
// The owning members of the archived graph, and the claims reading records
// for them (see ModelIArchive), so that a model read from an archive is freed
// exactly as a compiled one, and so is what a failed read leaves behind.
//
// Contract:
// - `owned(ar, member)` writes or reads a member that owns what it holds:
//   exclusively (a plain pointer, a DFA handle and the nodes reachable from
//   it, an NFA and its nodes, the automaton of an NFA or DFA walker; also
//   inside Qt containers, for their elements or values), or shared
//   (boost::shared_ptr). Members that only refer to objects are read with
//   `&` as before and claim nothing.
// - Once the member is read, everything it holds is claimed. An object that
//   cannot be claimed (a second owner, an object not read whole, one the
//   archive did not make, an automaton sharing nodes with another owner) is
//   taken out of the member (the pointer nulled, the automaton emptied, so
//   no destructor frees it through this member) and the read fails as a
//   corrupt archive.
// - When the read fails inside the member, what the member holds so far is
//   claimed as far as it can be (and taken out where it cannot) before the
//   failure goes on: the half-read graph can then be torn down by its owners,
//   and the objects nobody claimed freed one by one.
// - Saving writes the member as `&` does.
#include <QHash>
#include <QList>
#include <QMap>
#include <QVector>
#include <boost/shared_ptr.hpp>
#include <boost/serialization/singleton.hpp>
#include <boost/serialization/type_info_implementation.hpp>
#include <type_traits>
#include <vector>

#include "compiler/dfa.h"
#include "compiler/dfanode.h"
#include "compiler/nfa.h"
#include "compiler/nfanode.h"
#include "generation/dfainstantiator.h"
#include "generation/nfainstantiator.h"
#include "model/modeliarchive.h"

namespace ZE {
namespace Dialog {
namespace ArchiveOwnership {

// The claims of one member.
struct Claim {
  ArchiveLedger& ledger;
  bool failing;
  bool refused = false;
};

template <class T>
const boost::serialization::extended_type_info& classOf() {
  return boost::serialization::singleton<
      typename boost::serialization::type_info_implementation<T>::type>::get_const_instance();
}

// Claims for one owner the nodes reachable from `starts` (following only
// nodes the archive made as such): all of them, or none (false) when one is
// held already, not read whole (unless `failing`), or another object stands
// where a node should.
template <class Node, class Starts, class Successors>
bool claimReachable(ArchiveLedger& ledger, const Starts& starts, Successors successors, bool failing) {
  const unsigned walk = ledger.beginWalk();
  // Kept between walks: most automata are small, and there are many.
  static thread_local std::vector<Node*> pending;
  static thread_local std::vector<ArchiveLedger::Entry> claimed;
  pending.clear();
  claimed.clear();
  const auto reach = [&](Node* node) {
    if (!node) return true;
    const ArchiveLedger::Entry entry = ledger.find(node, classOf<Node>());
    if (entry == ArchiveLedger::kNone) return false;
    switch (ledger.reach(entry, walk, failing)) {
      case ArchiveLedger::Reach::First:
        pending.push_back(node);
        claimed.push_back(entry);
        return true;
      case ArchiveLedger::Reach::Again:
        return true;
      case ArchiveLedger::Reach::Refused:
        break;
    }
    return false;
  };
  bool whole = true;
  if constexpr (std::is_pointer<Starts>::value) {
    whole = reach(starts);
  } else {
    for (Node* start : starts) whole = whole && reach(start);
  }
  while (whole && !pending.empty()) {
    Node* node = pending.back();
    pending.pop_back();
    whole = successors(node, reach);
  }
  if (!whole) ledger.release(claimed);
  return whole;
}

// The nodes of DFA handles with one owner (`DfaGroup` owns several handles
// that may share nodes).
inline bool claimAutomata(ArchiveLedger& ledger, const std::vector<DfaNode*>& starts, bool failing) {
  const auto successors = [](DfaNode* node, const auto& reach) {
    for (const DfaLink& link : node->getLinks())
      if (!reach(link.target)) return false;
    return true;
  };
  return claimReachable<DfaNode>(ledger, starts, successors, failing);
}

// The nodes an NFA frees (those reachable from its start, as `NFA::clear`
// walks them), for the NFA's one owner.
inline bool claimNfaNodes(ArchiveLedger& ledger, NfaNode* start, bool failing) {
  static thread_local std::vector<NfaNode*> next;
  const auto successors = [](NfaNode* node, const auto& reach) {
    next.clear();
    node->appendNext(next);
    for (NfaNode* successor : next)
      if (!reach(successor)) return false;
    return true;
  };
  return claimReachable<NfaNode>(ledger, start, successors, failing);
}

template <class T>
void claim(Claim& c, T*& object) {
  if (!object) return;
  const ArchiveLedger::Entry entry = c.ledger.find(object, classOf<T>());
  if (entry == ArchiveLedger::kNone || !c.ledger.claimExclusive(entry, c.failing)) {
    object = nullptr;
    c.refused = true;
  }
}

template <class T>
void claim(Claim& c, boost::shared_ptr<T>& object) {
  if (!object) return;
  // The archive's own shared pointers hold the object as well: it cannot be
  // taken out, only refused.
  const ArchiveLedger::Entry entry = c.ledger.find(object.get(), classOf<T>());
  if (entry == ArchiveLedger::kNone || !c.ledger.claimShared(entry)) c.refused = true;
}

inline void claim(Claim& c, DFA& dfa) {
  if (dfa.start && !claimAutomata(c.ledger, {dfa.start}, c.failing)) {
    dfa = DFA();
    c.refused = true;
  }
}

inline void claim(Claim& c, NFA*& nfa) {
  if (!nfa) return;
  const ArchiveLedger::Entry entry = c.ledger.find(nfa, classOf<NFA>());
  if (entry == ArchiveLedger::kNone || !c.ledger.claimExclusive(entry, c.failing)) {
    nfa = nullptr;
    c.refused = true;
    return;
  }
  if (!claimNfaNodes(c.ledger, nfa->start, c.failing)) {
    // The automaton stays claimed, emptied: its nodes are not its to free.
    nfa->start = nullptr;
    nfa->ends.clear();
    c.refused = true;
  }
}

inline void claim(Claim& c, NfaInstantiator& walker) {
  NFA* nfa = walker.getNfa();
  claim(c, nfa);
  if (nfa != walker.getNfa()) walker.setNfa(nfa);
}

inline void claim(Claim& c, DfaInstantiator& walker) {
  DFA dfa = walker.getDfa();
  claim(c, dfa);
  if (dfa != walker.getDfa()) walker.releaseDfa();
}

template <class T>
void claim(Claim& c, QList<T>& items) {
  for (T& item : items) claim(c, item);
}

template <class T>
void claim(Claim& c, QVector<T>& items) {
  for (T& item : items) claim(c, item);
}

template <class K, class V>
void claim(Claim& c, QHash<K, V>& table) {
  for (auto it = table.begin(); it != table.end(); ++it) claim(c, it.value());
}

template <class K, class V>
void claim(Claim& c, QMap<K, V>& table) {
  for (auto it = table.begin(); it != table.end(); ++it) claim(c, it.value());
}

// Reads or writes the automata table of a DfaGroup, which owns the nodes of
// all its handles together (handles may share nodes).
template <class Archive>
void ownedAutomata(Archive& ar, QHash<int, DFA>& dfas) {
  if constexpr (Archive::is_saving::value) {
    ar << dfas;
  } else {
    const auto claimAll = [&](bool failing) {
      std::vector<DfaNode*> starts;
      for (const DFA& dfa : dfas) starts.push_back(dfa.start);
      if (claimAutomata(ar.ledger(), starts, failing)) return true;
      dfas.clear();
      return false;
    };
    try {
      ar >> dfas;
    } catch (...) {
      claimAll(true);
      throw;
    }
    if (!claimAll(false)) ModelIArchive::refuse("automaton nodes with two owners, or owned before read whole");
  }
}

// Reads or writes an owning member (see the contract).
template <class Archive, class T>
void owned(Archive& ar, T& member) {
  if constexpr (Archive::is_saving::value) {
    ar << member;
  } else {
    try {
      ar >> member;
    } catch (...) {
      Claim failing{ar.ledger(), true};
      claim(failing, member);
      throw;
    }
    Claim c{ar.ledger(), false};
    claim(c, member);
    if (c.refused) ModelIArchive::refuse("an object with two owners, or owned before it was read whole");
  }
}

}  // namespace ArchiveOwnership
}  // namespace Dialog
}  // namespace ZE
