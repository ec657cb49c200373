// Speed and memory of the topic parser.
//
// - ParseTopic: a whole `DialogParser::parse` of a generated 20 MB topic (read,
//   normalise, scan, parse, records, includes), freeing the records included.
//   Counters: MB/s (decimal megabytes of topic file per second), the peak heap
//   of one parse in MB and as a multiple of the input, and what the returned
//   records hold per record.
// - ScanOnly: the same text through the generated scanner alone, no grammar
//   and no records: the floor the parser is measured against, in the same run.
// - FixedCostPerParse/N: one parse of a tiny file by a parser that already
//   searches N more folders (the driver keeps one parser for all its files).
// - NewParserPerParse: a new parser and one parse of the tiny file.
// - FilesInOwnFolders/N: N tiny files, each in a folder of its own, through one
//   new parser: time per file must not grow with N.
// - SmallTopics: 68 generated topics of about 4.6 KB each, the size of real
//   ones, through one parser.
// Medians of the repetitions are the figures to read; the machine is shared.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <memory>

// Qt's strings and lists take their memory from malloc: count all of it.
#define VX_HEAP_COUNT_MALLOC
#include "heap_counter.h"  // replaces the global allocation functions of this executable
#include "parser/dialogparser.h"
#include "parser/dialogparserprivate.h"
#include "parser/topicgrammar.h"
#include "topicgenerator.h"
#include "topicparser.h"
#include "topicscanner.h"
#include "xu/log.h"

namespace {

constexpr qint64 kLargeTopicBytes = 20'000'000;
const QByteArray kTinyTopic = "topic: ~tiny ()\nlanguage: enu\nu:(hi) hello\n";

void writeFile(const QString& path, const QByteArray& content) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) std::abort();
}

// Files shared by the benchmarks, written once per run.
struct Inputs {
  QTemporaryDir folder;
  QString largeTopic;
  qint64 largeBytes = 0;
  QString tinyTopic;
  QStringList smallTopics;
  qint64 smallBytes = 0;

  Inputs() {
    xu::log::setAllLevels(xu::log::LogLevel_Error);
    const QByteArray large = vxbench::generateTopic(kLargeTopicBytes);
    largeBytes = large.size();
    largeTopic = folder.filePath("generated_enu.top");
    writeFile(largeTopic, large);
    for (const char* name : vxbench::kGeneratedIncludes)
      writeFile(folder.filePath(QString::fromLatin1(name)), vxbench::includedTopic(name));
    tinyTopic = folder.filePath("tiny_enu.top");
    writeFile(tinyTopic, kTinyTopic);
    QDir(folder.path()).mkdir("small");
    for (const char* name : vxbench::kGeneratedIncludes)
      writeFile(folder.filePath(QStringLiteral("small/") + name), vxbench::includedTopic(name));
    for (int i = 1; i <= 68; ++i) {
      const QByteArray topic = vxbench::generateTopic(4600, static_cast<std::uint64_t>(i));
      smallTopics << folder.filePath(QStringLiteral("small/topic%1_enu.top").arg(i));
      writeFile(smallTopics.last(), topic);
      smallBytes += topic.size();
    }
  }
};

Inputs& inputs() {
  static Inputs shared;
  return shared;
}

struct Parsed {
  QList<ZE::Dialog::ParsedCommand> records;
  QList<ZE::Dialog::Error> errors;
  QStringList includes;
};

bool parseInto(ZE::Dialog::DialogParser& parser, const QString& path, Parsed& parsed) {
  return parser.parse(path, parsed.records, parsed.errors, parsed.includes) && parsed.errors.isEmpty();
}

