// Loading a generated corpus of topics into one model: command records to
// rules through the executor and the model builder (concept bodies compiled
// as they end), then the language's DFA group. Each topic holds two concepts
// (one using the other), sixteen triggers of three to eight words over a
// shared vocabulary, some with a concept use and an optional group, and a
// sub-rule after every fourth trigger: twenty-two rules a topic.
// Counters: topics and rules per second over the whole load, the share of
// time spent in the DFA group, and the peak of heap bytes live meanwhile.
#include <benchmark/benchmark.h>

#include <QList>
#include <QString>
#include <boost/make_shared.hpp>
#include <chrono>
#include <random>
#include <vector>

#include "compiler/dfabuilder.h"
#include "compiler/dfagroup.h"
#include "compiler/executor.h"
#include "compiler/modelbuilder.h"
#include "compiler/nfabuilder.h"
#include "compiler/rulemanager.h"
#include "elements/dlgelementmanager.h"
#include "elements/tokenizer.h"
#include "model/modelcomponents.h"
#include "parser/parsedcommand.h"
#include "xu/log.h"

#include "heap_counter.h"

using namespace ZE::Dialog;

namespace {

const QString kLanguage = QStringLiteral("enu");

class Corpus {
public:
  explicit Corpus(int ruleCount) {
    std::mt19937 random(2024);
    std::vector<double> weights;
    for (int i = 0; i < 3000; ++i) weights.push_back(1.0 / (i + 1));
    std::discrete_distribution<int> pickWord(weights.begin(), weights.end());
    auto word = [&]() { return QStringLiteral("w%1").arg(pickWord(random)); };

    int rules = 0;
    for (int t = 0; rules < ruleCount; ++t) {
      QList<ParsedCommand> topic;
      int line = 1;
      auto add = [&](const char* name, const QString& argument = QString()) {
        topic.append(ParsedCommand(QString::fromLatin1(name), argument, line * 10, line));
      };
      const QString base = QStringLiteral("c%1").arg(t);
      add("newTopic", QStringLiteral("topic%1").arg(t));
      add("LANGUAGE", kLanguage);
      add("CONCEPT", QStringLiteral("concept:"));
      add("word", base + QStringLiteral("a"));
      add("ANSWER");
      add("RULEORBEGIN");
      for (int i = 0; i < 5; ++i) add("word", word());
      add("RULEOREND");
      ++line;
      add("CONCEPT", QStringLiteral("concept:"));
      add("word", base + QStringLiteral("b"));
      add("ANSWER");
      add("RULEORBEGIN");
      add("wordConcept", base + QStringLiteral("a"));
      for (int i = 0; i < 3; ++i) add("word", word());
      add("RULEOREND");
      rules += 2;
      for (int r = 0; r < 16 && rules < ruleCount; ++r) {
        ++line;
        add("TRIGGER", QStringLiteral("u:"));
        const int length = 3 + static_cast<int>(random() % 6);
        for (int i = 0; i < length; ++i) add("word", word());
        if (r % 3 == 0) add("wordConcept", base + QStringLiteral("b"));
        if (r % 2 == 0) {
          add("RULEOPTIONALBEGIN");
          add("word", word());
          add("word", word());
          add("RULEOPTIONALEND");
        }
        add("ANSWER");
        add("word", word());
        add("word", word());
        ++rules;
        if (r % 4 == 3 && rules < ruleCount) {
          ++line;
          add("SUBDIALOG", QStringLiteral("u1:"));
          add("word", word());
          add("ANSWER");
          add("word", word());
          ++rules;
        }
      }
      add("endTopic", QStringLiteral("topic.top"));
      topics.append(topic);
    }
  }

  QList<QList<ParsedCommand>> topics;
};

void BM_LoadTopicsAndBuildGroup(benchmark::State& state) {
  xu::log::setAllLevels(xu::log::LogLevel_Fatal);
  const Corpus corpus(static_cast<int>(state.range(0)));
  long long peak = 0;
  double groupSeconds = 0;
  int rules = 0;
  for (auto _ : state) {
    const long long start = HeapCounter::startPeak();
    ModelComponents model = ModelComponents::wire();
    auto ruleManager = model.ruleManager;
    auto builder = model.modelBuilder;
    for (const QList<ParsedCommand>& topic : corpus.topics) model.executor.execute(builder, topic);
    const auto groupStart = std::chrono::steady_clock::now();
    DfaGroup group;
    builder->buildDfaGroup(kLanguage, &group);
    groupSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - groupStart).count();
    rules = ruleManager->getRuleCount();
    peak = std::max(peak, HeapCounter::peakSince(start));
    state.PauseTiming();
    ruleManager->clearNodes();
    group.clear();
    builder.reset();
    ruleManager.reset();
    model = ModelComponents();
    state.ResumeTiming();
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["topics_per_s"] =
      benchmark::Counter(corpus.topics.size() * iterations, benchmark::Counter::kIsRate);
  state.counters["rules_per_s"] = benchmark::Counter(rules * iterations, benchmark::Counter::kIsRate);
  state.counters["group_s"] = groupSeconds / iterations;
  state.counters["peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  state.counters["rules"] = rules;
}

BENCHMARK(BM_LoadTopicsAndBuildGroup)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTopicsAndBuildGroup)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
