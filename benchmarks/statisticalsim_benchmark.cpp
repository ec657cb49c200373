// The statistical similarity model on a synthetic model of 2,000 words:
// matchInput against 1k and 10k active rules at latent dimensions 20 and 100,
// and the rule load on both roads (the snapshot "index" road the system
// takes, and the compute road that folds every distinct rule word set in).
// Counter: rules per second for the loads.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "matching/statisticalfiles.h"
#include "matching/statisticalsim.h"
#include "matching/wordsensemodel.h"
#include "xu/log.h"
#include "xu/path.h"

using namespace ZE::Dialog;

namespace {

// Size of the synthetic vocabulary: words w0000 to w1999, one column each in the model matrix C
// and one line each in the dictionary and idf files.
const int kWords = 2000;
using Sentences = std::map<int, std::vector<std::string>>;

// Formats i as "w" and four zero-padded digits, so 42 gives "w0042". The 8-byte buffer holds those
// five characters and the terminator for any i below 10000, and kWords stays under that.
std::string word(int i) {
  char text[8];
  std::snprintf(text, sizeof text, "w%04d", i);
  return text;
}

// One model folder per (dimension, rules), written once per run: the model
// files, the rules' sentences (3 to 6 random words each) and their snapshot.
struct Fixture {
  std::string root;
  Sentences rules;
};

// One temporary directory shared by every fixture, made on the first call and kept for the whole
// run. QTemporaryDir removes it when the static is destroyed at exit.
QTemporaryDir& scratch() {
  static QTemporaryDir dir;
  return dir;
}

// Builds the folder for a (dimension, rules) pair on its first request and returns the cached one
// after that. The returned references stay valid because std::map nodes never move when later
// fixtures are inserted.
const Fixture& fixture(int dim, int ruleCount) {
  static std::map<std::pair<int, int>, Fixture> made;
  auto found = made.find({dim, ruleCount});
  if (found != made.end()) return found->second;
  xu::log::setAllLevels(xu::log::LogLevel_Error);
  // No lemma table: words stay as they are.
  xu::path::setUserDataFolder(scratch().path().toStdString() + "/user");
  xu::path::setDataFolders({scratch().path().toStdString() + "/installed"});

  Fixture f;
  // For dimension 20 and 1000 rules the root is "<scratch>/m20_1000", and the model files go under
  // "<root>/enu/model/".
  f.root = scratch().path().toStdString() + "/m" + std::to_string(dim) + "_" + std::to_string(ruleCount);
  const std::string folder = f.root + "/enu/model/";
  QDir().mkpath(QString::fromStdString(folder));
  // The seed depends only on the pair, so a fixture's matrix and rules are the same on every run:
  // 20 * 7919 + 1000 = 159380.
  std::mt19937 random(dim * 7919 + ruleCount);
  std::normal_distribution<double> normal;
  std::ofstream dictionary(folder + "dictionary"), idf(folder + "idf");
  for (int i = 0; i < kWords; ++i) {
    dictionary << word(i) << "\n";
    // The idf weight cycles through 1.0, 1.3, and so on up to 2.8 with i % 7; word 8 gets 1.3.
    idf << i << " " << 1.0 + (i % 7) * 0.3 << "\n";
  }
  dictionary.close();
  idf.close();
  WordSenseModel model;
  model.dim = dim;
  model.lambda = 0.1;
  model.missingWeight = 0.01;
  // A dim x kWords matrix of standard normal draws, one column per dictionary word.
  model.C = Eigen::MatrixXd::NullaryExpr(dim, kWords, [&] { return normal(random); });
  write_wordsense_model((folder + "model").c_str(), model);
  write_mat_data(folder + "model.conf", model.C);

  // Sentences are 3 to 6 words long, both ends inclusive, each word drawn uniformly from the whole
  // vocabulary.
  std::uniform_int_distribution<int> pick(0, kWords - 1), length(3, 6);
  for (int r = 0; r < ruleCount; ++r) {
    std::string sentence;
    for (int n = length(random); n > 0; --n) sentence += (sentence.empty() ? "" : " ") + word(pick(random));
    // Rule ids start at 1, and each rule holds exactly one sentence.
    f.rules[r + 1] = {sentence};
  }
  // An empty index, loaded with the last argument true as on the compute road, makes every vector
  // computed here. The snapshot this leaves is what the loads with false read later.
  std::ofstream(folder + "index").close();
  StatisticalSim sim;
  sim.setModel(f.root, "enu");
  sim.loadDialogVectorsFromFile("index", f.rules, "enu", true);
  return made.emplace(std::make_pair(dim, ruleCount), std::move(f)).first->second;
}

// The model and vectors are loaded from the snapshot before the timed loop, so only matchInput is
// timed. The input repeats one word and carries "unknown", a word outside the dictionary.
void BM_MatchInput(benchmark::State& state) {
  const Fixture& f = fixture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  StatisticalSim sim;
  sim.setModel(f.root, "enu");
  sim.loadDialogVectorsFromFile("index", f.rules, "enu", false);
  sim.activateAllRules();
  const std::string input = "w0007 w0420 w1999 unknown w0007";
  std::vector<SimilarityGroup> groups;
  for (auto _ : state) {
    // Cleared on every pass, so the "groups" counter reports the groups of a single call.
    groups.clear();
    benchmark::DoNotOptimize(sim.matchInput(input, groups, "enu"));
  }
  state.counters["groups"] = static_cast<double>(groups.size());
}

// Each iteration builds a fresh StatisticalSim and reads the snapshot. rules/s reports rules times
// iterations as a rate.
void BM_LoadIndexRoad(benchmark::State& state) {
  const Fixture& f = fixture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    StatisticalSim sim;
    sim.setModel(f.root, "enu");
    benchmark::DoNotOptimize(sim.loadDialogVectorsFromFile("index", f.rules, "enu", false));
  }
  state.counters["rules/s"] = benchmark::Counter(static_cast<double>(f.rules.size()) * state.iterations(),
                                                 benchmark::Counter::kIsRate);
}

void BM_LoadComputeRoad(benchmark::State& state) {
  const Fixture& f = fixture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const std::string index = f.root + "/enu/model/index";
  const std::string kept = index + ".kept";
  // The snapshot is moved aside and restored after the loop, so the other benchmarks still find
  // it. The empty index rewritten before each iteration is made outside the timed part.
  std::rename(index.c_str(), kept.c_str());
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream(index).close();  // an empty snapshot: every vector is computed
    state.ResumeTiming();
    StatisticalSim sim;
    sim.setModel(f.root, "enu");
    benchmark::DoNotOptimize(sim.loadDialogVectorsFromFile("index", f.rules, "enu", true));
  }
  std::rename(kept.c_str(), index.c_str());
  state.counters["rules/s"] = benchmark::Counter(static_cast<double>(f.rules.size()) * state.iterations(),
                                                 benchmark::Counter::kIsRate);
}

// Four argument pairs: (20, 1000), (20, 10000), (100, 1000) and (100, 10000).
void sizes(benchmark::internal::Benchmark* b) {
  for (int dim : {20, 100})
    for (int rules : {1000, 10000}) b->Args({dim, rules});
}

}  // namespace

BENCHMARK(BM_MatchInput)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadIndexRoad)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadComputeRoad)->Apply(sizes)->Unit(benchmark::kMillisecond);
