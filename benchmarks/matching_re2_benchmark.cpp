// Matching heard sentences side by side with RE2::Set, in one process, on the
// same triggers and inputs (trigger_model.h: 1,000 or 10,000 triggers).
//
// Ours: `DialogModel::match` with the fast matcher over the compiled topic,
// from the heard text (tokenizing included). Theirs: RE2::Set of the same
// triggers as anchored patterns over words separated by single spaces, once
// with the text lower-cased, its white space made single and made UTF-8 at
// every call (what a caller holding a heard text would do), once on UTF-8
// strings made beforehand ("ready").
//
// Inputs: the 1,000 first inputs of the triggers (every one accepted), or
// 1,000 inputs that no trigger accepts (the triggers' altered inputs that
// match nothing). Before timing, both engines must accept exactly the same
// triggers on every input of both sets, else the case fails. RE2 answers them
// all before our model is built (see `SideBySide`).
//
// Timing: 7 rounds; in each round every side answers the inputs over and over
// for about 0.2 s of processor time of the running thread, the sides in turn,
// and the side that goes first changes from round to round. Counters: the
// median rate of each side (inputs per second) and `ratio` = ours / theirs
// with per-call preparation, `ratio_ready` = ours / theirs ready.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "compiler/rule.h"
#include "compiler/ruletree.h"
#include "model/dialogmodel.h"
#include "parser/dialogparser.h"
#include "trigger_model.h"
#include "xu/log.h"

#ifdef VX_HAVE_RE2
#include <re2/re2.h>
#include <re2/set.h>
#endif

using namespace ZE::Dialog;

