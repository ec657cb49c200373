#include "generation/wordpathenumerator.h"

#include <QSet>
#include <typeinfo>

#include "compiler/dfanode.h"
#include "elements/dlgconcept.h"
#include "elements/dlgnumber.h"
#include "elements/dlgpunctuation.h"
#include "elements/dlgword.h"
#include "generation/walkrandom.h"

namespace ZE {
namespace Dialog {

namespace {

// Elements that always instantiate to their own text and do nothing else.
bool isPlainWord(const DlgElement* element) {
  if (!element) return false;
  const std::type_info& type = typeid(*element);
  return type == typeid(DlgWord) || type == typeid(DlgNumber) || type == typeid(DlgPunctuation);
}

// A concept defined in topics (a dynamic one may have no content and block).
const DlgConcept* asConcept(const DlgElement* element) {
  if (!element || typeid(*element) != typeid(DlgConcept)) return nullptr;
  return static_cast<const DlgConcept*>(element);
}

}  // namespace

bool WordPathEnumerator::accepts(const DFA& dfa) {
  if (!dfa.start) return false;
  QSet<const DfaNode*> seen;
  QSet<const DlgElement*> concepts;
  QVector<const DfaNode*> todo{dfa.start};
  seen.insert(dfa.start);
  const auto reach = [&](const DfaNode* node) {
    if (node && !seen.contains(node)) {
      seen.insert(node);
      todo.append(node);
    }
  };
  while (!todo.isEmpty()) {
    const DfaNode* node = todo.takeLast();
    for (const DfaLink& link : node->getLinks()) {
      if (link.target == node) continue;  // never followed
      if (!link.target) return false;
      if (const DlgConcept* concept = asConcept(link.edge.element)) {
        if (!concepts.contains(concept)) {
          concepts.insert(concept);
          reach(concept->getDfaLink().start);
        }
      } else if (!isPlainWord(link.edge.element)) {
        return false;
      }
      reach(link.target);
    }
  }
  return true;
}

WordPathEnumerator::WordPathEnumerator(const DFA& dfa) {
  WalkRandom::reseedFromClock();
  if (!dfa.start) return;
  Branch root;
  xPushFrame(root, dfa.start, -1, 0);
  xAddBranches(root);
  for (int i = 0; i < branches.size(); ++i) pending.append(i);
}

void WordPathEnumerator::xAddBranches(Branch& prefix) {
  // The walker draws afresh at the start state and at the start of a concept
  // entered from there: each of those first steps is a branch of its own.
  const Frame last = prefix.stack.last();
  const bool canExit = last.nextLink == kExit;
  for (int option = canExit ? kExit : 0; option < last.endLink; ++option) {
    Branch branch = prefix;
    Frame& frame = branch.stack.last();
    frame.nextLink = option == kExit ? 0 : option + 1;
    frame.endLink = option == kExit ? 0 : option + 1;
    if (!xFollow(branch, option)) continue;
    const bool intoConcept = branch.stack.last().entry == branch.stack.size() - 2;
    if (intoConcept)
      xAddBranches(branch);
    else
      branches.append(branch);
  }
}

bool WordPathEnumerator::next(const char*& data, int& size) {
  while (!pending.isEmpty()) {
    const int drawn = WalkRandom::draw(pending.size());
    Branch& branch = branches[pending.at(drawn)];
    if (xNextInBranch(branch)) {
      data = branch.text.constData();
      size = branch.text.size();
      return true;
    }
    // Exhausted: drop it without disturbing the order of the others' draws.
    pending[drawn] = pending.last();
    pending.removeLast();
    branch = Branch();
  }
  return false;
}

bool WordPathEnumerator::xNextInBranch(Branch& branch) {
  if (branch.popPending) {
    branch.text.resize(branch.stack.last().textBefore);
    branch.stack.removeLast();
    branch.popPending = false;
  }
  while (!branch.stack.isEmpty()) {
    bool pushed = false;
    for (;;) {
      Frame& frame = branch.stack.last();
      int option;
      if (frame.nextLink == kExit) {
        option = kExit;
        frame.nextLink = 0;
      } else if (frame.nextLink < frame.endLink) {
        option = frame.nextLink++;
      } else {
        break;
      }
      // Following may reallocate the stack: `frame` is not used after.
      if (xFollow(branch, option)) {
        pushed = true;
        break;
      }
    }
    if (pushed) continue;
    // Every longer path is done: the state's own sentence, then up. Paths
    // end only in the rule's own automaton.
    const Frame done = branch.stack.last();
    if (done.entry < 0 && xAccepts(done.node) && !branch.text.isEmpty()) {
      branch.popPending = true;
      return true;
    }
    branch.text.resize(done.textBefore);
    branch.stack.removeLast();
  }
  return false;
}

bool WordPathEnumerator::xFollow(Branch& branch, int option) {
  const int top = branch.stack.size() - 1;
  const Frame from = branch.stack.at(top);
  const int before = branch.text.size();
  if (option == kExit) {
    // Leaving the concept: the walk goes on after the concept edge, in the
    // walk that took it.
    const Frame& enteredFrom = branch.stack.at(from.entry);
    const DfaNode* target = enteredFrom.taken->target;
    if (xOnWalk(branch, target, enteredFrom.entry)) return false;
    const int outer = enteredFrom.entry;
    branch.stack[top].taken = nullptr;
    xPushFrame(branch, target, outer, before);
    return true;
  }
  const DfaLink& link = from.node->getLinks()[static_cast<size_t>(option)];
  if (link.target == from.node || xOnWalk(branch, link.target, from.entry)) return false;
  if (const DlgConcept* concept = asConcept(link.edge.element)) {
    if (xInsideConcept(branch, from.entry, concept)) return false;
    branch.stack[top].taken = &link;
    xPushFrame(branch, concept->getDfaLink().start, top, before);
    return true;
  }
  branch.stack[top].taken = &link;
  // Joined as the walker renders text commands: a blank before every word
  // once the text is not empty.
  if (!branch.text.isEmpty()) branch.text += ' ';
  branch.text += xWord(link.edge.element);
  xPushFrame(branch, link.target, from.entry, before);
  return true;
}

bool WordPathEnumerator::xOnWalk(const Branch& branch, const DfaNode* node, int entry) {
  // The frames of one walk are exactly those entered from the same frame.
  for (const Frame& frame : branch.stack)
    if (frame.entry == entry && frame.node == node) return true;
  return false;
}

bool WordPathEnumerator::xInsideConcept(const Branch& branch, int entry, const DlgElement* concept) {
  for (int at = entry; at >= 0; at = branch.stack.at(at).entry)
    if (branch.stack.at(at).taken->edge.element == concept) return true;
  return false;
}

void WordPathEnumerator::xPushFrame(Branch& branch, const DfaNode* node, int entry, int textBefore) {
  const bool canExit = entry >= 0 && node && node->isFinal();
  const int endLink = node ? node->getLinkCount() : 0;
  branch.stack.append(Frame{node, canExit ? kExit : 0, endLink, textBefore, entry, nullptr});
}

const QByteArray& WordPathEnumerator::xWord(const DlgElement* element) {
  auto it = words.find(element);
  if (it == words.end())
    it = words.insert(element, element->getWordText().toUtf8());
  return *it;
}

bool WordPathEnumerator::xAccepts(const DfaNode* node) {
  if (!node) return false;
  for (int ruleId : node->getRuleIds())
    if (ruleId >= 0) return true;
  return false;
}

}  // namespace Dialog
}  // namespace ZE
