#pragma once
// Archive bodies of the rule compiler's classes and of the automaton walkers.
//
// Contract:
// - One `serialize` per class, both directions, members in archive order.
//   Derived classes register their base, then write the inherited members
//   themselves.
// - Automaton nodes, links, rules and elements go through tracked pointers,
//   so sharing and cycles survive a round trip. A walk record's node is
//   written before the links it points into, so each link is first written
//   inside its node's link vector.
// - A walk record's current command is written as its fields in place (the
//   command class is also shared through pointers, and records share their
//   containers, so an object form could be written as a reference to another
//   record's command).
// - NFA walkers read from an archive are listed in `loadedNfaWalkers()`; the
//   loader resets them once the whole graph is read (a reset during the read
//   could follow nodes not filled yet).
// - Whatever holds the rule manager through one of its seams (the DFA
//   builder's state registry, the elements' `RuleAccess`) writes the rule
//   manager as such (`serializeRuleManager`): one tracked object, one class.
// - Members that own what they point to (the rule table, a rule's automata,
//   builder pieces, a group's automata, shared components) go through
//   `ArchiveOwnership::owned`, so reading claims them (archiveownership.h).
// Include only from the archive's translation unit.
#include <boost/pointer_cast.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/void_cast.hpp>
#include <QVarLengthArray>
#include <algorithm>
#include <vector>

#include "compiler/activationlistener.h"
#include "compiler/dfa.h"
#include "compiler/dfabuilder.h"
#include "compiler/dfagroup.h"
#include "compiler/dfanode.h"
#include "compiler/marker.h"
#include "compiler/modelbuilder.h"
#include "compiler/modelrule.h"
#include "compiler/nfa.h"
#include "compiler/nfabuilder.h"
#include "compiler/nfanode.h"
#include "compiler/rule.h"
#include "compiler/rulemanager.h"
#include "compiler/ruletree.h"
#include "compiler/scope.h"
#include "elements/dlgconcept.h"
#include "elements/dlgelement.h"
#include "generation/bnfbuilder.h"
#include "generation/dfainstantiator.h"
#include "generation/dfainstantiatorstate.h"
#include "generation/nfainstantiator.h"
#include "model/archiveownership.h"
#include "model/qtarchive.h"

