// Automata of whole language groups (the generated rules of automata_model.h,
// five variants).
//
// BM_LanguageGroup: the subset construction alone (`buildByRuleId` over the
// rules' NFAs, states registered as the rule manager does). Counters: states,
// links, and the peak of heap bytes live during the construction (above what
// was live before), taken in one untimed run (the heap accounting, which
// counts every malloc, is off while timing).
//
// BM_AgainstRe2: the whole road from rules to automaton, side by side with a
// regular-expression set on the same phrases, in the same process. Each
// iteration measures ours (the NFA builder for every rule, then
// `buildByRuleId`) and RE2::Set (adding every rule as an anchored pattern,
// then compiling), alternating which goes first, both timed in processor
// time of the running thread. Counters: the medians of
// both, `ratio` = our median / RE2's median, and the peak heap of each,
// taken in one untimed run before (the heap accounting is off while timing).
// That run also checks that both accept the same rules on sample sentences
// (not for wildcards, whose patterns make RE2's matcher build huge automata).
// Without RE2 at build time the case reports itself as skipped.
#include <benchmark/benchmark.h>

#include <QList>
#include <QPair>
#include <algorithm>
#include <boost/make_shared.hpp>
#include <ctime>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "automata_model.h"
#include "compiler/dfa.h"
#include "compiler/dfabuilder.h"
#include "compiler/dfadestroyer.h"
#include "compiler/dfanode.h"
#include "compiler/nfa.h"
#include "compiler/nfabuilder.h"

#ifdef VX_HAVE_RE2
#include <re2/re2.h>
#include <re2/set.h>
#endif

// Qt's containers take their memory from malloc: count it too.
#define VX_HEAP_COUNT_MALLOC
#include "heap_counter.h"

using namespace ZE::Dialog;
using namespace automata_model;

