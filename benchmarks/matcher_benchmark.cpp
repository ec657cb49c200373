// Matching speed and memory per matcher kind over generated models.
//
// Models of 100, 1,000 and 10,000 rules and their inputs (matcher_model.h); a
// timed iteration is one match call of one input (inputs in turn).
//
// Reported: inputs per second (items_per_second), p50 and p99 latency of one
// call in microseconds, and the largest heap peak of one call (KB, every
// malloc counted, measured in a separate untimed pass).
#define VX_HEAP_COUNT_MALLOC
#include "heap_counter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "matcher_model.h"
#include "xu/log.h"

namespace {

using namespace matcherbench;

const Model& model(int ruleCount, bool captures) {
  static std::map<std::pair<int, bool>, std::unique_ptr<Model>> models;
  std::unique_ptr<Model>& slot = models[{ruleCount, captures}];
  if (!slot) {
    xu::log::setAllLevels(xu::log::LogLevel_Error);
    HeapCounter::setCounting(false);
    slot.reset(new Model(ruleCount, captures));
  }
  return *slot;
}

void BM_Match(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const Model& m = model(static_cast<int>(state.range(1)), state.range(2) != 0);
  HeapCounter::setCounting(false);
  std::vector<double> latencies;
  latencies.reserve(1 << 20);
  size_t next = 0;
  long long matched = 0;
  for (auto _ : state) {
    const TokenizedInput& input = m.inputs[next];
    next = (next + 1) % m.inputs.size();
    const auto begin = std::chrono::steady_clock::now();
    MatchingResultPtr result = m.match(kind, input);
    const auto end = std::chrono::steady_clock::now();
    matched += result->isEmpty() ? 0 : 1;
    benchmark::DoNotOptimize(result);
    if (latencies.size() < latencies.capacity())
      latencies.push_back(std::chrono::duration<double, std::micro>(end - begin).count());
  }
  state.SetItemsProcessed(state.iterations());
  std::sort(latencies.begin(), latencies.end());
  if (!latencies.empty()) {
    state.counters["p50_us"] = latencies[latencies.size() / 2];
    state.counters["p99_us"] = latencies[latencies.size() * 99 / 100];
  }
  state.counters["matched_pct"] = 100.0 * static_cast<double>(matched) / static_cast<double>(state.iterations());

  // Peak heap of one call, every input once, counting on (untimed).
  HeapCounter::setCounting(true);
  long long peak = 0;
  for (const TokenizedInput& input : m.inputs) {
    const long long before = HeapCounter::startPeak();
    { MatchingResultPtr result = m.match(kind, input); }
    peak = std::max(peak, HeapCounter::peakSince(before));
  }
  HeapCounter::setCounting(false);
  state.counters["call_peak_KB"] = static_cast<double>(peak) / 1024.0;
}

BENCHMARK(BM_Match)
    ->ArgNames({"kind", "rules", "captures"})
    ->ArgsProduct({{Fast, FastWithoutIndex, FastApproximate, Approximate, Phonetic}, {100, 1000, 10000}, {0}})
    ->ArgsProduct({{Fast, FastApproximate}, {1000}, {1}})
    ->MinTime(1.0)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
