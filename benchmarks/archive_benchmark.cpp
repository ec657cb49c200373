// Compiled-model archive: save and load time and file size for compiled
// models of 1k and 10k rules (100 rules per topic, each rule a few words,
// an optional word, alternatives, a concept and a variable; one language).
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>
#include <random>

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

void BM_ArchiveSave(benchmark::State& state) {
  const auto model = compiledModel(static_cast<int>(state.range(0)));
  QTemporaryDir dir;
  const QString path = dir.filePath("model");
  for (auto _ : state) model->serialize(path);
  state.counters["bytes"] = static_cast<double>(QFileInfo(path).size());
}
BENCHMARK(BM_ArchiveSave)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ArchiveLoad(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath("model");
  compiledModel(static_cast<int>(state.range(0)))->serialize(path);
  for (auto _ : state) {
    std::unique_ptr<DialogModel> loaded(new DialogModel(path, DataManagerPtr(), ServicePtr(), ServicePtr()));
    benchmark::DoNotOptimize(loaded->isLoaded());
    state.PauseTiming();  // freeing the model is not part of the measure
    loaded.reset();
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(QFileInfo(path).size());
}
BENCHMARK(BM_ArchiveLoad)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
