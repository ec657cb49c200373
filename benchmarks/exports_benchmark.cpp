// Export and Markov costs: learning and generating with the Markov generator
// after 10^4 sentences, and the translation template of a rule whose
// optional groups multiply its paths (2^k inputs).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "compiler/ruletree.h"
#include "generation/markovgenerator.h"
#include "generation/potbuilder.h"
#include "generation/walkrandom.h"
#include "model/dialogmodel.h"
#include "parser/dialogparser.h"
#include "xu/log.h"

using namespace ZE::Dialog;

namespace {

// Sentences of 3 to 10 words over a vocabulary of 500, with a fixed seed.
QList<QStringList> corpus(int count) {
  std::mt19937 random(7);
  QList<QStringList> sentences;
  for (int i = 0; i < count; ++i) {
    QStringList words;
    const int length = 3 + static_cast<int>(random() % 8);
    for (int w = 0; w < length; ++w) words << QStringLiteral("w%1").arg(random() % 500);
    sentences << words;
  }
  return sentences;
}

void BM_MarkovLearn(benchmark::State& state) {
  const QList<QStringList> sentences = corpus(10000);
  for (auto _ : state) {
    MarkovGenerator generator;
    for (const QStringList& sentence : sentences) generator.addSentence(sentence);
    benchmark::DoNotOptimize(generator.getPrivate());
  }
  state.SetItemsProcessed(state.iterations() * sentences.size());
}
BENCHMARK(BM_MarkovLearn)->Unit(benchmark::kMillisecond);

// The first generation of a length solves its problem (arc consistency).
void BM_MarkovFirstGenerate(benchmark::State& state) {
  xu::log::setLevel("Markov CSP", 3);
  WalkRandom::setFixedSeed(1);
  const QList<QStringList> sentences = corpus(10000);
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<MarkovGenerator> generator(new MarkovGenerator());
    for (const QStringList& sentence : sentences) generator->addSentence(sentence);
    state.ResumeTiming();
    benchmark::DoNotOptimize(generator->generate(static_cast<int>(state.range(0))));
    state.PauseTiming();
    generator.reset();  // freeing the chain is not part of the measure
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MarkovFirstGenerate)->Arg(5)->Arg(10)->Arg(20)->Iterations(10)->Unit(benchmark::kMillisecond);

// Later generations of a length reuse the solved problem.
void BM_MarkovGenerate(benchmark::State& state) {
  xu::log::setLevel("Markov CSP", 3);
  WalkRandom::setFixedSeed(1);
  MarkovGenerator generator;
  for (const QStringList& sentence : corpus(10000)) generator.addSentence(sentence);
  const int length = static_cast<int>(state.range(0));
  generator.generate(length);
  for (auto _ : state) benchmark::DoNotOptimize(generator.generate(length));
}
BENCHMARK(BM_MarkovGenerate)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);

void BM_PotExport(benchmark::State& state) {
  QByteArray topic = "topic: ~optional ()\nlanguage: enu\nu:(";
  for (int i = 0; i < state.range(0); ++i) topic += "{word" + QByteArray::number(i) + "} ";
  topic += "end) [yes no maybe]\n";
  DialogParser parser;
  QList<ParsedCommand> records;
  QList<Error> errors;
  QStringList includes;
  parser.parseContent(topic, QStringLiteral("optional.top"), records, errors, includes);
  DialogModel model{DataManagerPtr(), ServicePtr(), ServicePtr()};
  const boost::shared_ptr<RuleTree> tree = model.execute(records);
  for (auto _ : state) benchmark::DoNotOptimize(PotBuilder().generatePot({tree}));
  state.SetItemsProcessed(state.iterations() * (int64_t(1) << state.range(0)));
}
BENCHMARK(BM_PotExport)->Arg(8)->Arg(12)->Unit(benchmark::kMillisecond);

}  // namespace
