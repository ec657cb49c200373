/*
 * Implements one chain node's learning, context lookup, deep copy, weighted drawing and
 * diagnostics. `addSuccessor` keeps `successors` and `counts` in step, so each word appears once
 * in the list and has its count under its word; `getChild` builds context nodes lazily; `copyFrom`
 * rebuilds a node against a table of copies made beforehand; `toString` recurses through contexts.
 */
#include "generation/markovnode.h"

#include <QVector>
#include <algorithm>

namespace ZE {
namespace Dialog {

// Keyed by word, not by pointer: a word met again only raises its count, and the list keeps
// first-met order.
void MarkovNode::addSuccessor(MarkovNode* next) {
  auto found = counts.find(next->getWord());
  if (found == counts.end()) {
    successors.append(next);
    counts.insert(next->getWord(), 1);
  } else {
    ++found.value();
  }
}

MarkovNodePtr MarkovNode::getChild(const QString& childWord, bool create) {
  MarkovNodePtr child = children.value(childWord);
  if (!child && create) {
    child.reset(new MarkovNode(childWord));
    children.insert(childWord, child);
  }
  return child;
}

// Every word node reachable as a successor must already have its copy in `words`; context nodes
// are instead built fresh and copied recursively.
void MarkovNode::copyFrom(const MarkovNode& other, const QHash<const MarkovNode*, MarkovNodePtr>& words) {
  mark = other.mark;
  counts = other.counts;
  successors.clear();
  for (const MarkovNode* next : other.successors) successors.append(words.value(next).get());
  children.clear();
  for (auto child = other.children.constBegin(); child != other.children.constEnd(); ++child) {
    MarkovNodePtr copy(new MarkovNode(child.key()));
    copy->copyFrom(*child.value(), words);
    children.insert(child.key(), copy);
  }
}

// Example: candidates [a, b] with counts 2 and 3 give sums [2, 5] and total 5; draws 0–1 pick a
// and draws 2–4 pick b. A count of 0 adds no width, so that candidate is never drawn.
QString MarkovNode::pickWeighted(const QStringList& candidates, std::mt19937& random) const {
  QVector<qint64> sums;
  sums.reserve(candidates.size());
  qint64 total = 0;
  for (const QString& candidate : candidates) {
    total += counts.value(candidate, 0);
    sums.append(total);
  }
  if (total <= 0) return QString();
  const qint64 drawn = std::uniform_int_distribution<qint64>(0, total - 1)(random);
  // The first running sum above the drawn value: its candidate's share of the
  // total is its count.
  const int index = std::upper_bound(sums.begin(), sums.end(), drawn) - sums.begin();
  return candidates.at(index);
}

QString MarkovNode::describe(const QString& prefix) const {
  QStringList words = counts.keys();
  std::sort(words.begin(), words.end());
  QStringList entries;
  for (const QString& next : words) entries << next + QStringLiteral(": ") + QString::number(counts.value(next));
  return word + prefix + QStringLiteral(" -> [") + entries.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString MarkovNode::toString(const QString& prefix) const {
  QString text = QString(prefix.size() * 2, QLatin1Char(' ')) + describe(prefix) + QLatin1Char('\n');
  QStringList words = children.keys();
  std::sort(words.begin(), words.end());
  // A context node reads as its pair: its own word, then this node's.
  for (const QString& childWord : words) text += children.value(childWord)->toString(word + prefix);
  return text;
}

}  // namespace Dialog
}  // namespace ZE