namespace {

#ifdef VX_HAVE_RE2

const QString kLanguage = QStringLiteral("enu");
// The topic's first trigger is on line 3.
const int kFirstTriggerLine = 3;

double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct SideBySide {
  explicit SideBySide(int triggerCount) : model(DataManagerPtr(), ServicePtr(), ServicePtr()) {
    const triggerbench::Triggers triggers = triggerbench::generateTriggers(triggerCount);
    // RE2 first, answering every input once: the states of its automaton are
    // made as the inputs need them, and made among our model's allocations
    // and frees their place in memory (so RE2's speed) would follow what our
    // side allocates; made first, they lie as in a process of RE2 alone.
    re2::RE2::Options options;
    // The default memory budget is far too small for this many patterns.
    options.set_max_mem(int64_t{4} << 30);
    options.set_log_errors(false);
    set.reset(new re2::RE2::Set(options, re2::RE2::ANCHOR_BOTH));
    for (const std::string& pattern : triggers.patterns) set->Add(pattern, nullptr);
    if (!set->Compile()) {
      problem = "RE2 cannot compile the set";
      return;
    }
    std::vector<std::set<int>> theirs;
    for (const QStringList* list : {&triggers.inputs, &triggers.misses})
      for (const QString& input : *list) theirs.push_back(theirsAccepts(input));

    DialogParser parser;
    QList<ParsedCommand> records;
    QList<Error> errors;
    QStringList includes;
    if (!parser.parseContent(triggers.topic.toUtf8(), QStringLiteral("bench_enu.top"), records, errors, includes) ||
        !errors.isEmpty()) {
      problem = "the generated topic does not parse";
      return;
    }
    model.execute(records)->activateAll();
    model.compile();

    // Both must agree on every input; the misses kept are those nothing takes.
    size_t answer = 0;
    for (const QStringList* list : {&triggers.inputs, &triggers.misses})
      for (const QString& input : *list) {
        const std::set<int> ours = oursAccepts(input);
        if (ours != theirs[answer++]) {
          problem = "the engines accept different triggers for \"" + input.toStdString() + "\"";
          return;
        }
        if (list == &triggers.inputs && ours.empty()) {
          problem = "a trigger refuses its own input";
          return;
        }
        if (list == &triggers.misses && ours.empty()) misses << input;
      }
    hits = triggers.inputs.mid(0, 1000);
    misses = misses.mid(0, 1000);
    if (misses.size() < 1000) problem = "too few inputs that nothing takes";
  }

  std::set<int> oursAccepts(const QString& input) {
    std::set<int> accepted;
    for (Rule* rule : model.match(input, kLanguage, 4, MatcherKind::Fast, 0.8f)->getRules())
      accepted.insert(rule->getLine() - kFirstTriggerLine);
    return accepted;
  }
  std::set<int> theirsAccepts(const QString& input) const {
    std::vector<int> matched;
    set->Match(input.toUtf8().toStdString(), &matched);
    return std::set<int>(matched.begin(), matched.end());
  }

  DialogModel model;
  std::unique_ptr<re2::RE2::Set> set;
  QStringList hits;
  QStringList misses;
  std::string problem;
};

SideBySide& sideBySide(int triggerCount) {
  static std::map<int, std::unique_ptr<SideBySide>> made;
  std::unique_ptr<SideBySide>& slot = made[triggerCount];
  if (!slot) {
    xu::log::setAllLevels(xu::log::LogLevel_Error);
    slot.reset(new SideBySide(triggerCount));
  }
  return *slot;
}

// Inputs per second of `pass` (one answer per input, inputs in turn) over
// about 0.2 s of processor time.
template <class Pass>
double rate(int inputs, Pass pass) {
  long long answered = 0;
  const double start = threadSeconds();
  double elapsed = 0;
  do {
    pass();
    answered += inputs;
    elapsed = threadSeconds() - start;
  } while (elapsed < 0.2);
  return static_cast<double>(answered) / elapsed;
}

void BM_MatchAgainstRe2Set(benchmark::State& state) {
  const int triggerCount = static_cast<int>(state.range(0));
  const bool missing = state.range(1) != 0;
  state.SetLabel(missing ? "inputs that nothing takes" : "inputs that a trigger takes");
  SideBySide& side = sideBySide(triggerCount);
  if (!side.problem.empty()) {
    state.SkipWithError(side.problem.c_str());
    return;
  }
  const QStringList& inputs = missing ? side.misses : side.hits;
  std::vector<std::string> ready;
  for (const QString& input : inputs) ready.push_back(input.toLower().simplified().toUtf8().toStdString());

  const auto ours = [&]() {
    for (const QString& input : inputs) {
      MatchingResultPtr result = side.model.match(input, kLanguage, 4, MatcherKind::Fast, 0.8f);
      benchmark::DoNotOptimize(result);
    }
  };
  std::vector<int> matched;
  const auto theirs = [&]() {
    for (const QString& input : inputs) {
      const QByteArray text = input.toLower().simplified().toUtf8();
      side.set->Match(re2::StringPiece(text.constData(), static_cast<size_t>(text.size())), &matched);
      benchmark::DoNotOptimize(matched);
    }
  };
  const auto theirsReady = [&]() {
    for (const std::string& text : ready) {
      side.set->Match(text, &matched);
      benchmark::DoNotOptimize(matched);
    }
  };

  std::vector<double> oursRates, theirsRates, readyRates;
  for (auto _ : state) {
    for (int round = 0; round < 7; ++round) {
      const int n = inputs.size();
      if (round % 2 == 0) {
        oursRates.push_back(rate(n, ours));
        theirsRates.push_back(rate(n, theirs));
        readyRates.push_back(rate(n, theirsReady));
      } else {
        readyRates.push_back(rate(n, theirsReady));
        theirsRates.push_back(rate(n, theirs));
        oursRates.push_back(rate(n, ours));
      }
    }
  }
  state.counters["ours_per_s"] = median(oursRates);
  state.counters["re2_per_s"] = median(theirsRates);
  state.counters["re2_ready_per_s"] = median(readyRates);
  state.counters["ratio"] = median(oursRates) / median(theirsRates);
  state.counters["ratio_ready"] = median(oursRates) / median(readyRates);
}

#else

void BM_MatchAgainstRe2Set(benchmark::State& state) {
  state.SkipWithError("built without RE2 (install libre2-dev)");
  for (auto _ : state) {
  }
}

#endif

BENCHMARK(BM_MatchAgainstRe2Set)
    ->ArgNames({"triggers", "misses"})
    ->ArgsProduct({{1000, 10000}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
