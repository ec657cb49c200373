// Throughput of the topic parser on a large generated topic (tens of thousands
// of rules mixing the common constructs). Reported as bytes per second of topic
// text; the range argument is the number of rules, so doubling it shows
// whether the time stays linear.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "parser/dialogparser.h"
#include "parser/dialogparserprivate.h"
#include "parser/topicgrammar.h"
#include "xu/log.h"

namespace {

QByteArray generateTopic(int rules) {
  QByteArray text = "topic: ~benchmark ^noStay ()\nlanguage: enu\n"
                    "concept:(colors) [red green blue \"light blue\" dark_red]\n"
                    "def: greet($name, $title) hello $title $name\n";
  for (int i = 0; i < rules; ++i) {
    const QByteArray n = QByteArray::number(i);
    switch (i % 5) {
      case 0:
        text += "u:(hello {robot} [hi hey] " + n + ") hello there, friend $count=" + n + "\n";
        break;
      case 1:
        text += "u:(my name is _*) nice to meet you $1 ^goto(ask_" + n + ")\n"
                "  u1:([yes sure]) great\n  c1:($age>18) welcome, adult\n";
        break;
      case 2:
        text += "proposal: %ask_" + n + " how old are you? ^rand [\"really old\" young]\n";
        break;
      case 3:
        text += "u:(i like ~colors) me too ^greet(Anna, Dr) $answer=^queryKnowledge(me, likes, $food)\n";
        break;
      default:
        text += "u:(e:Sensor/Touched" + n + ") # a comment\n  you touched me ^start(animations/touch) "
                "^firstOptional[really truly]\n";
        break;
    }
  }
  return text;
}

void ParseTopicFile(benchmark::State& state) {
  xu::log::setAllLevels(xu::log::LogLevel_Error);
  QTemporaryDir folder;
  const QString path = folder.path() + "/benchmark_enu.top";
  const QByteArray topic = generateTopic(static_cast<int>(state.range(0)));
  {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(topic);
  }
  ZE::Dialog::DialogParser parser;
  for (auto _ : state) {
    QList<ZE::Dialog::ParsedCommand> records;
    QList<ZE::Dialog::Error> errors;
    QStringList includes;
    if (!parser.parse(path, records, errors, includes)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(records.size());
  }
  state.SetBytesProcessed(state.iterations() * topic.size());
  state.counters["topic_MB"] = topic.size() / 1e6;
}
BENCHMARK(ParseTopicFile)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

// The grammar alone, on text already read and normalised.
void RunGrammar(benchmark::State& state) {
  const QString text = ZE::Dialog::DialogParserPrivate::normalise(
      QString::fromUtf8(generateTopic(static_cast<int>(state.range(0)))));
  const int bytes = text.toUtf8().size();
  for (auto _ : state) {
    ZE::Dialog::TopicGrammar grammar;
    if (!grammar.runGrammar(text)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(grammar.currentRecords().size());
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(RunGrammar)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
