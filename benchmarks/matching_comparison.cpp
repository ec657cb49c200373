// matching_comparison <folder>: the fast matcher's side of the side-by-side
// measurement against a script-language chatbot engine (scripts/bench-rivescript.sh).
//
// Generates 1,000 triggers (words, optional words, alternatives, trailing
// wildcards) and one matching input per trigger (trigger_model.h), writes
// them for the other engine (<folder>/triggers.rive, <folder>/inputs.txt),
// loads the same triggers as one topic, compiles it and matches every input
// through the facade (fast matcher, standard rules) in 5 timed rounds.
// Prints "matched <n>/<inputs>" and "inputs_per_second <median>".
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "compiler/ruletree.h"
#include "trigger_model.h"
#include "model/dialogmodel.h"
#include "parser/dialogparser.h"
#include "xu/log.h"

using namespace ZE::Dialog;

namespace {

const int kTriggers = 1000;
const int kRounds = 5;

bool writeFile(const QString& path, const QString& text) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: matching_comparison <folder>\n");
    return 2;
  }
  xu::log::setAllLevels(2);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const triggerbench::Triggers generated = triggerbench::generateTriggers(kTriggers);
  if (!writeFile(folder + "/triggers.rive", generated.rive) ||
      !writeFile(folder + "/inputs.txt", generated.inputs.join('\n') + "\n")) {
    std::fprintf(stderr, "cannot write into %s\n", argv[1]);
    return 1;
  }

  DialogModel model{DataManagerPtr(), ServicePtr(), ServicePtr()};
  DialogParser parser;
  QList<ParsedCommand> records;
  QList<Error> errors;
  QStringList includes;
  if (!parser.parseContent(generated.topic.toUtf8(), "bench.top", records, errors, includes)) {
    std::fprintf(stderr, "generated topic does not parse\n");
    return 1;
  }
  model.execute(records)->activateAll();
  model.compile();

  int matched = 0;
  for (const QString& input : generated.inputs)
    if (!model.match(input, "enu", 4, MatcherKind::Fast, 0.8f)->isEmpty()) ++matched;

  std::vector<double> rates;
  for (int round = 0; round < kRounds; ++round) {
    QElapsedTimer timer;
    timer.start();
    long inputs = 0;
    while (timer.elapsed() < 500) {
      for (const QString& input : generated.inputs) model.match(input, "enu", 4, MatcherKind::Fast, 0.8f);
      inputs += generated.inputs.size();
    }
    rates.push_back(inputs * 1e9 / static_cast<double>(timer.nsecsElapsed()));
  }
  std::sort(rates.begin(), rates.end());
  std::printf("matched %d/%d\ninputs_per_second %.0f\n", matched, static_cast<int>(generated.inputs.size()),
              rates[rates.size() / 2]);
  return 0;
}
