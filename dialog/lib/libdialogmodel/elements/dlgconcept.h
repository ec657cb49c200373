#pragma once
// DlgConcept and DlgDynamic: the elements that stand for a named set of
// phrases inside rules.
//
// DlgConcept (type code 5): interned per language under its lower-cased name.
// It is never matched against a single word (`match` is false); matchers and
// generation walk its own compiled DFA instead. It owns the nodes of its DFA
// but not its NFA, which belongs to the rule that defines it. Instantiates to
// type 3.
//
// A walk may still stand in a replaced automaton (an enumeration's DFA walk,
// a function argument's NFA walk), so automata that a new `setDfa`/`setNfa`
// replaces are kept aside and freed by `releaseReplacedAutomata` (which the
// element manager's `resetConcepts` runs after the rules have dropped their
// states) or by the destructor. The rule that defined a replaced DFA drops
// its states when the new one is compiled (the model builder sees to it), so
// only the current automaton is reached from the model's rules.
//
// DlgDynamic (type code 6 only): a concept whose content is given at run time.
// It owns both automata. States: empty (no DFA, no NFA; `match("")` false,
// instantiates to 19) and set (`match("")` true, instantiates to 48). Setting a
// DFA or NFA without a start node, or `setHasDfa(false)`/`setHasNfa(false)`,
// frees the current automaton at once. A dynamic concept read
// back from an archive starts empty (its automata are not archived): it is
// passed and instantiated as set only while it really holds its automata,
// whatever its flags say.
#include <QSet>

#include "compiler/dfa.h"
#include "elements/dlgelement.h"

namespace ZE {
namespace Dialog {

class NFA;

class DlgConcept : public DlgElement {
public:
  DlgConcept() = default;
  explicit DlgConcept(const QString& name) : DlgElement(name) {}
  ~DlgConcept() override;

  // The concept's compiled automaton (a handle sharing the nodes); empty until
  // the concept has been compiled.
  DFA getDfa() const { return dfa_; }
  DFA getDfaLink() const { return dfa_; }
  // Replaces the automaton (keeping the replaced one aside), then records
  // whether the new one has a start node.
  void setDfa(const DFA& dfa);
  int getRuleId() const { return ruleId_; }
  bool setRuleId(int ruleId);
  // Replaces the body automaton, then records whether it is usable. A dynamic
  // concept keeps a replaced automaton it owns aside (walks may still stand
  // in it) until `releaseReplacedAutomata`.
  void setNfa(NFA* nfa);
  // Frees the automata that `setDfa`/`setNfa` replaced; call only when no
  // rule state list or walk refers to them any longer.
  void releaseReplacedAutomata();
  // Adds to `freed` the states of the automata a reset of the concepts frees:
  // those kept aside and, for a dynamic concept, the current one.
  void addStatesFreedByReset(QSet<DfaNode*>& freed) const;

  OutputCommand instantiate() override;
  bool isType(int code) const override;
  bool match(const QString& word) override;
  // Equal names and equal rule ids; false for an element of another class
  // (a dynamic concept included).
  bool operator==(const DlgElement& other) const override;
  void setServices(const DataManagerPtr&, const ServicePtr&, const ServicePtr&) override {}

  // 17. The body automaton; null when there is none.
  virtual NFA* getNfa() const { return nfa_; }
  // 18./19. A plain concept ignores both.
  virtual void setHasDfa(bool hasDfa);
  virtual void setHasNfa(bool hasNfa);

  template <class Archive>
  friend void serialize(Archive& ar, DlgConcept& concept, const unsigned int version);

protected:
  virtual bool xOwnsNfa() const { return false; }
  void xClearDfa();
  void xDeleteNfa();

  int ruleId_ = -1;
  DFA dfa_;
  NFA* nfa_ = nullptr;
  QList<DFA> replacedDfas_;
  QList<NFA*> replacedNfas_;

private:
  // Made once, on first use (sentence walks instantiate concepts millions of
  // times; a copy only shares the command's data).
  OutputCommand conceptCommand_;
};

class DlgDynamic : public DlgConcept {
public:
  DlgDynamic() = default;
  explicit DlgDynamic(const QString& name) : DlgConcept(name) {}
  ~DlgDynamic() override;

  bool hasDfa() const { return hasDfa_; }
  bool hasNfa() const { return hasNfa_; }

  OutputCommand instantiate() override;
  bool isType(int code) const override;
  bool match(const QString& word) override;
  bool operator==(const DlgElement& other) const override;

  void setHasDfa(bool hasDfa) override;
  void setHasNfa(bool hasNfa) override;

  // Called once a dynamic concept has been read back from an archive: its
  // automata are not archived, so it must not claim to have any.
  void dropArchivedState();

  template <class Archive>
  friend void serialize(Archive& ar, DlgDynamic& concept, const unsigned int version);

protected:
  bool xOwnsNfa() const override { return true; }

private:
  bool hasDfa_ = false;
  bool hasNfa_ = false;
};

}  // namespace Dialog
}  // namespace ZE
