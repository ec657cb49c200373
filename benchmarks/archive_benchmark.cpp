// Compiled-model archive: save and load time, side by side, and file size
// for compiled models of 1k and 10k rules (100 rules per topic, each rule a
// few words, an optional word, alternatives, a concept and a variable; one
// language; a fixed seed).
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "model/dialogmodel.h"
#include "parser/dialogparser.h"
#include "xu/log.h"

using namespace ZE::Dialog;

namespace {

QByteArray topicText(int topic, int rules, std::mt19937& random) {
  QByteArray text = "topic: ~t" + QByteArray::number(topic) + " ()\nlanguage: enu\n";
  text += "concept:(c" + QByteArray::number(topic) + ") [red green blue \"light blue\"]\n";
  for (int r = 0; r < rules; ++r) {
    auto word = [&] { return "w" + QByteArray::number(static_cast<int>(random() % 2000)); };
    text += "u:(" + word() + " " + word() + " {" + word() + "} [" + word() + " " + word() + "] _~c" +
            QByteArray::number(topic) + ") answer " + word() + " $v=$1\n";
  }
  return text;
}

std::unique_ptr<DialogModel> compiledModel(int ruleCount) {
  xu::log::setAllLevels(xu::log::LogLevel_Silent);
  std::unique_ptr<DialogModel> model(new DialogModel(DataManagerPtr(), ServicePtr(), ServicePtr()));
  std::mt19937 random(18);
  DialogParser parser;
  for (int topic = 0; topic * 100 < ruleCount; ++topic) {
    QList<ParsedCommand> records;
    QList<Error> errors;
    QStringList includes;
    parser.parseContent(topicText(topic, 100, random), QStringLiteral("t.top"), records, errors, includes);
    model->execute(records);
  }
  model->compile();
  return model;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Saving and loading one model side by side: every iteration saves the model
// and loads the file once each, alternating which goes first, both timed on
// the wall clock (the file is part of both). Freeing the loaded model is not
// part of the measure. Counters: the medians of both and `ratio` = save
// median / load median.
void BM_ArchiveSaveAndLoad(benchmark::State& state) {
  const auto model = compiledModel(static_cast<int>(state.range(0)));
  QTemporaryDir dir;
  const QString path = dir.filePath("model");
  model->serialize(path);
  std::vector<double> saveTimes, loadTimes;
  const auto save = [&] {
    const auto start = std::chrono::steady_clock::now();
    model->serialize(path);
    saveTimes.push_back(secondsSince(start));
  };
  const auto load = [&] {
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<DialogModel> loaded(new DialogModel(path, DataManagerPtr(), ServicePtr(), ServicePtr()));
    benchmark::DoNotOptimize(loaded->isLoaded());
    loadTimes.push_back(secondsSince(start));
  };
  for (auto _ : state) {
    const bool loadFirst = saveTimes.size() % 2;
    if (loadFirst) load();
    save();
    if (!loadFirst) load();
    state.SetIterationTime(saveTimes.back() + loadTimes.back());
  }
  state.counters["save_ms"] = median(saveTimes) * 1000;
  state.counters["load_ms"] = median(loadTimes) * 1000;
  state.counters["ratio"] = median(saveTimes) / median(loadTimes);
  state.counters["bytes"] = static_cast<double>(QFileInfo(path).size());
}
BENCHMARK(BM_ArchiveSaveAndLoad)
    ->ArgName("rules")
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
