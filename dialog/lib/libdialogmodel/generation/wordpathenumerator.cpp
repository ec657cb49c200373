#include "generation/wordpathenumerator.h"

#include <QSet>
#include <typeinfo>

#include "compiler/dfanode.h"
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

}  // namespace

bool WordPathEnumerator::accepts(const DFA& dfa) {
  if (!dfa.start) return false;
  QSet<const DfaNode*> seen;
  QVector<const DfaNode*> todo{dfa.start};
  seen.insert(dfa.start);
  while (!todo.isEmpty()) {
    const DfaNode* node = todo.takeLast();
    for (const DfaLink& link : node->getLinks()) {
      if (link.target == node) continue;  // never followed
      if (!isPlainWord(link.edge.element) || !link.target) return false;
      if (!seen.contains(link.target)) {
        seen.insert(link.target);
        todo.append(link.target);
      }
    }
  }
  return true;
}

WordPathEnumerator::WordPathEnumerator(const DFA& dfa) : start(dfa.start) {
  WalkRandom::reseedFromClock();
  if (!start) return;
  for (const DfaLink& link : start->getLinks()) {
    if (link.target == start) continue;
    branches.append(Branch());
    xPush(branches.last(), link);
  }
  for (int i = 0; i < branches.size(); ++i) pending.append(i);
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
    Frame& frame = branch.stack.last();
    const std::vector<DfaLink>& links = frame.node->getLinks();
    bool pushed = false;
    while (frame.nextLink < static_cast<int>(links.size())) {
      const DfaLink& link = links[static_cast<size_t>(frame.nextLink++)];
      if (link.target == frame.node || xOnPath(branch, link.target)) continue;
      xPush(branch, link);  // may reallocate the stack: `frame` is not used after
      pushed = true;
      break;
    }
    if (pushed) continue;
    // Every longer path is done: the state's own sentence, then up.
    const Frame done = branch.stack.last();
    if (xAccepts(done.node) && !branch.text.isEmpty()) {
      branch.popPending = true;
      return true;
    }
    branch.text.resize(done.textBefore);
    branch.stack.removeLast();
  }
  return false;
}

bool WordPathEnumerator::xOnPath(const Branch& branch, const DfaNode* node) const {
  if (node == start) return true;
  for (const Frame& frame : branch.stack)
    if (frame.node == node) return true;
  return false;
}

void WordPathEnumerator::xPush(Branch& branch, const DfaLink& link) {
  const int before = branch.text.size();
  // Joined as the walker renders text commands: a blank before every word
  // once the text is not empty.
  if (!branch.text.isEmpty()) branch.text += ' ';
  branch.text += xWord(link.edge.element);
  branch.stack.append(Frame{link.target, 0, before});
}

const QByteArray& WordPathEnumerator::xWord(const DlgElement* element) {
  auto it = words.find(element);
  if (it == words.end())
    it = words.insert(element, static_cast<const DlgWord*>(element)->getWordText().toUtf8());
  return *it;
}

bool WordPathEnumerator::xAccepts(const DfaNode* node) {
  for (int ruleId : node->getRuleIds())
    if (ruleId >= 0) return true;
  return false;
}

}  // namespace Dialog
}  // namespace ZE
