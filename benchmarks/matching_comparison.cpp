// matching_comparison: the fast matcher's side of the side-by-side measurement
// against a script-language chatbot engine (scripts/bench-rivescript.sh).
//
//   matching_comparison --write <folder>   writes the 1,000 generated
//       triggers (words, optional words, alternatives, trailing wildcards;
//       trigger_model.h) for the other engine (<folder>/triggers.rive) and one
//       matching input per trigger (<folder>/inputs.txt)
//   matching_comparison --round <folder>   one timed round: loads the same
//       triggers as one topic, compiles it, answers every input once (not
//       timed), then answers the inputs over and over for about 0.5 s each
//       way:
//         match         `DialogModel::match` per input (fast matcher,
//                       standard rules, tokenizing included)
//         match_output  the same, then `getOutput` of the chosen rule (its
//                       answer "ok" as output commands)
//       Prints "matched <n>/<inputs>" (inputs whose output says "ok"),
//       "match_per_second <rate>" and "match_output_per_second <rate>".
//
// The script runs the rounds of both engines in turn, alternating which goes
// first, and takes the medians.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <cstdio>
#include <cstring>

#include "compiler/ruletree.h"
#include "elements/outputcommand.h"
#include "model/dialogmodel.h"
#include "parser/dialogparser.h"
#include "trigger_model.h"
#include "xu/log.h"

using namespace ZE::Dialog;

namespace {

const int kTriggers = 1000;
const qint64 kRoundNanoseconds = 500000000;

bool writeFile(const QString& path, const QString& text) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

// True when the commands say "ok" somewhere among their arguments.
bool saysOk(const QList<OutputCommand>& commands) {
  for (const OutputCommand& command : commands)
    if (command.getArguments().contains(QStringLiteral("ok")) || saysOk(command.getChildren()))
      return true;
  return false;
}

// Inputs per second of `answer` over about half a second.
template <class Answer>
double rate(const QStringList& inputs, Answer answer) {
  QElapsedTimer timer;
  timer.start();
  long answered = 0;
  while (timer.nsecsElapsed() < kRoundNanoseconds) {
    for (const QString& input : inputs)
      answer(input);
    answered += inputs.size();
  }
  return static_cast<double>(answered) * 1e9 / static_cast<double>(timer.nsecsElapsed());
}

int round(const QString& folder) {
  const triggerbench::Triggers generated = triggerbench::generateTriggers(kTriggers);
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

  QFile file(folder + "/inputs.txt");
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s/inputs.txt\n", qPrintable(folder));
    return 1;
  }
  QStringList inputs = QString::fromUtf8(file.readAll()).split('\n');
  inputs.removeAll(QString());

  const auto match = [&](const QString& input) { return model.match(input, "enu", 4, MatcherKind::Fast, 0.8f); };
  const auto answer = [&](const QString& input) {
    QList<OutputCommand> out;
    const MatchingResultPtr result = match(input);
    if (!result->isEmpty())
      model.getOutput(result, out);
    return out;
  };
  int matched = 0;
  for (const QString& input : inputs)
    if (saysOk(answer(input)))
      ++matched;
  const double matchRate = rate(inputs, match);
  const double outputRate = rate(inputs, answer);
  std::printf("matched %d/%d\nmatch_per_second %.0f\nmatch_output_per_second %.0f\n", matched,
              static_cast<int>(inputs.size()), matchRate, outputRate);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc != 3 || (std::strcmp(argv[1], "--write") != 0 && std::strcmp(argv[1], "--round") != 0)) {
    std::fprintf(stderr, "usage: matching_comparison --write|--round <folder>\n");
    return 2;
  }
  xu::log::setAllLevels(2);
  const QString folder = QString::fromLocal8Bit(argv[2]);
  if (std::strcmp(argv[1], "--round") == 0)
    return round(folder);
  const triggerbench::Triggers generated = triggerbench::generateTriggers(kTriggers);
  if (!writeFile(folder + "/triggers.rive", generated.rive) ||
      !writeFile(folder + "/inputs.txt", generated.inputs.join('\n') + "\n")) {
    std::fprintf(stderr, "cannot write into %s\n", argv[2]);
    return 1;
  }
  return 0;
}
