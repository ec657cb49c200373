#pragma once
// DfaBuilder: subset construction, from NFAs over dialog elements to DFAs.
//
// Contract:
// - Each deterministic state stands for one set of NFA nodes (its identity is
//   the set itself). States are created breadth-first; a state's links follow
//   the order in which their elements first appear in its closed node list;
//   a state reached again gets a link back (repetitions become loops).
// - Transitions are grouped by element object (address), never by equality.
// - A state accepts the rules whose terminal node is in its set, in the order
//   of `NfaStateSet::ruleIds`; the capture marks of the NFA nodes become the
//   capture tables of the links.
// - With a registry, every new state is registered once with each rule that
//   has a node in its set (accepted or passing through). The registrations
//   are made when the automaton is complete, rule by rule, each rule's states
//   in the order they were created. Without a registry (null), nothing is
//   registered.
// - Every call builds new nodes; the builder owns none of them.
// - Not reentrant over shared NFA nodes (the walks mark them).
// - The work tables of a construction are kept per thread for the next one
//   unless they grew large: compiling many small automata in a row
//   allocates them once.
//
// The construction runs over a numbered copy of the NFA (`NfaGraph`), with
// the states' node sets stored once (`NfaSetTable`): it builds the automaton
// that `NfaStateSet::closure` and `NfaStateSet::getTransitions` describe, in
// time and memory that grow with the automaton.
#include <QHash>
#include <QList>
#include <QPair>
#include <boost/shared_ptr.hpp>
#include <vector>

#include "compiler/dfa.h"

namespace ZE {
namespace Dialog {

class DfaNode;
class DfaStateRegistry;
class DlgConcept;
class NFA;
class NfaGraph;
class NfaNode;
class StateRegistrations;
class NfaStateSet;

class DfaBuilder {
public:
  // A stored link of a concept (kept for the archive; nothing fills it).
  struct StoredLink {
    DfaNode* node = nullptr;
    DfaNode* target = nullptr;
    int linkIndex = -1;
  };

  // `registry` may be null: then nothing is registered.
  explicit DfaBuilder(boost::shared_ptr<DfaStateRegistry> registry = boost::shared_ptr<DfaStateRegistry>());
  virtual ~DfaBuilder();

  // The automaton whose start state is the closure of `start` (closed in
  // place); an empty DFA when `start` is empty.
  DFA build(NfaStateSet& start);
  // `build` of a set holding only `start`; an empty DFA for null.
  DFA compile(NfaNode* start);
  // The same, with every state of the automaton, each once, in `made` (its
  // earlier content replaced; empty for null): a caller that frees the
  // automaton itself deletes these without walking it.
  DFA compile(NfaNode* start, std::vector<DfaNode*>& made);
  // The automaton of several rules at once, whatever order they come in: the
  // start nodes enter the start set in ascending rule id (stable for equal
  // ids), so the same rules always give the same automaton.
  DFA buildByRuleId(const QList<QPair<int, NfaNode*>>& starts);
  // Compiles `nfa` (may be null) and hands both automata to the concept;
  // nothing without a concept.
  void compileConcept(NFA* nfa, DlgConcept* concept);
  // Empties the concept tables (the DFA nodes are freed by their holders).
  void clear();

  boost::shared_ptr<DfaStateRegistry> getRegistry() const { return registry; }

  template <class Archive>
  friend void serialize(Archive& ar, DfaBuilder& builder, const unsigned int version);

private:
  // The automaton whose start state is the closure of `starts` (null entries
  // skipped); when `closedStart` is given, it receives that closure, and
  // `made` the automaton's states.
  DFA xBuild(const std::vector<NfaNode*>& starts, NfaStateSet* closedStart,
             std::vector<DfaNode*>* made = nullptr);
  struct Scratch;
  // The construction itself, over the work tables' graph: the new nodes in
  // creation order go to their `nodes`, the registrations they call for to
  // their `registrations`.
  void xConstruct(Scratch& work, const std::vector<NfaNode*>& starts, NfaStateSet* closedStart);
  // Creates the node of a new state, accepting `ruleIds`.
  DfaNode* xCreateNode(const std::vector<int>& ruleIds);

  boost::shared_ptr<DfaStateRegistry> registry;
  QHash<DlgConcept*, StoredLink> storedLinks;
  bool collectFinalNodes = false;
  QList<DfaNode*> finalNodes;
  QHash<DlgConcept*, QList<QPair<DFA, QList<DfaNode*>>>> conceptDfas;
};

}  // namespace Dialog
}  // namespace ZE
