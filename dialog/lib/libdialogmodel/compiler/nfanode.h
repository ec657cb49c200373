#pragma once
// The nodes of an NFA: NfaNodeBasic consumes one element and goes on to one
// successor, NfaNodeSplit consumes nothing and goes on to any of its
// successors, NfaNodeTerminal accepts the rule of its rule id.
//
// Contract:
// - Always on the heap, handled by pointer, freed only by `NFA::clear`.
// - A null successor is an open end (a basic node's `next`, or a split's last
//   entry, the placeholder `setNext` replaces).
// - `mark` is the signed 8-bit capture number: 0 when not captured, 1..127 for
//   the n-th captured item of the rule; every test asks for a mark above 0.
// - `visited` is scratch for the walks over the nodes (the epsilon closure,
//   the numbering of the subset construction), clear outside of one;
//   `number` is the subset construction's scratch, meaningless outside of it.
// - Elements are not owned.
#include <QList>
#include <vector>

namespace ZE {
namespace Dialog {

class DlgElement;

class NfaNode {
public:
  NfaNode() = default;
  explicit NfaNode(int ruleId) : ruleId(ruleId) {}
  NfaNode(const NfaNode&) = delete;
  NfaNode& operator=(const NfaNode&) = delete;
  virtual ~NfaNode();

  // False only for nodes that consume an element.
  virtual bool isEpsilon() const { return true; }
  // True only for terminal nodes.
  virtual bool isTerminal() const { return false; }
  // The element consumed; null for splits and terminals.
  virtual DlgElement* getElement() const { return nullptr; }
  virtual int getRuleId() const { return ruleId; }
  // Connects an open end to `node` (a split replaces its last entry).
  virtual void setNext(NfaNode* node) = 0;
  // The successors in order, null open ends included.
  virtual QList<NfaNode*> getNext() const = 0;
  // The same, appended to `out` without building a list.
  virtual void appendNext(std::vector<NfaNode*>& out) const = 0;
  // Adds a successor (a basic node sets its only one).
  virtual void addNext(NfaNode* node) = 0;
  // A new node of the same kind for `ruleId`: no successors, mark 0; a basic
  // node keeps its element and its loop flag; null for a terminal.
  virtual NfaNode* clone(int ruleId) const = 0;
  virtual signed char getMark() const { return mark; }
  virtual void setMark(signed char value) { mark = value; }
  // True for the basic node whose edge leads back to a repetition's split.
  virtual bool isLoop() const { return false; }
  virtual void setLoop() {}

  // The small fields last, so that a derived node's own flag fills the room
  // they leave: a basic node, made for every element of every rule, then
  // takes 40 bytes (a whole word more with the flag after its pointers).
  int ruleId = 0;
  int number = 0;
  bool visited = false;
  signed char mark = 0;
};

class NfaNodeBasic : public NfaNode {
public:
  NfaNodeBasic() = default;
  NfaNodeBasic(int ruleId, DlgElement* element) : NfaNode(ruleId), element(element) {}
  ~NfaNodeBasic() override;

  bool isEpsilon() const override { return false; }
  DlgElement* getElement() const override { return element; }
  void setNext(NfaNode* node) override { next = node; }
  QList<NfaNode*> getNext() const override;
  void appendNext(std::vector<NfaNode*>& out) const override { out.push_back(next); }
  void addNext(NfaNode* node) override { next = node; }
  NfaNode* clone(int ruleId) const override;
  bool isLoop() const override { return loop; }
  void setLoop() override { loop = true; }

  bool loop = false;
  DlgElement* element = nullptr;
  NfaNode* next = nullptr;
};

class NfaNodeSplit : public NfaNode {
public:
  NfaNodeSplit() = default;
  explicit NfaNodeSplit(int ruleId) : NfaNode(ruleId) {}
  ~NfaNodeSplit() override;

  // Replaces the last entry; on a split without successors, adds one.
  void setNext(NfaNode* node) override;
  QList<NfaNode*> getNext() const override { return next; }
  void appendNext(std::vector<NfaNode*>& out) const override { out.insert(out.end(), next.begin(), next.end()); }
  void addNext(NfaNode* node) override { next.append(node); }
  NfaNode* clone(int ruleId) const override;

  QList<NfaNode*> next;
};

class NfaNodeTerminal : public NfaNode {
public:
  NfaNodeTerminal() = default;
  explicit NfaNodeTerminal(int ruleId) : NfaNode(ruleId) {}
  ~NfaNodeTerminal() override;

  bool isTerminal() const override { return true; }
  void setNext(NfaNode*) override {}
  QList<NfaNode*> getNext() const override { return {}; }
  void appendNext(std::vector<NfaNode*>&) const override {}
  void addNext(NfaNode*) override {}
  NfaNode* clone(int) const override { return nullptr; }
};

}  // namespace Dialog
}  // namespace ZE
