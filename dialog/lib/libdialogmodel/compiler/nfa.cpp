#include "compiler/nfa.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>

#include "compiler/dfa.h"
#include "compiler/nfanode.h"
#include "elements/dlgconcept.h"
#include "elements/dlgelement.h"

namespace ZE {
namespace Dialog {

NFA::NFA(DlgElement* element, int ruleId) {
  start = new NfaNodeBasic(ruleId, element);
  ends.append(start);
}

NFA::~NFA() = default;

bool NFA::isEmpty() const { return start == nullptr; }

int NFA::getRuleId() const { return start ? start->getRuleId() : -1; }

void NFA::setMark(signed char mark) {
  QList<NfaNode*> nodes;
  getNodes(nodes);
  for (NfaNode* node : nodes) node->setMark(mark);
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
  result->start->addNext(nullptr);
  result->ends.append(result->start);
  return result;
}

void NFA::append(const NFA& next) {
  for (NfaNode* end : ends) end->setNext(next.start);
  ends = next.ends;
}

void NFA::repeat() {
  auto* split = new NfaNodeSplit(getRuleId());
  split->addNext(start);
  split->addNext(nullptr);
  for (NfaNode* end : ends) {
    end->setNext(split);
    end->setLoop();
  }
  start = split;
  ends.clear();
  ends.append(split);
}

void NFA::close() {
  if (ends.isEmpty()) return;
  auto* terminal = new NfaNodeTerminal(getRuleId());
  for (NfaNode* end : ends) end->setNext(terminal);
  ends.clear();
}

NFA* NFA::clone(int ruleId) const {
  auto* result = new NFA();
  QList<NfaNode*> nodes;
  getNodes(nodes);
  QHash<NfaNode*, NfaNode*> copies;
  for (NfaNode* node : nodes) copies.insert(node, node->clone(ruleId));
  result->start = copies.value(start);
  for (NfaNode* node : nodes) {
    NfaNode* copy = copies.value(node);
    if (!copy) continue;  // terminal nodes are not copied
    bool open = false;
    for (NfaNode* next : node->getNext()) {
      NfaNode* target = next ? copies.value(next) : nullptr;
      copy->addNext(target);
      if (!target) open = true;
    }
    if (open) result->ends.append(copy);
  }
  return result;
}

void NFA::clear() {
  QList<NfaNode*> nodes;
  getNodes(nodes);
  for (NfaNode* node : nodes) delete node;
  start = nullptr;
  ends.clear();
}

void NFA::getNodes(QList<NfaNode*>& out) const {
  if (!start) return;
  QSet<NfaNode*> seen;
  const int first = out.size();
  out.append(start);
  seen.insert(start);
  // The output itself is the queue: everything from `first` on is appended
  // in the order it is first reached.
  for (int i = first; i < out.size(); ++i) {
    for (NfaNode* next : out.at(i)->getNext()) {
      if (!next || seen.contains(next)) continue;
      seen.insert(next);
      out.append(next);
    }
  }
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
  QList<NfaNode*> nodes;
  getNodes(nodes);
  QHash<NfaNode*, int> numbers;
  for (int i = 0; i < nodes.size(); ++i) numbers.insert(nodes.at(i), i);
  QString text;
  for (NfaNode* node : nodes) {
    const QString own = QString::number(numbers.value(node));
    const QString label = node->getElement() ? node->getElement()->getName() : QString();
    for (NfaNode* next : node->getNext()) {
      const QString target = next ? QString::number(numbers.value(next)) : QString();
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
