// Sentence enumeration of one rule with about a million sentences, in link
// order and at random, with and without a concept. Counters: sentences per
// second and the peak of heap bytes live during the walk above what the
// automaton itself takes (it must not grow with the sentences produced).
#include <benchmark/benchmark.h>

#include <QString>
#include <memory>
#include <vector>

#include "compiler/dfa.h"
#include "compiler/dfabuilder.h"
#include "compiler/nfa.h"
#include "compiler/nfabuilder.h"
#include "elements/dlgconcept.h"
#include "elements/dlgword.h"
#include "generation/dfainstantiator.h"

#include "heap_counter.h"

using namespace ZE::Dialog;

namespace {

// A rule of `groups` groups of `choices` alternatives each (choices^groups
// sentences); with a concept, the first group is a concept of choices^2 words.
struct Rule {
  std::vector<std::unique_ptr<DlgWord>> words;
  std::unique_ptr<DlgConcept> concept;
  NFA* body = nullptr;
  NFA* nfa = nullptr;
  DFA dfa;

  Rule(int groups, int choices, bool withConcept) {
    NfaBuilder builder;
    DfaBuilder dfaBuilder;
    if (withConcept) {
      concept.reset(new DlgConcept(QStringLiteral("things")));
      builder.start(1);
      builder.openGroup(false);
      builder.openGroup(false);
      for (int i = 0; i < choices * choices; ++i) builder.pushElement(word(QStringLiteral("t%1").arg(i)), false);
      builder.closeAlternative();
      builder.closeSequence();
      body = builder.getResult();
      dfaBuilder.compileConcept(body, concept.get());
    }
    builder.start(0);
    builder.openGroup(false);
    for (int g = withConcept ? 2 : 0; g < groups; ++g) {
      if (withConcept && g == 2) builder.pushElement(concept.get(), false);
      builder.openGroup(false);
      for (int c = 0; c < choices; ++c) builder.pushElement(word(QStringLiteral("g%1c%2").arg(g).arg(c)), false);
      builder.closeAlternative();
    }
    builder.closeSequence();
    nfa = builder.getResult();
    dfa = dfaBuilder.compile(nfa->start);
  }
  ~Rule() {
    dfa.clear();
    nfa->clear();
    delete nfa;
    concept.reset();
    if (body) {
      body->clear();
      delete body;
    }
  }
  DlgWord* word(const QString& text) {
    words.emplace_back(new DlgWord(text));
    return words.back().get();
  }
};

void BM_Enumerate(benchmark::State& state) {
  const int groups = static_cast<int>(state.range(0));
  const bool random = state.range(1) != 0;
  const bool withConcept = state.range(2) != 0;
  Rule rule(groups, 10, withConcept);
  long long sentences = 0, peak = 0;
  for (auto _ : state) {
    const long long before = HeapCounter::startPeak();
    DfaInstantiator walker(rule.dfa, random);
    QString sentence;
    long long count = 0;
    while (walker.nextSentence(sentence)) ++count;
    benchmark::DoNotOptimize(sentence);
    sentences = count;
    peak = HeapCounter::peakSince(before);
  }
  state.counters["sentences"] = static_cast<double>(sentences);
  state.counters["sentences_per_s"] =
      benchmark::Counter(static_cast<double>(sentences), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["walk_peak_KB"] = static_cast<double>(peak) / 1024.0;
}

}  // namespace

// 10^4, 10^5 and 10^6 sentences: the walk's peak stays flat.
BENCHMARK(BM_Enumerate)
    ->ArgNames({"groups", "random", "concept"})
    ->ArgsProduct({{4, 5, 6}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
