// Sentence enumeration of one rule with about a million sentences, in link
// order and at random, with and without a concept. Counters: sentences per
// second and the peak of heap bytes live during the walk above what the
// automaton itself takes (it must not grow with the sentences produced).
// BM_RuleSentences does the same through the rule itself
// (`ModelRule::generateSentences`: private automaton built, walked at random
// and freed); its peak covers the private automaton and the walk, not the
// sentence list it returns (Qt's storage is not counted by the heap counter).
// BM_WideRule walks one rule of 40,000 alternatives, where a step's cost in
// the number of links of a state shows: random order should stay within 3x
// of link order. BM_BlockedRule and BM_WildcardRule walk the rules whose
// paths all fail or that are long chains with a cycle at the end ("{a} x"
// k times before an element that cannot be produced; n wildcards): the walk
// alone, timed against k and n, should grow with the automaton, not with
// the 2^k failing paths nor as n^2 or n^3.
#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "compiler/dfa.h"
#include "compiler/dfabuilder.h"
#include "compiler/modelrule.h"
#include "compiler/nfa.h"
#include "compiler/nfabuilder.h"
#include "elements/dlgconcept.h"
#include "elements/dlgopen.h"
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

  // One group of `alternatives` words, directly or as the body of a concept
  // that the rule is made of.
  Rule(int alternatives, bool throughConcept) {
    NfaBuilder builder;
    DfaBuilder dfaBuilder;
    auto pushAlternatives = [&] {
      builder.openGroup(false);
      builder.openGroup(false);
      for (int i = 0; i < alternatives; ++i) builder.pushElement(word(QStringLiteral("a%1").arg(i)), false);
      builder.closeAlternative();
      builder.closeSequence();
    };
    if (throughConcept) {
      concept.reset(new DlgConcept(QStringLiteral("many")));
      builder.start(1);
      pushAlternatives();
      body = builder.getResult();
      dfaBuilder.compileConcept(body, concept.get());
      builder.start(0);
      builder.openGroup(false);
      builder.pushElement(concept.get(), false);
      builder.closeSequence();
    } else {
      builder.start(0);
      pushAlternatives();
    }
    nfa = builder.getResult();
    dfa = dfaBuilder.compile(nfa->start);
  }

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

// Walks `dfa` to its end in every iteration; counts its sentences.
void walkAll(benchmark::State& state, const DFA& dfa, bool random) {
  long long sentences = 0;
  for (auto _ : state) {
    DfaInstantiator walker(dfa, random);
    QString sentence;
    long long count = 0;
    while (walker.nextSentence(sentence)) ++count;
    benchmark::DoNotOptimize(sentence);
    sentences = count;
  }
  state.counters["sentences"] = static_cast<double>(sentences);
}

void BM_WideRule(benchmark::State& state) {
  const bool random = state.range(0) != 0;
  const bool throughConcept = state.range(1) != 0;
  Rule rule(40000, throughConcept);
  walkAll(state, rule.dfa, random);
}

}  // namespace

// 10^4, 10^5 and 10^6 sentences: the walk's peak stays flat.
BENCHMARK(BM_Enumerate)
    ->ArgNames({"groups", "random", "concept"})
    ->ArgsProduct({{4, 5, 6}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

namespace {

void BM_RuleSentences(benchmark::State& state) {
  const int groups = static_cast<int>(state.range(0));
  const int choices = 10;
  std::vector<std::unique_ptr<DlgWord>> words;
  ModelRule rule(0, QStringLiteral("bench"), QStringLiteral("enu"), 1, 1, RuleType::Trigger, 0, RuleModel::Standard);
  NfaBuilder builder;
  builder.start(0);
  builder.openGroup(false);
  for (int g = 0; g < groups; ++g) {
    builder.openGroup(false);
    for (int c = 0; c < choices; ++c) {
      words.emplace_back(new DlgWord(QStringLiteral("g%1c%2").arg(g).arg(c)));
      builder.pushElement(words.back().get(), false);
    }
    builder.closeAlternative();
  }
  builder.closeSequence();
  rule.setInputNfa(builder.getResult());

  long long sentences = 0, peak = 0, after = 0;
  for (auto _ : state) {
    QStringList out;
    const long long before = HeapCounter::startPeak();
    rule.generateSentences(out, -1);
    peak = HeapCounter::peakSince(before);
    after = HeapCounter::live() - before;
    sentences = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["sentences"] = static_cast<double>(sentences);
  state.counters["sentences_per_s"] =
      benchmark::Counter(static_cast<double>(sentences), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["generate_peak_KB"] = static_cast<double>(peak) / 1024.0;
  // What stays allocated afterwards: 0 when the private automaton was freed.
  state.counters["left_KB"] = static_cast<double>(after) / 1024.0;
}

}  // namespace

// 10^4, 10^5 and 10^6 sentences: the rule's peak stays flat.
BENCHMARK(BM_RuleSentences)->ArgNames({"groups"})->DenseRange(4, 6)->Unit(benchmark::kMillisecond)->Iterations(1);

namespace {

// Like a variable without a value: every path through it is blocked.
class Unset : public DlgElement {
public:
  Unset() : DlgElement(QStringLiteral("v")) {}
  OutputCommand instantiate() override { return OutputCommand(OutputType::Unsatisfied, QStringLiteral("v")); }
  bool isType(int code) const override { return code == ElementType::Variable; }
  bool match(const QString&) override { return false; }
  void setServices(const DataManagerPtr&, const ServicePtr&, const ServicePtr&) override {}
};

// Closes the rule `builder` holds, compiles it and walks it at random (only
// the walk is timed).
void walkBuilt(benchmark::State& state, NfaBuilder& builder) {
  builder.closeSequence();
  NFA* nfa = builder.getResult();
  DFA dfa = DfaBuilder().compile(nfa->start);
  walkAll(state, dfa, true);
  dfa.clear();
  nfa->clear();
  delete nfa;
}

void BM_BlockedRule(benchmark::State& state) {
  const int k = static_cast<int>(state.range(0));
  DlgWord a(QStringLiteral("a"));
  DlgWord x(QStringLiteral("x"));
  Unset unset;
  NfaBuilder builder;
  builder.start(0);
  builder.openGroup(false);
  for (int i = 0; i < k; ++i) {
    builder.openGroup(false);
    builder.pushElement(&a, false);
    builder.closeOptional();
    builder.pushElement(&x, false);
  }
  builder.pushElement(&unset, false);
  walkBuilt(state, builder);
}

void BM_WildcardRule(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  DlgOpen wildcard(QStringLiteral("*"));
  NfaBuilder builder;
  builder.start(0);
  builder.openGroup(false);
  for (int i = 0; i < n; ++i) builder.pushElement(&wildcard, false);
  walkBuilt(state, builder);
}

}  // namespace

BENCHMARK(BM_BlockedRule)->ArgNames({"k"})->DenseRange(12, 20, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WildcardRule)->ArgNames({"n"})->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

// 40,000 alternatives, in link order and at random, directly and through a
// concept.
BENCHMARK(BM_WideRule)
    ->ArgNames({"random", "concept"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