void ParseTopic(benchmark::State& state) {
  const Inputs& in = inputs();
  ZE::Dialog::DialogParser parser;
  // Timed parses run without heap accounting, which would slow every
  // allocation down; one more parse, untimed, measures the memory.
  HeapCounter::setCounting(false);
  for (auto _ : state) {
    Parsed parsed;
    if (!parseInto(parser, in.largeTopic, parsed)) state.SkipWithError("parse failed");
  }
  HeapCounter::setCounting(true);
  const long long start = HeapCounter::startPeak();
  long long held = 0;
  int records = 0;
  {
    Parsed parsed;
    parseInto(parser, in.largeTopic, parsed);
    held = HeapCounter::live() - start;
    records = parsed.records.size();
  }
  const long long peak = HeapCounter::peakSince(start);
  const double megabytes = in.largeBytes / 1e6;
  state.counters["MB/s"] = benchmark::Counter(megabytes * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["peak_MB"] = peak / 1e6;
  state.counters["peak_x_input"] = static_cast<double>(peak) / in.largeBytes;
  state.counters["records"] = records;
  state.counters["held_B_per_record"] = records ? static_cast<double>(held) / records : 0;
}
BENCHMARK(ParseTopic)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void ScanOnly(benchmark::State& state) {
  const Inputs& in = inputs();
  QFile file(in.largeTopic);
  file.open(QIODevice::ReadOnly);
  QByteArray text = ZE::Dialog::DialogParserPrivate::normalise(QString::fromUtf8(file.readAll())).toUtf8();
  const int size = text.size();
  text.append(2, '\0');  // the scanner's end-of-buffer mark; it scans in place
  long long tokens = 0;
  for (auto _ : state) {
    ZE::Dialog::TopicGrammar grammar;  // holds the scanner's counters
    yyscan_t scanner = nullptr;
    topic_yylex_init_extra(&grammar, &scanner);
    topic_yy_scan_buffer(text.data(), size + 2, scanner);
    ZE::Dialog::TokenSpan value{0, 0};
    tokens = 0;
    while (topic_yylex(&value, scanner) != 0) ++tokens;
    topic_yylex_destroy(scanner);
  }
  state.counters["MB/s"] =
      benchmark::Counter(in.largeBytes / 1e6 * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(ScanOnly)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A parser that searches `folders` more folders than its defaults, built once
// per run (building one costs what the folders cost, which is not measured
// here). The tiny file's folder is the parser's oldest, so it is the last of
// the list: a parse that compared its folder with each listed one would pay
// for all of them.
ZE::Dialog::DialogParser& parserWithFolders(int folders) {
  static std::map<int, std::unique_ptr<ZE::Dialog::DialogParser>> parsers;
  static QTemporaryDir root;
  std::unique_ptr<ZE::Dialog::DialogParser>& parser = parsers[folders];
  if (!parser) {
    parser.reset(new ZE::Dialog::DialogParser);
    parser->addSearchDirectory(QFileInfo(inputs().tinyTopic).absolutePath());
    for (int i = 0; i < folders; ++i) {
      const QString folder = root.filePath(QStringLiteral("%1/%2").arg(folders).arg(i));
      QDir().mkpath(folder);
      parser->addSearchDirectory(folder);
    }
  }
  return *parser;
}

void FixedCostPerParse(benchmark::State& state) {
  const Inputs& in = inputs();
  ZE::Dialog::DialogParser& parser = parserWithFolders(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Parsed parsed;
    if (!parseInto(parser, in.tinyTopic, parsed)) state.SkipWithError("parse failed");
  }
}
BENCHMARK(FixedCostPerParse)->Arg(1)->Arg(100)->Arg(2000)->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)->ReportAggregatesOnly(true);

// A new parser for every file (as tests and tools often do): the parser's own
// set-up is part of the cost.
void NewParserPerParse(benchmark::State& state) {
  const Inputs& in = inputs();
  for (auto _ : state) {
    ZE::Dialog::DialogParser parser;
    Parsed parsed;
    if (!parseInto(parser, in.tinyTopic, parsed)) state.SkipWithError("parse failed");
  }
}
BENCHMARK(NewParserPerParse)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

void FilesInOwnFolders(benchmark::State& state) {
  QTemporaryDir root;
  QStringList files;
  for (int i = 0; i < state.range(0); ++i) {
    const QString folder = root.filePath(QString::number(i));
    QDir().mkpath(folder);
    files << folder + "/tiny_enu.top";
    writeFile(files.last(), kTinyTopic);
  }
  for (auto _ : state) {
    ZE::Dialog::DialogParser parser;
    for (const QString& path : files) {
      Parsed parsed;
      if (!parseInto(parser, path, parsed)) state.SkipWithError("parse failed");
    }
  }
  state.counters["us_per_file"] = benchmark::Counter(
      static_cast<double>(files.size()) * state.iterations() / 1e6,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(FilesInOwnFolders)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)
    ->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

void SmallTopics(benchmark::State& state) {
  const Inputs& in = inputs();
  ZE::Dialog::DialogParser parser;
  for (auto _ : state) {
    for (const QString& path : in.smallTopics) {
      Parsed parsed;
      if (!parseInto(parser, path, parsed)) state.SkipWithError("parse failed");
    }
  }
  state.counters["MB/s"] =
      benchmark::Counter(in.smallBytes / 1e6 * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["us_per_file"] = benchmark::Counter(
      static_cast<double>(in.smallTopics.size()) * state.iterations() / 1e6,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(SmallTopics)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
