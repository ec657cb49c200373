/*
 * Builds and reshapes the automata that rules compile their input and output into: each NFA keeps
 * a start node and a list of open ends, the nodes that whatever is appended next will be linked
 * from. Builders chain pieces with append, branch them with createAlternative or createOptional,
 * loop them with repeat and seal them with close, which links every end to a terminal node. Every
 * operation that visits the whole graph (marking, cloning, freeing, listing, printing) goes
 * through one NodeWalk, so each reachable node is handled exactly once even where loops and shared
 * branches join.
 */
#include "compiler/nfa.h"

#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "compiler/dfa.h"
#include "compiler/nfanode.h"
#include "elements/dlgconcept.h"
#include "elements/dlgelement.h"

namespace ZE {
namespace Dialog {

namespace {

// The nodes reachable from a start, each once, breadth-first (start first,
// then each node where it is first reached), and each node's place in that
// list. A flat open-addressing table stands for the seen set: walks run for
// every repeated group and every freed automaton, so they must be cheap.
class NodeWalk {
public:
  explicit NodeWalk(NfaNode* start) {
    if (!start) return;
    xSee(start);
    std::vector<NfaNode*> next;
    for (size_t i = 0; i < list.size(); ++i) {
      next.clear();
      // Successors are appended to the list as they are first seen, so the loop condition picks
      // them up and the walk ends once no unseen node remains.
      list[i]->appendNext(next);
      for (NfaNode* node : next)
        if (node && indexOf(node) < 0) xSee(node);
    }
  }

  const std::vector<NfaNode*>& nodes() const { return list; }

  // The place of `node` in the list; -1 when it is not reachable.
  int indexOf(const NfaNode* node) const {
    // A walk from a null start never fills the table, so every lookup answers -1.
    if (slots.empty()) return -1;
    const size_t mask = slots.size() - 1;
    // The table is never more than half full, so probing always reaches an empty slot and stops.
    for (size_t i = xSlot(node, mask); slots[i].first; i = (i + 1) & mask)
      if (slots[i].first == node) return slots[i].second;
    return -1;
  }

private:
  static size_t xSlot(const NfaNode* node, size_t mask) {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(node) >> 4) * 0x9e3779b97f4a7c15ULL >> 20) & mask;
  }

  void xSee(NfaNode* node) {
    // Grows before the load passes one half: the sixteenth node still fits 32 slots, but the
    // seventeenth (16 + 1) * 2 = 34 > 32 doubles the table to 64 and places every listed node
    // again under the new mask.
    if ((list.size() + 1) * 2 > slots.size()) {
      slots.assign(slots.empty() ? 32 : slots.size() * 2, {nullptr, 0});
      const size_t mask = slots.size() - 1;
      for (size_t n = 0; n < list.size(); ++n) xPlace(list[n], static_cast<int>(n), mask);
    }
    xPlace(node, static_cast<int>(list.size()), slots.size() - 1);
    list.push_back(node);
  }

  void xPlace(NfaNode* node, int index, size_t mask) {
    size_t i = xSlot(node, mask);
    while (slots[i].first) i = (i + 1) & mask;
    slots[i] = {node, index};
  }

  std::vector<NfaNode*> list;
  std::vector<std::pair<const NfaNode*, int>> slots;
};

}  // namespace

NFA::NFA(DlgElement* element, int ruleId) {
  start = new NfaNodeBasic(ruleId, element);
  ends.append(start);
}

NFA::~NFA() = default;

bool NFA::isEmpty() const { return start == nullptr; }

int NFA::getRuleId() const { return start ? start->getRuleId() : -1; }

void NFA::setMark(signed char mark) {
  // Loops and shared branches reach some nodes twice; the walk visits each node once.
  const NodeWalk walk(start);
  for (NfaNode* node : walk.nodes()) node->setMark(mark);
}

signed char NFA::getMark() const { return start ? start->getMark() : 0; }

signed char NFA::getMarkerKind() const { return 0; }

NFA* NFA::createAlternative(const QList<NFA*>& pieces, int ruleId) {
  auto* result = new NFA();
  auto* split = new NfaNodeSplit(ruleId);
  result->start = split;
  for (NFA* piece : pieces) {
    split->addNext(piece->start);
    result->ends.append(piece->ends);
  }
  return result;
}

