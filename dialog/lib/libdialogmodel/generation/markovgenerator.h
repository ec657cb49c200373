#pragma once
// MarkovGenerator: learns word sequences from example sentences and produces
// new sequences that follow the learned transitions (a word chain of order
// 2: which words followed each word, and each pair of consecutive words).
//
// Contract:
// - `addSentence` learns one sentence; learning never forgets anything.
// - `generate(length)` gives at most `length` words, from a start of a
//   learned sentence to an end of one, each word a learned successor of the
//   previous one. When no learned sentence fits in `length` words (or nothing
//   was learned), it throws ZEError ("DialogModel", "Achieve DAC"). A learned
//   sentence of no words may give an empty list.
// - The problem of each length is solved once and kept: words learned after
//   the first `generate` of a length are not offered at that length.
// - Random choices come from an engine seeded through `WalkRandom` (a fixed
//   seed makes generation reproducible). Copies are independent generators
//   with the same knowledge and the same random state.
// - Used from one thread.
#include <QStringList>

namespace ZE {
namespace Dialog {

class MarkovGeneratorPrivate;

class MarkovGenerator {
public:
  MarkovGenerator();
  MarkovGenerator(const MarkovGenerator& other);
  MarkovGenerator& operator=(const MarkovGenerator& other);
  ~MarkovGenerator();

  void addSentence(const QStringList& words);
  QStringList generate(int length);

  MarkovGeneratorPrivate* getPrivate() const { return d; }

private:
  MarkovGeneratorPrivate* d;
};

}  // namespace Dialog
}  // namespace ZE
