#pragma once
// MarkovNode: one word of a Markov generator's chain, or one context of it.
//
// A word node lists the words that followed it (each once, in the order first
// met) with how often each did; its child under a word p is the context node
// of the pair (p, this word), whose successors are the words that followed
// the pair. Successor lists point at the word nodes themselves, so a node's
// `mark` (written by the constraint problems) tells at once whether it
// belongs to the domain being looked at.
//
// Ownership: word nodes belong to their generator's word table, context
// nodes to their parent; successors are plain pointers into the word table
// (chains are cyclic, so shared successors would never be freed).
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <boost/shared_ptr.hpp>
#include <random>

namespace ZE {
namespace Dialog {

class MarkovNode;
using MarkovNodePtr = boost::shared_ptr<MarkovNode>;

class MarkovNode {
public:
  explicit MarkovNode(const QString& word) : word(word) {}

  // Counts one more occurrence of `next` after this node.
  void addSuccessor(MarkovNode* next);
  // The context node under `word`; created when absent and `create` is set,
  // else null.
  MarkovNodePtr getChild(const QString& word, bool create);
  const QString& getWord() const { return word; }
  // One of `candidates` drawn in proportion to the counts this node keeps
  // for them (a word it never saw counts 0); "" when every count is 0.
  QString pickWeighted(const QStringList& candidates, std::mt19937& random) const;

  // Diagnostics: this node and its contexts, indented by the prefix length.
  QString toString(const QString& prefix) const;
  // `word` + `prefix` + " -> [" + the counts sorted by word + "]".
  QString describe(const QString& prefix) const;

  // Copies `other`'s marks, counts, successors (as their nodes in `words`,
  // the copies of the word nodes by original) and contexts.
  void copyFrom(const MarkovNode& other, const QHash<const MarkovNode*, MarkovNodePtr>& words);

  // Membership stamp of the constraint problems; -1 until first marked.
  qint64 mark = -1;
  QList<MarkovNode*> successors;
  QHash<QString, int> counts;
  QHash<QString, MarkovNodePtr> children;

private:
  QString word;
};

}  // namespace Dialog
}  // namespace ZE
