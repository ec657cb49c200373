// Subset construction of whole language groups: N generated rules of three
// to eight words over a shared vocabulary, plain, with shared wildcards, and
// with one repeated group per rule. Counters: states, links, and the peak of
// heap bytes live during the construction (above what was live before).
#include <benchmark/benchmark.h>

#include <QList>
#include <QPair>
#include <QSet>
#include <boost/make_shared.hpp>
#include <memory>
#include <random>
#include <vector>

#include "compiler/dfa.h"
#include "compiler/dfabuilder.h"
#include "compiler/dfadestroyer.h"
#include "compiler/dfanode.h"
#include "compiler/dfastateregistry.h"
#include "compiler/nfa.h"
#include "compiler/nfabuilder.h"
#include "elements/dlgopen.h"
#include "elements/dlgword.h"

#include "heap_counter.h"

using namespace ZE::Dialog;

namespace {

// Registers states the way the rule manager does: one list per rule.
class CountingRegistry : public DfaStateRegistry {
public:
  void addNode(int ruleId, DfaNode* node) override {
    if (ruleId >= 0 && ruleId < static_cast<int>(states.size())) states[static_cast<size_t>(ruleId)].push_back(node);
  }
  std::vector<std::vector<DfaNode*>> states;
};

enum Variant { Plain = 0, Wildcards = 1, Repeats = 2 };

struct Model {
  std::vector<std::unique_ptr<DlgWord>> vocabulary;
  DlgOpen wildcard{QStringLiteral("*")};
  std::vector<NFA*> rules;

  Model(int ruleCount, Variant variant) {
    std::mt19937 random(4242);
    for (int i = 0; i < 2000; ++i) vocabulary.emplace_back(new DlgWord(QStringLiteral("w%1").arg(i)));
    // Frequent words first, as in real topics.
    std::discrete_distribution<int> pickWord = zipf(static_cast<int>(vocabulary.size()));
    NfaBuilder builder;
    for (int id = 0; id < ruleCount; ++id) {
      const int length = 3 + static_cast<int>(random() % 6);
      const int wildcardAt = variant == Wildcards ? static_cast<int>(random() % length) : -1;
      const int secondWildcard = variant == Wildcards && random() % 2 ? static_cast<int>(random() % length) : -1;
      const int repeatAt = variant == Repeats ? static_cast<int>(random() % length) : -1;
      builder.start(id);
      builder.openGroup(false);
      for (int i = 0; i < length; ++i) {
        if (i == wildcardAt || i == secondWildcard) {
          builder.pushElement(&wildcard, false);
          continue;
        }
        if (i == repeatAt) builder.openRepeatGroup(false);
        builder.pushElement(vocabulary[static_cast<size_t>(pickWord(random))].get(), false);
        if (i == repeatAt) builder.closeSequence();
      }
      builder.closeSequence();
      rules.push_back(builder.getResult());
    }
  }
  ~Model() {
    for (NFA* nfa : rules) {
      nfa->clear();
      delete nfa;
    }
  }
  static std::discrete_distribution<int> zipf(int n) {
    std::vector<double> weights;
    for (int i = 1; i <= n; ++i) weights.push_back(1.0 / i);
    return std::discrete_distribution<int>(weights.begin(), weights.end());
  }
};

void BM_LanguageGroup(benchmark::State& state) {
  const int ruleCount = static_cast<int>(state.range(0));
  const Variant variant = static_cast<Variant>(state.range(1));
  Model model(ruleCount, variant);
  QList<QPair<int, NfaNode*>> starts;
  for (int id = 0; id < ruleCount; ++id) starts.append(qMakePair(id, model.rules[static_cast<size_t>(id)]->start));
  long long states = 0, links = 0, peak = 0;
  for (auto _ : state) {
    auto registry = boost::make_shared<CountingRegistry>();
    registry->states.resize(static_cast<size_t>(ruleCount));
    const long long before = HeapCounter::startPeak();
    DfaBuilder builder(registry);
    DFA dfa = builder.buildByRuleId(starts);
    peak = HeapCounter::peakSince(before);
    state.PauseTiming();
    DfaDestroyer nodes;
    dfa.traverse(nodes);
    states = nodes.getNodes().size();
    links = 0;
    for (DfaNode* node : nodes.getNodes()) links += node->getLinkCount();
    dfa.clear();
    state.ResumeTiming();
  }
  state.counters["states"] = static_cast<double>(states);
  state.counters["links"] = static_cast<double>(links);
  state.counters["peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
}

}  // namespace

BENCHMARK(BM_LanguageGroup)
    ->ArgNames({"rules", "variant"})
    ->ArgsProduct({{100, 1000, 10000}, {Plain, Wildcards, Repeats}})
    ->Unit(benchmark::kMillisecond);
