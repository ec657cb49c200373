/*
 * Learning and generation behind MarkovGenerator, a handle owning a MarkovGeneratorPrivate.
 * Sentences are learned into a table of word nodes and their contexts (`addSentence`, `xLearn`,
 * `xGetNode`). `generate` builds, prunes and caches one MarkovCsp per length (`xGetCsp`), solves
 * it and strips the markers. Copying duplicates the nodes and rebinds every cached problem to the
 * copies.
 */
#include "generation/markovgenerator.h"

#include <algorithm>

#include "generation/markovgeneratorprivate.h"
#include "generation/walkrandom.h"

namespace ZE {
namespace Dialog {

const QString MarkovGeneratorPrivate::kStart = QStringLiteral("<s>");
const QString MarkovGeneratorPrivate::kEnd = QStringLiteral("</s>");

MarkovGenerator::MarkovGenerator() : d(new MarkovGeneratorPrivate()) {}

MarkovGenerator::MarkovGenerator(const MarkovGenerator& other) : d(new MarkovGeneratorPrivate(*other.d)) {}

MarkovGenerator& MarkovGenerator::operator=(const MarkovGenerator& other) {
  if (this != &other) {
    // The copy is built before the old one is deleted, so a throw while copying leaves this object
    // as it was.
    MarkovGeneratorPrivate* copy = new MarkovGeneratorPrivate(*other.d);
    delete d;
    d = copy;
  }
  return *this;
}

MarkovGenerator::~MarkovGenerator() { delete d; }

void MarkovGenerator::addSentence(const QStringList& words) { d->addSentence(words); }

QStringList MarkovGenerator::generate(int length) { return d->generate(length); }

MarkovGeneratorPrivate::MarkovGeneratorPrivate() : random(WalkRandom::shuffleEngine()) {}

MarkovGeneratorPrivate::MarkovGeneratorPrivate(const MarkovGeneratorPrivate& other)
    : order(other.order), random(other.random) {
  // Every copy must exist before `copyFrom` can map an original's successors and children to their
  // copies.
  QHash<const MarkovNode*, MarkovNodePtr> copies;
  for (auto node = other.nodes.constBegin(); node != other.nodes.constEnd(); ++node) {
    const MarkovNodePtr copy(new MarkovNode(node.key()));
    copies.insert(node.value().get(), copy);
    nodes.insert(node.key(), copy);
  }
  for (auto node = other.nodes.constBegin(); node != other.nodes.constEnd(); ++node)
    copies.value(node.value().get())->copyFrom(*node.value(), copies);
  for (auto problem = other.csps.constBegin(); problem != other.csps.constEnd(); ++problem)
    csps.insert(problem.key(), problem.value().remapped(copies));
}

void MarkovGeneratorPrivate::addSentence(const QStringList& words) {
  QStringList bracketed;
  bracketed.reserve(words.size() + 3);
  // The second end marker teaches </s> to follow </s>, so a shorter sentence can fill the
  // remaining positions with end markers, which `generate` strips.
  bracketed << kStart << words << kEnd << kEnd;
  xLearn(bracketed);
}

void MarkovGeneratorPrivate::xLearn(const QStringList& words) {
  const int n = words.size();
  for (int i = 0; i < n; ++i) {
    MarkovNode* next = i < n - 1 ? xGetNode(words.at(i + 1)).get() : nullptr;
    MarkovNode* current = xGetNode(words.at(i)).get();
    if (next) current->addSuccessor(next);
    // The contexts of the words before this one, up to the chain's order.
    for (int j = i; j >= std::max(0, i - order + 1) + 1; --j) {
      current = current->getChild(words.at(j - 1), true).get();
      if (next) current->addSuccessor(next);
    }
  }
}

MarkovNodePtr MarkovGeneratorPrivate::xGetNode(const QString& word) {
  // `operator[]` inserts an empty entry for a new word, filled at once.
  MarkovNodePtr& node = nodes[word];
  if (!node) node.reset(new MarkovNode(word));
  return node;
}

MarkovCsp MarkovGeneratorPrivate::xGetCsp(int length) {
  auto cached = csps.constFind(length);
  if (cached != csps.constEnd()) return cached.value();
  QList<MarkovCsp::Domain> domains;
  domains.append(MarkovCsp::Domain() << xGetNode(kStart));
  const MarkovNodePtr end = xGetNode(kEnd);
  // The middle positions start with every word known now, markers included.
  const MarkovCsp::Domain every = nodes.values();
  for (int i = 0; i < length; ++i) domains.append(every);
  domains.append(MarkovCsp::Domain() << end);
  MarkovCsp problem(domains, order, nodes);
  // Throws when no learned sentence fits `length` words; that length is then not cached.
  problem.achieveDac();
  csps.insert(length, problem);
  return problem;
}

QStringList MarkovGeneratorPrivate::generate(int length) {
  MarkovCsp problem = xGetCsp(length);
  QStringList sequence = problem.solve(QStringList(), random);
  // A dead end gives nothing; markers alone (an empty sentence was learned)
  // give an empty list too.
  if (sequence.isEmpty()) return sequence;
  sequence.removeFirst();
  while (!sequence.isEmpty() && sequence.last() == kEnd) sequence.removeLast();
  return sequence;
}

QString MarkovGeneratorPrivate::toString() const {
  QStringList words = nodes.keys();
  std::sort(words.begin(), words.end());
  QString text;
  for (const QString& word : words) text += nodes.value(word)->toString(QString());
  return text;
}

}  // namespace Dialog
}  // namespace ZE