namespace {

void freeRules(std::vector<NFA*>& rules) {
  for (NFA* nfa : rules) {
    nfa->clear();
    delete nfa;
  }
  rules.clear();
}

QList<QPair<int, NfaNode*>> startsOf(const std::vector<NFA*>& rules) {
  QList<QPair<int, NfaNode*>> starts;
  starts.reserve(static_cast<int>(rules.size()));
  for (size_t id = 0; id < rules.size(); ++id) starts.append(qMakePair(static_cast<int>(id), rules[id]->start));
  return starts;
}

void BM_LanguageGroup(benchmark::State& state) {
  const int ruleCount = static_cast<int>(state.range(0));
  const auto variant = static_cast<Variant>(state.range(1));
  state.SetLabel(variantName(variant));
  Elements elements;
  std::vector<NFA*> rules;
  {
    NfaBuilder builder;
    const std::vector<RuleSpec> specs = makeRules(ruleCount, variant);
    for (int id = 0; id < ruleCount; ++id) rules.push_back(elements.build(builder, specs[static_cast<size_t>(id)], id));
  }
  const QList<QPair<int, NfaNode*>> starts = startsOf(rules);
  // The figures come from one untimed run with the heap counted.
  long long states = 0, links = 0, peak = 0;
  {
    auto registry = boost::make_shared<CountingRegistry>(ruleCount);
    const long long before = HeapCounter::startPeak();
    DfaBuilder builder(registry);
    DFA dfa = builder.buildByRuleId(starts);
    peak = HeapCounter::peakSince(before);
    DfaDestroyer nodes;
    dfa.traverse(nodes);
    states = nodes.getNodes().size();
    for (DfaNode* node : nodes.getNodes()) links += node->getLinkCount();
    dfa.clear();
  }
  HeapCounter::setCounting(false);
  for (auto _ : state) {
    auto registry = boost::make_shared<CountingRegistry>(ruleCount);
    DfaBuilder builder(registry);
    DFA dfa = builder.buildByRuleId(starts);
    state.PauseTiming();
    dfa.clear();
    state.ResumeTiming();
  }
  HeapCounter::setCounting(true);
  freeRules(rules);
  state.counters["states"] = static_cast<double>(states);
  state.counters["links"] = static_cast<double>(links);
  state.counters["peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
}

BENCHMARK(BM_LanguageGroup)
    ->ArgNames({"rules", "variant"})
    ->ArgsProduct({{100, 1000, 10000, 100000}, {Plain, Wildcards, Repeats, Optional, Alternatives}})
    ->Unit(benchmark::kMillisecond);

// The processor time of this thread: on a shared machine, time spent waiting
// for a processor would otherwise count against whichever engine ran then.
struct Clock {
  using time_point = double;
  static double now() {
    timespec spec;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spec);
    return static_cast<double>(spec.tv_sec) + static_cast<double>(spec.tv_nsec) * 1e-9;
  }
};

double secondsSince(Clock::time_point start) { return Clock::now() - start; }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

#ifdef VX_HAVE_RE2

// Sample sentences as vocabulary indices: half made from random rules (so
// they are accepted), half random words (mostly refused).
std::vector<std::vector<int>> sampleSentences(const std::vector<RuleSpec>& specs, int count) {
  std::mt19937 random(77);
  std::vector<std::vector<int>> sentences;
  for (int s = 0; s < count; ++s) {
    std::vector<int> words;
    if (s % 2) {
      const int length = 3 + static_cast<int>(random() % 6);
      for (int i = 0; i < length; ++i) words.push_back(static_cast<int>(random() % 40));
    } else {
      for (const Item& item : specs[random() % specs.size()]) {
        const int w = item.words.empty() ? 0 : item.words[random() % item.words.size()];
        if (item.kind == Item::OptionalWords && random() % 2) continue;
        const int times = item.kind == Item::Repeat ? 1 + static_cast<int>(random() % 3) : 1;
        for (int t = 0; t < times; ++t) words.push_back(w);
      }
    }
    sentences.push_back(words);
  }
  return sentences;
}

std::set<int> acceptedByDfa(const DFA& dfa, const Elements& elements, const std::vector<int>& words) {
  DfaNode* node = dfa.start;
  for (int w : words) {
    DfaNode* next = nullptr;
    for (const DfaLink& link : node->getLinks())
      if (link.edge.element == elements.word(w)) next = link.target;
    if (!next) return {};
    node = next;
  }
  return std::set<int>(node->getRuleIds().begin(), node->getRuleIds().end());
}

// True when both engines accept the same rules on every sample sentence.
bool enginesAgree(const DFA& dfa, const Elements& elements, const re2::RE2::Set& set,
                  const std::vector<RuleSpec>& specs) {
  for (const std::vector<int>& words : sampleSentences(specs, 400)) {
    std::string text;
    for (int w : words) text += "w" + std::to_string(w) + " ";
    std::vector<int> matched;
    set.Match(text, &matched);
    if (std::set<int>(matched.begin(), matched.end()) != acceptedByDfa(dfa, elements, words)) return false;
  }
  return true;
}

// Ours: the NFA builder for every rule, then the language automaton.
struct OurRun {
  std::vector<NFA*> rules;
  DFA dfa;
  double seconds = 0;