namespace ZE {
namespace Dialog {

// The order of pointer keys in hashed containers (see qtarchive.h): by
// what identifies the object in the model, never by address.
inline bool archiveOrderBefore(const ModelRule* a, const ModelRule* b) {
  if (!a || !b) return !a && b;
  return a->getId() < b->getId();
}

inline bool archiveOrderBefore(const DlgConcept* a, const DlgConcept* b) {
  if (!a || !b) return !a && b;
  if (a->getName() != b->getName()) return a->getName() < b->getName();
  return a->getRuleId() < b->getRuleId();
}

inline std::vector<NfaInstantiator*>& loadedNfaWalkers() {
  static thread_local std::vector<NfaInstantiator*> walkers;
  return walkers;
}

template <class Archive>
void serialize(Archive& ar, OutputCommand& command, const unsigned int version);

template <class Archive, class Seam>
void serializeRuleManager(Archive& ar, boost::shared_ptr<Seam>& held) {
  boost::shared_ptr<RuleManager> manager;
  if constexpr (Archive::is_saving::value) manager = boost::dynamic_pointer_cast<RuleManager>(held);
  ArchiveOwnership::owned(ar, manager);
  if constexpr (Archive::is_loading::value) held = manager;
}

template <class Archive>
void serialize(Archive& ar, Scope& scope, const unsigned int) {
  ar& scope.current;
  ar& scope.holding;
  if constexpr (Archive::is_loading::value) scope.history.clear();
}

template <class Archive>
void serialize(Archive& ar, RuleTree& tree, const unsigned int) {
  ar& tree.rulesByType;
  ar& tree.language;
  ar& tree.name;
  ar& tree.texts;
  ar& tree.listeners;
  ar& tree.groupListeners;
  ar& tree.triggerGrammarCount;
  ar& tree.privateGrammarCount;
  ar& tree.active;
  ar& tree.preferred;
  ar& tree.dynamicGrammarCount;
  ar& tree.dynamicRules;
  ar& tree.slotNames;
  ar& tree.pronunciations;
}

template <class Archive>
void serialize(Archive& ar, ModelRule& rule, const unsigned int) {
  boost::serialization::void_cast_register<ModelRule, Rule>();
  ar& rule.id;
  ar& rule.app;
  ar& rule.appData;
  ar& rule.topic;
  ar& rule.language;
  ar& rule.position;
  ar& rule.line;
  ar& rule.type;
  ar& rule.depth;
  ar& rule.parentId;
  ar& rule.subRules;
  ar& rule.active;
  ar& rule.loaded;
  ar& rule.listeners;
  ar& rule.nodes;
  ArchiveOwnership::owned(ar, rule.instantiator);
  ar& rule.bnf;
  ar& rule.used;
  ar& rule.priority;
  ar& rule.noSentences;
  ar& rule.model;
  ar& rule.events;
  ar& rule.conceptName;
  ArchiveOwnership::owned(ar, rule.inputNfa);
  ar& rule.usedConceptRules;
  if constexpr (Archive::is_loading::value) rule.priorityBonus = false;
}

template <class Archive>
void serialize(Archive& ar, RuleManager& manager, const unsigned int) {
  boost::serialization::void_cast_register<RuleManager, ActivationListener>();
  ArchiveOwnership::owned(ar, manager.rules);
  ar& manager.ruleCount;
  ar& manager.scope;
  ArchiveOwnership::owned(ar, manager.currentTree);
  ar& manager.openRules;
  ar& manager.pendingChanges;
  ArchiveOwnership::owned(ar, manager.topics);
}

template <class Archive>
void serialize(Archive& ar, BnfBuilder& builder, const unsigned int) {
  ar& builder.groupKinds;
  ar& builder.text;
  ar& builder.itemCounts;
  ar& builder.repeatFlags;
  ar& builder.wordCount;
}

template <class Archive>
void serialize(Archive& ar, ModelBuilder& builder, const unsigned int) {
  ar& builder.topic;
  ar& builder.language;
  ar& builder.model;
  ar& builder.storeNext;
  ar& builder.repeatNext;
  ar& builder.functions;
  ar& builder.wholeWords;
  ArchiveOwnership::owned(ar, builder.elementManager);
  ArchiveOwnership::owned(ar, builder.ruleManager);
  ArchiveOwnership::owned(ar, builder.nfaBuilder);
  ArchiveOwnership::owned(ar, builder.nfaBuilders);
  ArchiveOwnership::owned(ar, builder.dfaBuilder);
  ArchiveOwnership::owned(ar, builder.dfaBuilders);
  // The grammar writer is a BnfBuilder, written in place.
  auto* bnf = dynamic_cast<BnfBuilder*>(builder.bnfBuilder.get());
  if (!bnf) builder.bnfBuilder.reset(bnf = new BnfBuilder());
  ar&* bnf;
  ar& builder.rules;
  ar& builder.inputMode;
  ar& builder.brokenTopics;
}

template <class Archive>
void serialize(Archive& ar, NfaBuilder& builder, const unsigned int) {
  ar& builder.building;
  ar& builder.ruleId;
  ar& builder.markCount;
  ArchiveOwnership::owned(ar, builder.pieces);
}

template <class Archive>
void serialize(Archive& ar, DfaBuilder::StoredLink& link, const unsigned int) {
  ar& link.node;
  ar& link.target;
  ar& link.linkIndex;
}

template <class Archive>
void serialize(Archive& ar, DfaBuilder& builder, const unsigned int) {
  serializeRuleManager(ar, builder.registry);
  ar& builder.storedLinks;
  ar& builder.collectFinalNodes;
  ar& builder.finalNodes;
  ar& builder.conceptDfas;
}

template <class Archive>
void serialize(Archive& ar, DfaGroup& group, const unsigned int) {
  boost::serialization::void_cast_register<DfaGroup, ActivationListener>();
  ArchiveOwnership::ownedAutomata(ar, group.dfas);
  ar& group.activeCount;
}

template <class Archive>
void serialize(Archive& ar, DFA& dfa, const unsigned int) {
  ar& dfa.start;
}

template <class Archive>
void serialize(Archive& ar, DfaEdge& edge, const unsigned int) {
  ar& edge.element;
  ar& edge.variables;
}

template <class Archive>
void serialize(Archive& ar, DfaLink& link, const unsigned int) {
  ar& link.target;
  ar& link.edge;
}

template <class Archive>
void serialize(Archive& ar, DfaNode& node, const unsigned int) {
  ar& node.links;
  ar& node.activeCount;
  ar& node.ruleIds;
}

template <class Archive>
void serialize(Archive& ar, NFA& nfa, const unsigned int) {
  ar& nfa.start;
  ar& nfa.ends;
}

template <class Archive>
void serialize(Archive& ar, Marker& marker, const unsigned int) {
  boost::serialization::void_cast_register<Marker, NFA>();
  ar& marker.mark;
  ar& marker.kind;
}

// The members every NFA node class writes before its own.
template <class Archive>
void serializeNfaNodeBase(Archive& ar, NfaNode& node) {
  ar& node.visited;
  ar& node.ruleId;
  ar& node.mark;
}

template <class Archive>
void serialize(Archive& ar, NfaNodeBasic& node, const unsigned int) {
  boost::serialization::void_cast_register<NfaNodeBasic, NfaNode>();
  serializeNfaNodeBase(ar, node);
  ar& node.next;
  ar& node.element;
  ar& node.loop;
}

template <class Archive>
void serialize(Archive& ar, NfaNodeSplit& node, const unsigned int) {
  boost::serialization::void_cast_register<NfaNodeSplit, NfaNode>();
  serializeNfaNodeBase(ar, node);
  ar& node.next;
}

template <class Archive>
void serialize(Archive& ar, NfaNodeTerminal& node, const unsigned int) {
  boost::serialization::void_cast_register<NfaNodeTerminal, NfaNode>();
  serializeNfaNodeBase(ar, node);
}

template <class Archive>
void serialize(Archive& ar, NfaInstantiator& walker, const unsigned int) {
  ar& walker.nfa;
  if constexpr (Archive::is_loading::value) loadedNfaWalkers().push_back(&walker);
}

template <class Archive>
void serialize(Archive& ar, DfaInstantiatorState& state, const unsigned int) {
  ar& state.node;
  std::vector<DfaLink*> successors;
  if constexpr (Archive::is_saving::value) {
    for (const DfaLink* link : state.successors) successors.push_back(const_cast<DfaLink*>(link));
  }
  ar& successors;
  if constexpr (Archive::is_loading::value) state.successors.assign(successors.begin(), successors.end());
  ar& state.pending;
  ar& state.setAside;
  // Children by link, written as the QHash form with the links as keys, in
  // the order of the links in the node.
  if constexpr (Archive::is_saving::value) {
    QtArchive::writeCount(ar, state.children.size());
    const DfaLink* first = state.node && !state.node->getLinks().empty() ? state.node->getLinks().data() : nullptr;
    const size_t count = first ? state.node->getLinks().size() : 0;
    const auto position = [&](const DfaLink* link) {
      return first && link >= first && link < first + count ? static_cast<size_t>(link - first) : count;
    };
    QVarLengthArray<decltype(state.children.constBegin()), 16> order;
    for (auto it = state.children.constBegin(); it != state.children.constEnd(); ++it) order.append(it);
    std::stable_sort(order.begin(), order.end(),
                     [&](const auto& a, const auto& b) { return position(a.key()) < position(b.key()); });
    for (const auto& it : order) {
      DfaLink* link = const_cast<DfaLink*>(it.key());
      ar << link;
      ar << it.value();
    }
  } else {
    state.children.clear();
    const int count = QtArchive::readCount(ar);
    for (int i = 0; i < count; ++i) {
      DfaLink* link = nullptr;
      ar >> link;
      DfaInstantiatorState& child = state.children[link];
      child = DfaInstantiatorState();
      ar >> child;
    }
  }
  ar& state.returnStack;
  ar& state.exitWalk;
  ar& state.mode;
  serialize(ar, state.command, 0);
  // What the walk gave through a record before it was saved is not kept: a
  // record read back may have given sentences, so it never counts as dead.
  if constexpr (Archive::is_loading::value) state.yielded = true;
}

template <class Archive>
void serialize(Archive& ar, DfaInstantiator& walker, const unsigned int) {
  ar& walker.dfa;
  ar& walker.acceptedRuleIds;
  ar& walker.root;
  ar& walker.randomOrder;
  if constexpr (Archive::is_loading::value) walker.xForgetWalk();
}

}  // namespace Dialog
}  // namespace ZE
