#pragma once
// Random rule bodies for the sentence roads' reference tests, and their
// reference: the sentences the general DFA walker gives.
//
// - `RandomRuleBodies`: streams in the NFA builder notation of
//   tests/compiler/automaton_support.h, drawn from a seeded generator (the
//   same bodies in every run): words, punctuation marks, concepts (defined
//   ones nested and optional, concepts walking each other or themselves, a
//   concept without automaton), optional groups, alternatives, sequences,
//   now and then a repeated group (which the builder unrolls) or a wildcard,
//   and rarely an element no fast road takes (a silent label, a property,
//   an element that cannot be produced); and rule automata drawn as graphs,
//   with cycles and self-links, the guarded road's own ground.
// - `walkerSentences`: a rule's sentences as its generation takes them from
//   the general walker (random order, empty renderings left out), sorted.
#include <QString>
#include <QStringList>
#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "compiler/dfa.h"
#include "generation/dfainstantiator.h"

namespace ZE {
namespace Dialog {
namespace test {

class RandomRuleBodies {
public:
  // Concept names start with `prefix`, so bodies of several generators can
  // share one element pool.
  RandomRuleBodies(unsigned seed, const QString& prefix) : random(seed), prefix(prefix) {}

  // `count` concepts, named and with their bodies; a body may use any of
  // them, itself included, and the name of a concept never defined.
  std::vector<std::pair<QString, QString>> concepts(int count) {
    conceptCount = count;
    std::vector<std::pair<QString, QString>> out;
    for (int i = 0; i < count; ++i) out.emplace_back(prefix + QString::number(i), body(1));
    return out;
  }

  // One body: a sequence of one to four items, groups nested three deep.
  QString body(int depth = 0) { return QStringLiteral("{ ") + xItems(depth, 1 + xDraw(4)) + QStringLiteral("}"); }

  // A rule automaton drawn directly, as no body compiles to it: `nodes`
  // states (0 the start), each with up to three links of distinct labels
  // (words, marks and the concepts of the last `concepts` call) to any
  // state, itself and the states before it included, so it has cycles.
  struct Graph {
    struct Link {
      int from;
      QString label;
      int to;
    };
    std::vector<bool> accepting;
    std::vector<Link> links;  // each state's links in order
  };
  Graph graph(int nodes) {
    Graph out;
    for (int node = 0; node < nodes; ++node) {
      out.accepting.push_back(node > 0 && xDraw(3) == 0);
      QStringList labels;
      for (int count = xDraw(4); labels.size() < count;) {
        const QString label = xLabel();
        if (!labels.contains(label)) labels << label;
      }
      for (const QString& label : labels) out.links.push_back(Graph::Link{node, label, xDraw(nodes)});
    }
    return out;
  }

private:
  static constexpr int kMaxDepth = 3;

  int xDraw(int bound) { return static_cast<int>(random() % static_cast<unsigned>(bound)); }

  QString xItems(int depth, int count) {
    QString out;
    for (int i = 0; i < count; ++i) out += xItem(depth) + QLatin1Char(' ');
    return out;
  }

  // A word (7 in 12), a mark (3 in 12) or a concept (2 in 12).
  QString xLabel() {
    const int pick = xDraw(12);
    return pick < 7 ? xWord() : pick < 10 ? xMark() : xConcept();
  }
  QString xWord() {
    static const char* const words[] = {"a", "b", "hello", "robot", "l", "homme", "12"};
    return QString::fromLatin1(words[xDraw(7)]);
  }
  QString xMark() {
    static const char* const marks[] = {",", "?", "'", "-", ".", ";"};
    return QString::fromLatin1(marks[xDraw(6)]);
  }
  QString xConcept() {
    if (conceptCount == 0 || xDraw(12) == 0) return QStringLiteral("~") + prefix + QStringLiteral("undefined");
    return QStringLiteral("~") + prefix + QString::number(xDraw(conceptCount));
  }

  QString xItem(int depth) {
    static const char* const foreign[] = {"%label", "@rand", "@first", "!missing"};
    const int pick = xDraw(100);
    if (pick < 30) return xWord();
    if (pick < 42) return xMark();
    if (pick < 58) return xConcept();
    if (pick < 61) return QStringLiteral("*");
    if (pick < 62) return QString::fromLatin1(foreign[xDraw(4)]);
    if (depth >= kMaxDepth) return xWord();
    const int items = 1 + xDraw(3);
    if (pick < 74) return QStringLiteral("[ ") + xItems(depth + 1, items) + QStringLiteral("]");
    if (pick < 88) return QStringLiteral("( ") + xItems(depth + 1, 1 + items) + QStringLiteral(")");
    // A repetition is unrolled ten times: only at a rule's top, of one item.
    if (pick < 97 || depth > 0) return QStringLiteral("{ ") + xItems(depth + 1, items) + QStringLiteral("}");
    return QStringLiteral("R{ ") + xItem(kMaxDepth) + QStringLiteral(" }");
  }

  std::mt19937 random;
  QString prefix;
  int conceptCount = 0;
};

// The sentences of `dfa` from the general walker, sorted (a sentence comes
// once per path); false when there are more than `cap`.
inline bool walkerSentences(const DFA& dfa, int cap, QStringList& out) {
  out.clear();
  DfaInstantiator walker(dfa, true);
  QString sentence;
  while (walker.nextSentence(sentence)) {
    if (sentence.isEmpty()) continue;
    if (out.size() == cap) return false;
    out << sentence;
  }
  std::sort(out.begin(), out.end());
  return true;
}

}  // namespace test
}  // namespace Dialog
}  // namespace ZE