  void free() {
    dfa.clear();
    freeRules(rules);
  }
};

OurRun runOurs(Elements& elements, const std::vector<RuleSpec>& specs) {
  OurRun run;
  const int ruleCount = static_cast<int>(specs.size());
  auto registry = boost::make_shared<CountingRegistry>(ruleCount);
  const Clock::time_point start = Clock::now();
  NfaBuilder nfaBuilder;
  run.rules.reserve(specs.size());
  for (int id = 0; id < ruleCount; ++id) run.rules.push_back(elements.build(nfaBuilder, specs[static_cast<size_t>(id)], id));
  DfaBuilder dfaBuilder(registry);
  run.dfa = dfaBuilder.buildByRuleId(startsOf(run.rules));
  run.seconds = secondsSince(start);
  return run;
}

// Theirs: every rule added as an anchored pattern, then the set compiled.
std::unique_ptr<re2::RE2::Set> runTheirs(const std::vector<std::string>& patterns, double& seconds) {
  re2::RE2::Options options;
  // The default memory budget is far too small for this many patterns.
  options.set_max_mem(int64_t{4} << 30);
  options.set_log_errors(false);
  const Clock::time_point start = Clock::now();
  std::unique_ptr<re2::RE2::Set> set(new re2::RE2::Set(options, re2::RE2::ANCHOR_BOTH));
  for (const std::string& pattern : patterns) set->Add(pattern, nullptr);
  const bool compiled = set->Compile();
  seconds = secondsSince(start);
  if (!compiled) set.reset();
  return set;
}

void BM_AgainstRe2(benchmark::State& state) {
  const int ruleCount = static_cast<int>(state.range(0));
  const auto variant = static_cast<Variant>(state.range(1));
  state.SetLabel(variantName(variant));
  Elements elements;
  const std::vector<RuleSpec> specs = makeRules(ruleCount, variant);
  std::vector<std::string> patterns;
  for (const RuleSpec& rule : specs) patterns.push_back(toPattern(rule));

  // One untimed run of each with the heap counted: the peaks, and the check
  // that both accept the same rules.
  double seconds = 0;
  long long before = HeapCounter::startPeak();
  OurRun ours = runOurs(elements, specs);
  const long long oursPeak = HeapCounter::peakSince(before);
  before = HeapCounter::startPeak();
  std::unique_ptr<re2::RE2::Set> theirs = runTheirs(patterns, seconds);
  const long long theirsPeak = HeapCounter::peakSince(before);
  // RE2 gives up on the largest wildcard sets (its matcher runs out of
  // memory on a probe): then only our figures are reported.
  const bool theirsCompiles = theirs != nullptr;
  const bool agree = !theirsCompiles || variant == Wildcards || enginesAgree(ours.dfa, elements, *theirs, specs);
  ours.free();
  theirs.reset();
  if (!agree) {
    state.SkipWithError("the two engines accept different rules");
    return;
  }
  if (!theirsCompiles) state.SetLabel(std::string(variantName(variant)) + ", RE2 cannot compile the set");

  std::vector<double> oursTimes, theirsTimes;
  HeapCounter::setCounting(false);
  for (auto _ : state) {
    // Alternate which engine goes first.
    const bool theirsFirst = oursTimes.size() % 2;
    if (theirsFirst && theirsCompiles) theirs = runTheirs(patterns, seconds);
    ours = runOurs(elements, specs);
    if (!theirsFirst && theirsCompiles) theirs = runTheirs(patterns, seconds);
    oursTimes.push_back(ours.seconds);
    theirsTimes.push_back(seconds);
    state.SetIterationTime(ours.seconds);
    ours.free();
    theirs.reset();
  }
  HeapCounter::setCounting(true);
  state.counters["ours_ms"] = median(oursTimes) * 1000;
  state.counters["ours_peak_MB"] = static_cast<double>(oursPeak) / (1024.0 * 1024.0);
  if (!theirsCompiles) return;
  state.counters["re2_ms"] = median(theirsTimes) * 1000;
  state.counters["ratio"] = median(oursTimes) / median(theirsTimes);
  state.counters["re2_peak_MB"] = static_cast<double>(theirsPeak) / (1024.0 * 1024.0);
}

#else

void BM_AgainstRe2(benchmark::State& state) {
  state.SkipWithError("built without RE2 (install libre2-dev)");
  for (auto _ : state) {
  }
}

#endif

// Fixed iteration counts: every iteration measures both engines once, and the
// counters give the medians.
BENCHMARK(BM_AgainstRe2)
    ->ArgNames({"rules", "variant"})
    ->ArgsProduct({{10000}, {Plain, Wildcards, Repeats, Optional, Alternatives}})
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgainstRe2)
    ->ArgNames({"rules", "variant"})
    ->ArgsProduct({{100000}, {Plain, Wildcards, Repeats, Optional, Alternatives}})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
