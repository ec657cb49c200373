// matcher_records: dumps every matcher's answer to the generated inputs of the
// matcher benchmark, so two builds of the matchers can be compared answer by
// answer.
//
//   matcher_records RULES...   one line per (rules, matcher kind, input), over
//                              the model without captures, then with them
//   matcher_records --triggers=N  one line per (matcher kind, input) through
//                              the model facade, over the N triggers of the
//                              side-by-side comparisons (trigger_model.h), their
//                              inputs and their misses
//   matcher_records --heard=N  one line per (input, matcher kind) through the
//                              facade over the same N triggers, for heard
//                              sentences holding thousands of words that no
//                              trigger knows
//
// A line holds the whole ranking (priority, distance bits, rule id), then per
// rule its matched text and captured variables (sorted), then the result's
// choice, text, element count and context under a fixed random seed. `cmp`
// of two dumps is the comparison. The approximate matcher is left out above
// 1,000 rules (too slow to be useful here).
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "compiler/rule.h"
#include "compiler/ruletree.h"
#include "matcher_model.h"
#include "model/dialogmodel.h"
#include "trigger_model.h"
#include "xu/log.h"

namespace {

using namespace matcherbench;

QString describe(const MatchingResultPtr& result) {
  QStringList parts;
  const MatchingResult::Ranking ranking = result->getResults();
  for (auto p = ranking.constBegin(); p != ranking.constEnd(); ++p)
    for (auto d = p.value().constBegin(); d != p.value().constEnd(); ++d) {
      quint32 bits = 0;
      const float distance = d.key();
      std::memcpy(&bits, &distance, sizeof bits);
      for (Rule* rule : d.value()) {
        QStringList variables;
        const Variables captured = result->getRuleVariables(rule);
        for (auto v = captured.constBegin(); v != captured.constEnd(); ++v) variables << v.key() + "=" + v.value();
        variables.sort();
        parts << QStringLiteral("%1/%2/%3{%4}").arg(p.key()).arg(bits, 0, 16).arg(rule->getId()).arg(variables.join(","));
      }
    }
  for (const auto& each : result->getRuleTexts()) parts << QString::number(each.first->getId()) + ":" + each.second;
  // The draw among ties uses Qt's generator, which only qsrand seeds.
  QT_WARNING_PUSH
  QT_WARNING_DISABLE_DEPRECATED
  qsrand(7);
  QT_WARNING_POP
  parts << QStringLiteral("chosen %1 %2 %3 %4 %5")
               .arg(result->getRuleId())
               .arg(result->getText())
               .arg(result->getElementCount())
               .arg(result->hasWildcardVariables())
               .arg(result->getContext());
  return parts.join(QStringLiteral(" | "));
}

// The model of the N triggers, compiled through the facade.
void compileTriggers(DialogModel& model, const triggerbench::Triggers& triggers) {
  DialogParser parser;
  QList<ParsedCommand> records;
  QList<Error> errors;
  QStringList includes;
  parser.parseContent(triggers.topic.toUtf8(), QStringLiteral("bench_enu.top"), records, errors, includes);
  model.execute(records)->activateAll();
  model.compile();
}

void dumpTriggers(int count) {
  const triggerbench::Triggers triggers = triggerbench::generateTriggers(count);
  DialogModel model{DataManagerPtr(), ServicePtr(), ServicePtr()};
  compileTriggers(model, triggers);
  const QStringList inputs = triggers.inputs + triggers.misses;
  for (int kind : {Fast, FastApproximate, Approximate, Phonetic}) {
    if (kind == Approximate && count > 1000) continue;
    for (int i = 0; i < inputs.size(); ++i)
      std::printf("triggers %d %d %d %s\n", count, kind, i,
                  describe(model.match(inputs.at(i), QStringLiteral("enu"), 4, kind, 0.8f)).toUtf8().constData());
  }
}

// Heard sentences full of words no trigger knows, through the facade: every
// input with a new word in place of one of its words, then with a new word
// added at its end (a trailing wildcard takes it), then with new words put
// in and added, then the first ones heard again; far more new words than
// the model keeps at once, the matcher kinds taking turns on each sentence.
void dumpHeard(int count) {
  const triggerbench::Triggers triggers = triggerbench::generateTriggers(count);
  DialogModel model{DataManagerPtr(), ServicePtr(), ServicePtr()};
  compileTriggers(model, triggers);
  model.setPhoneticMatching(true);
  std::mt19937 random(20261215);
  int made = 0;
  // "qa", "qb", ...: no trigger word starts with a q.
  const auto newWord = [&made]() {
    QString word = QStringLiteral("q");
    for (int n = made++;; n = n / 26 - 1) {
      word += QChar('a' + n % 26);
      if (n < 26) break;
    }
    return word;
  };
  QStringList first;
  for (int pass = 0; pass < 4; ++pass)
    for (int i = 0; i < triggers.inputs.size(); ++i) {
      QStringList words = triggers.inputs.at(i).split(QLatin1Char(' '));
      if (pass == 0) {
        words[static_cast<int>(random() % static_cast<unsigned>(words.size()))] = newWord();
        first << words.join(QLatin1Char(' '));
      } else if (pass == 1) {
        words << newWord();
      } else if (pass == 2) {
        words.insert(static_cast<int>(random() % static_cast<unsigned>(words.size() + 1)), newWord());
        words << newWord();
      }
      const QString input = pass == 3 ? first.at(i) : words.join(QLatin1Char(' '));
      for (int kind : {Fast, FastApproximate, Approximate, Phonetic}) {
        if (kind == Approximate && count > 1000) continue;
        std::printf("heard %d %d %d %d %s\n", count, pass, i, kind,
                    describe(model.match(input, QStringLiteral("enu"), 4, kind, 0.8f)).toUtf8().constData());
      }
    }
}

}  // namespace

int main(int argc, char** argv) {
  xu::log::setAllLevels(xu::log::LogLevel_Error);
  for (int a = 1; a < argc; ++a) {
    if (std::strncmp(argv[a], "--triggers=", 11) == 0) {
      dumpTriggers(std::atoi(argv[a] + 11));
      continue;
    }
    if (std::strncmp(argv[a], "--heard=", 8) == 0) {
      dumpHeard(std::atoi(argv[a] + 8));
      continue;
    }
    const int ruleCount = std::atoi(argv[a]);
    for (bool captures : {false, true}) {
      const Model model(ruleCount, captures);
      for (int kind : {Fast, FastApproximate, Approximate, Phonetic, FastWithoutIndex}) {
        if (kind == Approximate && ruleCount > 1000) continue;
        for (size_t i = 0; i < model.inputs.size(); ++i)
          std::printf("%d %d %d %zu %s\n", ruleCount, captures, kind, i,
                      describe(model.match(kind, model.inputs[i])).toUtf8().constData());
      }
    }
  }
  return 0;
}