NFA* NFA::createOptional(const QList<NFA*>& pieces, int ruleId) {
  NFA* result = createAlternative(pieces, ruleId);
  // The null branch lets the match skip every piece, and the split joins the ends so that what is
  // appended next also follows directly after the skip.
  result->start->addNext(nullptr);
  result->ends.append(result->start);
  return result;
}

void NFA::append(const NFA& next) {
  for (NfaNode* end : ends) end->setNext(next.start);
  ends = next.ends;
}

void NFA::repeat() {
  // Takes the rule id from the old start before the split replaces it.
  auto* split = new NfaNodeSplit(getRuleId());
  split->addNext(start);
  split->addNext(nullptr);
  // Each end leads back to the split, which either enters the body again or leaves through its
  // null branch, so the split becomes the only end.
  for (NfaNode* end : ends) {
    end->setNext(split);
    end->setLoop();
  }
  start = split;
  ends.clear();
  ends.append(split);
}

void NFA::close() {
  // With no open end the automaton is already closed, and no terminal is made.
  if (ends.isEmpty()) return;
  auto* terminal = new NfaNodeTerminal(getRuleId());
  for (NfaNode* end : ends) end->setNext(terminal);
  ends.clear();
}

NFA* NFA::clone(int ruleId) const {
  auto* result = new NFA();
  const NodeWalk walk(start);
  const std::vector<NfaNode*>& nodes = walk.nodes();
  std::vector<NfaNode*> copies;
  copies.reserve(nodes.size());
  for (NfaNode* node : nodes) copies.push_back(node->clone(ruleId));
  // The walk puts the start first, so its copy becomes the new start.
  result->start = copies.empty() ? nullptr : copies.front();
  std::vector<NfaNode*> next;
  for (size_t i = 0; i < nodes.size(); ++i) {
    NfaNode* copy = copies[i];
    if (!copy) continue;  // terminal nodes are not copied
    bool open = false;
    next.clear();
    nodes[i]->appendNext(next);
    for (NfaNode* successor : next) {
      // A successor was reached by the walk, so its index is valid; a terminal copies to null,
      // which leaves this copy an open end of the unclosed clone.
      NfaNode* target = successor ? copies[static_cast<size_t>(walk.indexOf(successor))] : nullptr;
      copy->addNext(target);
      if (!target) open = true;
    }
    if (open) result->ends.append(copy);
  }
  return result;
}

void NFA::clear() {
  const NodeWalk walk(start);
  // Each node appears once in the walk, so none is deleted twice.
  for (NfaNode* node : walk.nodes()) delete node;
  start = nullptr;
  ends.clear();
}

void NFA::getNodes(QList<NfaNode*>& out) const {
  const NodeWalk walk(start);
  out.reserve(out.size() + static_cast<int>(walk.nodes().size()));
  for (NfaNode* node : walk.nodes()) out.append(node);
}

void NFA::getLexicon(QStringList& out) const {
  QList<NfaNode*> nodes;
  getNodes(nodes);
  // A set beside the list keeps the first-occurrence order without a scan of
  // the list per word (concepts may bring thousands of words).
  QSet<QString> listed(out.begin(), out.end());
  auto add = [&](const QString& word) {
    if (listed.contains(word)) return;
    listed.insert(word);
    out.append(word);
  };
  for (NfaNode* node : nodes) {
    DlgElement* element = node->getElement();
    if (!element) continue;
    if (element->isType(ElementType::Word)) {
      add(element->getName());
    } else if (element->isType(ElementType::Concept)) {
      // Sorted so that the same concept always lists its words alike.
      QStringList words = static_cast<DlgConcept*>(element)->getDfa().getLexicon().values();
      std::sort(words.begin(), words.end());
      for (const QString& word : qAsConst(words)) add(word);
    }
  }
}

std::string NFA::toString() const {
  const NodeWalk walk(start);
  QString text;
  for (size_t i = 0; i < walk.nodes().size(); ++i) {
    NfaNode* node = walk.nodes()[i];
    const QString own = QString::number(i);
    const QString label = node->getElement() ? node->getElement()->getName() : QString();
    for (NfaNode* next : node->getNext()) {
      const QString target = next ? QString::number(walk.indexOf(next)) : QString();
      if (node->isLoop())
        text += target + QStringLiteral(" <--(") + label + QStringLiteral(")-- ") + own + QLatin1Char('\n');
      else
        text += own + QStringLiteral(" --(") + label + QStringLiteral(")--> ") + target + QLatin1Char('\n');
    }
  }
  return text.toStdString();
}

}  // namespace Dialog
}  // namespace ZE
