// The command-line tool end to end: the built program run on fixture folders,
// and the driver's topic discovery and parsing in process.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "../model/slm_reader.h"
#include "../model/special_files.h"
#include "contenttester.h"
#include "sanitizers.h"
#include "folderlisting.h"
#include "xu/log.h"

using namespace ZE::Dialog;

namespace {

struct ToolRun {
  int exitCode = -1;
  QString log;
};

ToolRun runProgram(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  EXPECT_TRUE(process.waitForFinished(60000));
  ToolRun run;
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.log = QString::fromUtf8(process.readAllStandardError());
  return run;
}

ToolRun runTool(const QStringList& arguments) { return runProgram(QStringLiteral(VX_TOOL), arguments); }

// Runs the tool without the right to read files whatever their permissions
// (which root has), so permissions are obeyed; kNoUnprivilegedRun when that
// cannot be arranged.
constexpr int kNoUnprivilegedRun = -2;
ToolRun runToolUnprivileged(const QStringList& arguments) {
  if (::geteuid() != 0) return runTool(arguments);
  const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
  const QStringList drop{"--bounding-set", "-dac_override,-dac_read_search"};
  if (setpriv.isEmpty() || runProgram(setpriv, drop + QStringList{"true"}).exitCode != 0)
    return ToolRun{kNoUnprivilegedRun, QString()};
  return runProgram(setpriv, drop + QStringList{QStringLiteral(VX_TOOL)} + arguments);
}

// Runs the tool under limits given as prlimit(1) options; as root, which is
// held to no limit on its threads, as a user no other process runs as (a
// limit on threads counts all of the user's). kNoUnprivilegedRun when that
// cannot be arranged.
[[maybe_unused]] ToolRun runToolLimited(const QStringList& limits, const QStringList& arguments) {
  const QString prlimit = QStandardPaths::findExecutable(QStringLiteral("prlimit"));
  const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
  if (prlimit.isEmpty() || (::geteuid() == 0 && setpriv.isEmpty())) return ToolRun{kNoUnprivilegedRun, QString()};
  QStringList command = limits;
  if (::geteuid() == 0) command << setpriv << "--reuid=64501" << "--regid=64501" << "--clear-groups";
  return runProgram(prlimit, command + QStringList{QStringLiteral(VX_TOOL)} + arguments);
}

QString fixture(const QString& name) { return QDir(QStringLiteral("fixtures")).absoluteFilePath(name); }

using Block = test::SentenceBlock;
using test::readSentenceBlocks;

QString rule(const char* kind, const char* topic, int line) {
  return QStringLiteral("%1 model:standard app: topic:%2 lang:frf line:%3")
      .arg(QString::fromUtf8(kind), QString::fromUtf8(topic))
      .arg(line);
}

QStringList fileNames(const QString& dir) {
  QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  return names;
}

// Writes the topic `name` of one French rule, "u:(<input>) oui", into
// `folder` as "<name>_frf.top".
void writeFrenchTopic(const QString& folder, const QByteArray& name, const QByteArray& input) {
  QFile file(folder + '/' + QString::fromUtf8(name) + "_frf.top");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("topic: ~" + name + " ()\nlanguage: frf\nu:(" + input + ") oui\n");
}

class ToolTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(out.isValid());
    ASSERT_TRUE(QDir(out.path()).mkpath(QStringLiteral("frf")));
  }
  QString outRoot() const { return out.path() + QLatin1Char('/'); }
  QString slm(const QString& name) const { return out.path() + QStringLiteral("/frf/") + name; }
  QTemporaryDir out;
};

TEST_F(ToolTest, WritesOneSentenceFilePerTopicAndSkipsWhatItCannotLoad) {
  const ToolRun run = runTool({"frf", outRoot(), fixture("run")});
  // A broken, an undefined-concept and a hostile topic were skipped.
  EXPECT_EQ(run.exitCode, 1) << run.log.toStdString();

  // Only "*frf.top" files, case-sensitive; hidden files, folders and the
  // hostile name give nothing.
  EXPECT_EQ(fileNames(out.path() + "/frf"),
            (QStringList{"greetings_frf.slm", "hellofrf_frf.slm", "lexicon_animaux_frf.slm",
                         "lexicon_couleurs_frf.slm"}));
  EXPECT_EQ(fileNames(out.path()), QStringList());
  EXPECT_FALSE(QFile::exists(out.path() + "/hostile_frf.slm"));

  // Blocks in the order of rule types 2, 3, 4, 6; the sentences of each as a
  // set (their order is random). The rule with an unset variable and the
  // proposal give no line.
  const std::vector<Block> expected{
      {rule("u", "greetings", 4), {"bonjour"}},
      {rule("u", "greetings", 5), {"salut", "salut robot", "coucou", "coucou robot"}},
      {rule("u", "greetings", 6), {"j ' aime le rouge", "j ' aime le bleu"}},
      {rule("u", "greetings", 7), {"j ' ai un chat", "j ' ai un chien", "j ' ai un oiseau"}},
      {rule("u", "greetings", 9), {"comment vas - tu"}},
      {rule("u^private", "greetings", 8), {"quoi de neuf"}},
      {rule("u1", "greetings", 10), {"bien", "mal"}},
      {rule("concept moment", "greetings", 3), {"matin", "soir"}},
  };
  EXPECT_EQ(readSentenceBlocks(slm("greetings_frf.slm")), expected);
  EXPECT_EQ(readSentenceBlocks(slm("lexicon_animaux_frf.slm")),
            (std::vector<Block>{{rule("concept animal", "lexicon_animaux", 3), {"chat", "chien"}},
                                {rule("concept bete", "lexicon_animaux", 4), {"chat", "chien", "oiseau"}}}));

  // Lexicons are loaded first (the greetings use both); the total is the sum.
  const int firstTopic = run.log.indexOf("from topic greetings");
  EXPECT_LT(run.log.indexOf("from topic lexicon_couleurs"), firstTopic);
  EXPECT_LT(run.log.indexOf("from topic lexicon_animaux"), firstTopic);
  EXPECT_TRUE(run.log.contains("] Dialog.ContentTester: 24 sentences generated")) << run.log.toStdString();

  // Each skipped topic is named with its reason, at level 2.
  EXPECT_TRUE(run.log.contains(QRegExp("\\[E\\] Dialog.ContentTester: Skipping \\S+/broken_frf.top: unexpected")));
  EXPECT_TRUE(run.log.contains(QRegExp("\\[E\\] [^\\n]*undefined_frf.top: [^\\n]*licorne")));
  EXPECT_TRUE(run.log.contains(QRegExp("\\[E\\] [^\\n]*\"../hostile\" of \\S+/hostile_frf.top")));
}

TEST_F(ToolTest, PerRuleLimitOnlyForJpjExactly) {
  ASSERT_TRUE(QDir(out.path()).mkpath("jpj"));
  ASSERT_TRUE(QDir(out.path()).mkpath("JPJ"));
  ToolRun run = runTool({"jpj", outRoot(), fixture("limit")});
  EXPECT_EQ(run.exitCode, 0) << run.log.toStdString();
  std::vector<Block> blocks = readSentenceBlocks(out.path() + "/jpj/big_jpj.slm");
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].second.size(), 2000);

  run = runTool({"JPJ", outRoot(), fixture("limit")});
  EXPECT_EQ(run.exitCode, 0) << run.log.toStdString();
  blocks = readSentenceBlocks(out.path() + "/JPJ/bigupper_JPJ.slm");
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].second.size(), 4096);
  EXPECT_TRUE(run.log.contains("4096 sentences generated"));
}

TEST_F(ToolTest, OutputRootIsAPrefixAndFoldersAreNotCreated) {
  // "<root>frf/": without a trailing slash the language joins the root's name.
  const QString root = out.path() + "/run";
  ASSERT_TRUE(QDir(out.path()).mkpath("runfrf"));
  ToolRun run = runTool({"frf", root, fixture("run/nested")});
  EXPECT_EQ(run.exitCode, 0) << run.log.toStdString();
  EXPECT_TRUE(QFile::exists(out.path() + "/runfrf/lexicon_animaux_frf.slm"));

  // A missing output folder: reported, not claimed as saved, not counted.
  run = runTool({"frf", out.path() + "/missing/", fixture("run/nested")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.log.contains(QRegExp("\\[E\\] [^\\n]*Cannot open \\S+/missing/frf/lexicon_animaux_frf.slm")))
      << run.log.toStdString();
  EXPECT_FALSE(run.log.contains("saved to"));
  EXPECT_TRUE(run.log.contains("Dialog.ContentTester: 0 sentences generated"));
  EXPECT_FALSE(QDir(out.path() + "/missing").exists());
}

// A topic of 8^depth sentences of about 30 bytes each.
QByteArray bigTopic(const char* name, int depth) {
  QByteArray topic = "topic: ~" + QByteArray(name) + " ()\nlanguage: frf\nu:(";
  for (int i = 0; i < depth; ++i) {
    topic += "[";
    for (char c = 'a'; c < 'i'; ++c) topic += " " + QByteArray(1, c) + QByteArray::number(i);
    topic += " ] ";
  }
  return topic + ") oui\n";
}

TEST_F(ToolTest, AFailedOrInterruptedWriteKeepsThePreviousFile) {
  QTemporaryDir in;
  ASSERT_TRUE(in.isValid());
  const auto write = [](const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  };
  write(in.path() + "/big_frf.top", bigTopic("big", 5));  // about 1.5 MB of sentences
  write(slm("big_frf.slm"), "previous\n");
  const auto previousKept = [&] {
    QFile file(slm("big_frf.slm"));
    return file.open(QIODevice::ReadOnly) && file.readAll() == "previous\n";
  };

  // Past a file-size limit: a reported error, not a death by signal.
  const ToolRun limited = runProgram(QStringLiteral("/bin/sh"), {"-c", "ulimit -f 512 && exec \"$0\" \"$@\"",
                                                                QStringLiteral(VX_TOOL), "frf", outRoot(), in.path()});
  EXPECT_EQ(limited.exitCode, 1) << limited.log.toStdString();
  EXPECT_TRUE(limited.log.contains(QRegExp("\\[E\\] [^\\n]*Cannot write \\S+/big_frf.slm: "))) << limited.log.toStdString();
  EXPECT_TRUE(previousKept());
  EXPECT_EQ(fileNames(out.path() + "/frf"), QStringList{"big_frf.slm"});  // no temporary file left

  // Stopped while writing (an interrupt, a kill, a closed terminal): the
  // target is the previous file, never a cut one, and the temporary file is
  // removed; the run ends with the signal.
  write(in.path() + "/big_frf.top", bigTopic("big", 7));  // far more than is written before the stop
  for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
    QProcess process;
    process.start(QStringLiteral(VX_TOOL), {"frf", outRoot(), in.path()});
    ASSERT_TRUE(process.waitForStarted());
    const QString part = QStringLiteral("big_frf.slm.%1.part").arg(process.processId());
    const auto writing = [&] { return QFileInfo(out.path() + "/frf/" + part).size() > (1 << 20); };
    while (!writing() && !process.waitForFinished(1)) {
    }
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), signalNumber), 0)
        << "the run ended before it was stopped";
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::CrashExit) << signalNumber;
    EXPECT_EQ(process.exitCode(), signalNumber);
    EXPECT_TRUE(previousKept()) << signalNumber;
    EXPECT_EQ(fileNames(out.path() + "/frf"), QStringList{"big_frf.slm"}) << signalNumber;
  }
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Gives the stop signals the action `action` in this process while it lives,
// and so to the runs started meanwhile (an ignored signal is inherited).
class StopSignalActions {
public:
  explicit StopSignalActions(void (*action)(int)) {
    for (size_t i = 0; i < std::size(kStopSignals); ++i) kept[i] = std::signal(kStopSignals[i], action);
  }
  ~StopSignalActions() {
    for (size_t i = 0; i < std::size(kStopSignals); ++i) std::signal(kStopSignals[i], kept[i]);
  }
  StopSignalActions(const StopSignalActions&) = delete;
  StopSignalActions& operator=(const StopSignalActions&) = delete;

private:
  void (*kept[std::size(kStopSignals)])(int);
};

// Stops a run over many small topics at random moments (0-20 ms in, from a
// fixed seed): the run ends with the signal, leaves no temporary file, and
// every sentence file is whole (the earlier one, or the new one complete).
// A stop signal the tool was started with ignored changes nothing.
TEST_F(ToolTest, AStopAtAnyMomentLeavesNoTemporaryFile) {
  QTemporaryDir in;
  ASSERT_TRUE(in.isValid());
  for (int i = 0; i < 120; ++i) {
    QFile file(in.path() + QStringLiteral("/t%1_frf.top").arg(i));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("topic: ~t" + QByteArray::number(i) +
               " ()\nlanguage: frf\n"
               "u:([bonjour salut coucou] [robot ami] {toi}) bonjour\n"
               "u:(je [veux voudrais] [un une] [pomme poire orange]) oui\n");
  }
  const ToolRun complete = runTool({"frf", outRoot(), in.path()});
  ASSERT_EQ(complete.exitCode, 0) << complete.log.toStdString();
  const auto sizes = [&] {
    QStringList list;
    for (const QFileInfo& file : QDir(out.path() + "/frf").entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
      list << file.fileName() + " " + QString::number(file.size());
    return list;
  };
  const QStringList whole = sizes();
  ASSERT_EQ(whole.size(), 120);

  std::mt19937 random(69);
  std::uniform_int_distribution<int> delayMilliseconds(0, 20);
  const auto stopAfterAWhile = [&](const QString& program, const QStringList& arguments, int signalNumber) {
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForStarted());
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMilliseconds(random)));
    ::kill(static_cast<pid_t>(process.processId()), signalNumber);
    EXPECT_TRUE(process.waitForFinished(60000));
    return process.exitStatus() == QProcess::CrashExit ? -process.exitCode() : process.exitCode();
  };
  constexpr int kStops = 60;
  int stopped = 0;
  // Whatever this test was started with (a background job ignores SIGINT).
  const StopSignalActions defaults(SIG_DFL);
  for (int stop = 0; stop < kStops; ++stop) {
    const int signalNumber = kStopSignals[stop % 3];
    const int status = stopAfterAWhile(QStringLiteral(VX_TOOL), {"frf", outRoot(), in.path()}, signalNumber);
    // The run may have ended before the signal came.
    ASSERT_TRUE(status == -signalNumber || status == 0) << "stop " << stop << ": " << status;
    stopped += status == -signalNumber;
    ASSERT_EQ(sizes(), whole) << "stop " << stop << " by " << signalNumber;
  }
  EXPECT_GT(stopped, kStops / 2);

  // Started with them ignored (as under nohup, for the hang-up), it lets
  // them pass unnoticed.
  const StopSignalActions ignored(SIG_IGN);
  for (const int signalNumber : kStopSignals) {
    EXPECT_EQ(stopAfterAWhile(QStringLiteral(VX_TOOL), {"frf", outRoot(), in.path()}, signalNumber), 0);
    EXPECT_EQ(sizes(), whole);
  }
}

// A pipeline whose reader of the log leaves early (`| grep -m1`, `| head`)
// while a big topic is written: the next line logged raises SIGPIPE, which
// stops the run as the other stops do: with that signal, no temporary file
// left and every sentence file whole (the earlier one, or the new one
// complete).
TEST_F(ToolTest, AReaderOfTheLogThatLeavesStopsTheRunWithNoTemporaryFile) {
  QTemporaryDir in;
  ASSERT_TRUE(in.isValid());
  constexpr int kDepth = 6;  // 8^6 sentences, some 8 MB
  {
    QFile file(in.path() + "/huge_frf.top");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bigTopic("huge", kDepth));
  }
  // Later topics keep the loading thread logging while "huge" is written.
  for (int i = 0; i < 40; ++i) writeFrenchTopic(in.path(), "t" + QByteArray::number(i), "bonjour");
  {
    QFile earlier(slm("huge_frf.slm"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("previous\n");
  }
  // The tool's own status is the pipeline's first; bash gives a death by a
  // signal as 128 and its number.
  const ToolRun run = runProgram(
      QStringLiteral("/bin/bash"),
      {"-c", "\"$0\" \"$@\" 2>&1 >/dev/null | grep -m1 -q 'Generating sentences from topic huge'; exit ${PIPESTATUS[0]}",
       QStringLiteral(VX_TOOL), "frf", outRoot(), in.path()});
  EXPECT_EQ(run.exitCode, 128 + SIGPIPE);
  const QStringList written = fileNames(out.path() + "/frf");
  EXPECT_TRUE(QDir(out.path() + "/frf").entryList({"*.part"}, QDir::Files | QDir::Hidden).isEmpty()) << written.join(' ').toStdString();
  ASSERT_TRUE(written.contains("huge_frf.slm"));
  QFile huge(slm("huge_frf.slm"));
  ASSERT_TRUE(huge.open(QIODevice::ReadOnly));
  const QByteArray content = huge.readAll();
  if (content != "previous\n") {
    EXPECT_EQ(content.count('\n'), 1 << (3 * kDepth));
  }
  for (int i = 0; i < 40; ++i) {
    const QString name = QStringLiteral("t%1_frf.slm").arg(i);
    if (written.contains(name)) {
      EXPECT_EQ(readSentenceBlocks(slm(name)),
                (std::vector<Block>{{rule("u", ("t" + std::to_string(i)).c_str(), 3), {"bonjour"}}}));
    }
  }
}

TEST_F(ToolTest, TwoFilesOfOneTopicDoNotOverwriteEachOther) {
  // Two files declare the topic "twin": the second would silently replace the
  // first one's sentence file. The first stays, the second is reported.
  QTemporaryDir in;
  ASSERT_TRUE(in.isValid());
  ASSERT_TRUE(QDir(in.path()).mkpath("a"));
  ASSERT_TRUE(QDir(in.path()).mkpath("b"));
  const auto write = [&](const QString& name, const QByteArray& text) {
    QFile file(in.path() + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  };
  write("a/a_frf.top", "topic: ~twin ()\nlanguage: frf\nu:(premier) un\n");
  write("b/b_frf.top", "topic: ~twin ()\nlanguage: frf\nu:(second) deux\n");
  ToolRun run = runTool({"frf", outRoot(), in.path() + "/a", in.path() + "/b"});
  EXPECT_EQ(run.exitCode, 1) << run.log.toStdString();
  EXPECT_EQ(readSentenceBlocks(slm("twin_frf.slm")),
            (std::vector<Block>{{rule("u", "twin", 3), {"premier"}}}));
  EXPECT_TRUE(run.log.contains(
      QRegExp("\\[E\\] [^\\n]*twin_frf.slm[^\\n]*b_frf.top[^\\n]*a_frf.top was written there already")))
      << run.log.toStdString();

  // When the first file could not be written, the refusal says so.
  run = runTool({"frf", out.path() + "/missing/", in.path() + "/a", in.path() + "/b"});
  EXPECT_EQ(run.exitCode, 1) << run.log.toStdString();
  EXPECT_TRUE(run.log.contains(QRegExp("\\[E\\] [^\\n]*twin_frf.slm[^\\n]*b_frf.top[^\\n]*a_frf.top was to be "
                                       "written there \\(and could not be\\)")))
      << run.log.toStdString();
  EXPECT_FALSE(run.log.contains("written there already")) << run.log.toStdString();
}

TEST_F(ToolTest, AFileNameCannotForgeALogLine) {
  QTemporaryDir in;
  ASSERT_TRUE(in.isValid());
  QFile file(in.path() + QStringLiteral("/x\n[E] Fake.Category: forged line_frf.top"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("topic: ~forged ()\nlanguage: frf\nu:(broken\n");
  file.close();
  const ToolRun run = runTool({"frf", outRoot(), in.path()});
  EXPECT_EQ(run.exitCode, 1) << run.log.toStdString();
  EXPECT_FALSE(run.log.contains("\n[E] Fake.Category")) << run.log.toStdString();
  EXPECT_TRUE(run.log.contains(QRegExp("\\[E\\] Dialog.ContentTester: Skipping \\S+/x\\\\n\\[E\\] Fake.Category: forged "
                                       "line_frf.top: ")))
      << run.log.toStdString();
}

TEST_F(ToolTest, BytesThatAreNotUtf8AreReportedWithTheirLine) {
  // A topic saved in Latin-1: its words change when read, so the author is
  // told where; the topic is still loaded.
  QTemporaryDir in;
  ASSERT_TRUE(in.isValid());
  QFile file(in.path() + "/latin_frf.top");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("topic: ~latin ()\nlanguage: frf\nu:(bonjour) oui\nu:(caf\xe9 cr\xe8me) non\n");
  file.close();
  // UTF-8 with a byte-order mark is fine.
  QFile marked(in.path() + "/marked_frf.top");
  ASSERT_TRUE(marked.open(QIODevice::WriteOnly));
  marked.write("\xEF\xBB\xBFtopic: ~marked ()\nlanguage: frf\nu:(caf\xC3\xA9) oui\n");
  marked.close();
  const ToolRun run = runTool({"frf", outRoot(), in.path()});
  EXPECT_EQ(run.exitCode, 0) << run.log.toStdString();
  EXPECT_TRUE(run.log.contains(QRegExp("\\[W\\] [^\\n]*latin_frf.top: line 4 is not valid UTF-8")))
      << run.log.toStdString();
  EXPECT_TRUE(QFile::exists(slm("latin_frf.slm")));
  EXPECT_FALSE(run.log.contains("marked_frf.top: line")) << run.log.toStdString();
}

// A sentence file's place that holds no plain file: a link stays a link and
// its file gets the lines, a FIFO's reader and a device get them, a socket
// is refused and fails the run; no temporary file is left anywhere.
TEST_F(ToolTest, ASentenceFileThatIsNoPlainFileIsWrittenThroughOrRefused) {
  QTemporaryDir in;
  QTemporaryDir elsewhere;
  ASSERT_TRUE(in.isValid() && elsewhere.isValid());
  QFile topic(in.path() + "/tiny_frf.top");
  ASSERT_TRUE(topic.open(QIODevice::WriteOnly));
  topic.write("topic: ~tiny ()\nlanguage: frf\nu:(bonjour) oui\n");
  topic.close();
  const QByteArray line = "(" + rule("u", "tiny", 3).toUtf8() + ") bonjour\n";
  const QString target = slm("tiny_frf.slm");
  const QByteArray targetBytes = QFile::encodeName(target);
  const QString linked = elsewhere.path() + "/real.slm";
  struct Case {
    const char* name;
    std::function<bool()> make;  // false when this system cannot make it
    mode_t kind;                 // of the target afterwards
    const char* refusal;         // logged for a refused target; null when written
  };
  int reader = -1;
  const Case cases[] = {
      {"a link to a file in another folder",
       [&] { return QFile(linked).open(QIODevice::WriteOnly) && QFile::link(linked, target); }, S_IFLNK, nullptr},
      {"a link to no file yet", [&] { return QFile::link(linked, target); }, S_IFLNK, nullptr},
      {"a FIFO with a reader",
       [&] { return (reader = test::makeFifoWithReader(targetBytes)) >= 0; },
       S_IFIFO, nullptr},
      {"a device", [&] { return ::mknod(targetBytes.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0; }, S_IFCHR,
       nullptr},
      {"a socket", [&] { return test::makeSocket(targetBytes); },
       S_IFSOCK, "Is a socket, which cannot be written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!test::madeOrSkipped(c.name, c.make(), targetBytes)) continue;
    const ToolRun run = runTool({"frf", outRoot(), in.path()});
    EXPECT_EQ(run.exitCode, c.refusal ? 1 : 0) << run.log.toStdString();
    if (c.refusal) {
      EXPECT_TRUE(run.log.contains(QRegExp("\\[E\\] [^\\n]*Cannot open \\S+/tiny_frf.slm for writing: " +
                                           QRegExp::escape(QString::fromUtf8(c.refusal)))))
          << run.log.toStdString();
    }
    struct stat status {};
    ASSERT_EQ(::lstat(targetBytes.constData(), &status), 0);
    EXPECT_EQ(status.st_mode & S_IFMT, c.kind);
    if (c.kind == S_IFLNK) {
      QFile file(linked);
      EXPECT_TRUE(file.open(QIODevice::ReadOnly));
      EXPECT_EQ(file.readAll(), line);
      EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                QStringList{"real.slm"});
    }
    if (reader >= 0) {
      QByteArray received(256, '\0');
      const ssize_t got = ::read(reader, received.data(), static_cast<size_t>(received.size()));
      EXPECT_EQ(received.left(got > 0 ? static_cast<int>(got) : 0), line);
      ::close(reader);
      reader = -1;
    }
    EXPECT_EQ(QDir(out.path() + "/frf").entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{"tiny_frf.slm"});
    ::unlink(targetBytes.constData());
    QFile::remove(linked);
  }
}

// A FIFO whose reader takes 100 bytes and leaves while the tool writes more
// sentences into it than a pipe holds: that file fails with the reason, the
// tool goes on to write every other, leaves no temporary file and exits 1.
TEST_F(ToolTest, AReaderThatLeavesMidWriteFailsThatFileAlone) {
  QTemporaryDir in;
  ASSERT_TRUE(in.isValid());
  // 10,000 sentences, some 600 KB, where a pipe holds 64 KB.
  QByteArray choices;
  for (const char group : {'a', 'b', 'c', 'd'}) {
    choices += '[';
    for (int word = 0; word < 10; ++word) choices += group + QByteArray::number(word) + ' ';
    choices += "] ";
  }
  writeFrenchTopic(in.path(), "alpha", "bonjour");
  writeFrenchTopic(in.path(), "big", choices);
  writeFrenchTopic(in.path(), "zeta", "salut");
  const QByteArray fifo = QFile::encodeName(slm("big_frf.slm"));
  const int reader = test::makeFifoWithReader(fifo);
  ASSERT_GE(reader, 0) << std::strerror(errno);
  size_t taken = 0;
  std::thread leaver([&] { taken = test::readThenLeave(reader, 100); });
  const ToolRun run = runTool({"frf", outRoot(), in.path()});
  // A tool that never opened the FIFO would leave the reader waiting.
  const int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (writer >= 0) ::close(writer);
  leaver.join();
  EXPECT_EQ(run.exitCode, 1) << run.log.toStdString();
  EXPECT_EQ(taken, 100u);
  EXPECT_TRUE(run.log.contains(QRegExp("\\[E\\] [^\\n]*Cannot write \\S+/big_frf.slm: Broken pipe"))) << run.log.toStdString();
  EXPECT_EQ(readSentenceBlocks(slm("alpha_frf.slm")), (std::vector<Block>{{rule("u", "alpha", 3), {"bonjour"}}}));
  EXPECT_EQ(readSentenceBlocks(slm("zeta_frf.slm")), (std::vector<Block>{{rule("u", "zeta", 3), {"salut"}}}));
  struct stat status {};
  ASSERT_EQ(::lstat(fifo.constData(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
  EXPECT_EQ(QDir(out.path() + "/frf").entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            (QStringList{"alpha_frf.slm", "big_frf.slm", "zeta_frf.slm"}));
}

// Sentence files that are FIFOs, each read by a shell loop whose reader
// comes back after every line (`while :; do read -r l < fifo; done`: open,
// one line, close, open again), among plain ones: no SIGPIPE stops the run.
// Each FIFO is written or fails alone (its reason logged), every plain file
// is written, and no temporary file is left.
TEST_F(ToolTest, FifosWhoseReaderComesBackFailAloneOrAreWritten) {
  QTemporaryDir in;
  ASSERT_TRUE(in.isValid());
  // 4,096 sentences of some 65 bytes: four times what a pipe holds.
  QByteArray many;
  for (int group = 0; group < 4; ++group) {
    many += '[';
    for (char word = 'a'; word < 'i'; ++word) many += ' ' + QByteArray(1, word) + QByteArray::number(group);
    many += " ] ";
  }
  std::vector<QByteArray> fifos;
  for (int i = 0; i < 40; ++i) {
    const QByteArray name = "t" + QByteArray::number(i);
    writeFrenchTopic(in.path(), name, i % 5 == 0 ? many : QByteArray("bonjour"));
    if (i % 5 == 0) fifos.push_back(QFile::encodeName(slm("t" + QString::number(i) + "_frf.slm")));
  }
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const auto entries = [&] {
      return QDir(out.path() + "/frf").entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    for (const QString& name : entries()) QFile::remove(slm(name));
    std::vector<std::unique_ptr<QProcess>> readers;
    for (const QByteArray& fifo : fifos) {
      ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0) << std::strerror(errno);
      readers.push_back(std::make_unique<QProcess>());
      readers.back()->start("/bin/bash", {"-c", "while :; do read -r l < \"$0\"; done", QFile::decodeName(fifo)});
      ASSERT_TRUE(readers.back()->waitForStarted());
    }
    const ToolRun run = runTool({"frf", outRoot(), in.path()});
    for (const auto& reader : readers) {
      reader->kill();
      reader->waitForFinished();
    }
    int failed = 0;
    for (int i = 0; i < 40; ++i) {
      const QString name = QStringLiteral("t%1_frf.slm").arg(i);
      if (i % 5 == 0) {
        struct stat status {};
        ASSERT_EQ(::lstat(QFile::encodeName(slm(name)).constData(), &status), 0);
        EXPECT_TRUE(S_ISFIFO(status.st_mode));
        failed += run.log.contains(QRegExp("\\[E\\] [^\\n]*Cannot (write|open) \\S+/" + name + "[^\\n]*: "
                                           "(Broken pipe|No process reads the FIFO)"));
      } else {
        EXPECT_EQ(readSentenceBlocks(slm(name)),
                  (std::vector<Block>{{rule("u", ("t" + std::to_string(i)).c_str(), 3), {"bonjour"}}}))
            << name.toStdString();
      }
    }
    // Ended on its own (no signal), failing exactly when a FIFO did.
    EXPECT_EQ(run.exitCode, failed > 0 ? 1 : 0) << run.log.toStdString();
    EXPECT_EQ(run.log.count("[E] "), failed) << run.log.toStdString();
    EXPECT_EQ(entries().size(), 40) << entries().join(' ').toStdString();
  }
}

// Started with standard input, output or error closed (`2>&-`, a parent
// that closed its descriptors), the tool writes the same sentence files as
// with them open, with no log line in any of them, and exits 0: the log
// goes nowhere rather than into the first file the run opens.
TEST_F(ToolTest, AToolStartedWithStandardDescriptorsClosedWritesTheSameFiles) {
  QTemporaryDir in;
  ASSERT_TRUE(in.isValid());
  for (int i = 0; i < 200; ++i)
    writeFrenchTopic(in.path(), "t" + QByteArray::number(i), "[a b c d e f g h] [i j k l m n o p]");
  const auto contents = [&] {
    std::map<QString, QList<QByteArray>> lines;
    for (const QString& name : fileNames(out.path() + "/frf")) {
      QFile file(slm(name));
      EXPECT_TRUE(file.open(QIODevice::ReadOnly));
      lines[name] = file.readAll().split('\n');
      std::sort(lines[name].begin(), lines[name].end());
    }
    return lines;
  };
  const ToolRun open = runTool({"frf", outRoot(), in.path()});
  ASSERT_EQ(open.exitCode, 0) << open.log.toStdString();
  const auto expected = contents();
  ASSERT_EQ(expected.size(), 200u);
  for (const char* closing : {"2>&-", "1>&-", "0<&-", "0<&- 1>&- 2>&-"}) {
    SCOPED_TRACE(closing);
    for (const QString& name : fileNames(out.path() + "/frf")) QFile::remove(slm(name));
    const ToolRun run = runProgram("/bin/bash", {"-c", QStringLiteral("\"$0\" \"$@\" %1").arg(closing),
                                                 QStringLiteral(VX_TOOL), "frf", outRoot(), in.path()});
    EXPECT_EQ(run.exitCode, 0);
    // What the log would have said is dropped, not shown elsewhere.
    if (QByteArray(closing).contains("2>&-")) {
      EXPECT_EQ(run.log, QString());
    }
    const auto written = contents();
    EXPECT_EQ(written.size(), expected.size());
    for (const auto& file : written) {
      EXPECT_FALSE(file.second.join('\n').contains("Dialog.")) << file.first.toStdString();
      const auto same = expected.find(file.first);
      EXPECT_TRUE(same != expected.end() && same->second == file.second) << file.first.toStdString();
    }
  }
}

// Where "/dev/null" is no null device (a FIFO or a plain file bound over it,
// as in a container), a tool started with standard error closed does not
// take it in its place: it exits 1 at once, writes nothing there (a FIFO
// would fill and hold the run for good, a file would lose its contents) and
// no sentence file.
TEST_F(ToolTest, ADevNullThatIsNoNullDeviceIsNeverTakenForStandardError) {
  if (::geteuid() != 0 || runProgram("/usr/bin/unshare", {"-m", "/bin/true"}).exitCode != 0)
    GTEST_SKIP() << "needs a mount namespace of its own, to bind a file over /dev/null";
  QTemporaryDir in;
  ASSERT_TRUE(in.isValid());
  for (int i = 0; i < 3; ++i) writeFrenchTopic(in.path(), "t" + QByteArray::number(i), "bonjour");
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const QByteArray fifo = QFile::encodeName(scratch.path() + "/fifo");
  const QByteArray plain = QFile::encodeName(scratch.path() + "/plain");
  ASSERT_EQ(::mkfifo(fifo.constData(), 0666), 0) << std::strerror(errno);
  {
    QFile file(QFile::decodeName(plain));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("kept\n");
  }
  // Held open here, the FIFO keeps whatever the run writes into it.
  const int held = ::open(fifo.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(held, 0) << std::strerror(errno);
  for (const QByteArray& boundOver : {fifo, plain}) {
    SCOPED_TRACE(boundOver.toStdString());
    // Bounded: the fault it guards against would hold the run for good.
    const ToolRun run = runProgram(
        "/usr/bin/unshare",
        {"-m", "/bin/bash", "-c", "mount --bind \"$0\" /dev/null && exec timeout 20 \"$@\" 2>&-",
         QFile::decodeName(boundOver), QStringLiteral(VX_TOOL), "frf", outRoot(), in.path()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(fileNames(out.path() + "/frf"), QStringList());
  }
  char byte;
  EXPECT_EQ(::read(held, &byte, 1), -1);
  EXPECT_EQ(errno, EAGAIN);
  ::close(held);
  QFile file(QFile::decodeName(plain));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("kept\n"));
}

// An output root reached through another user's link to a folder, in a
// sticky folder all may write: a link on the way, which the kernel follows.
TEST_F(ToolTest, AnOutputRootThroughAnotherUsersLinkInAStickyFolderIsWritten) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give a link to another user";
  QTemporaryDir in;
  ASSERT_TRUE(in.isValid());
  writeFrenchTopic(in.path(), "tiny", "bonjour");
  const QByteArray shared = QFile::encodeName(out.path() + "/st");
  ASSERT_EQ(::mkdir(shared.constData(), 0755), 0);
  ASSERT_EQ(::chmod(shared.constData(), 01777), 0);
  const QByteArray link = shared + "/out";
  ASSERT_EQ(::symlink("..", link.constData()), 0);
  ASSERT_EQ(::lchown(link.constData(), 65534, 65534), 0);
  const ToolRun run = runTool({"frf", QFile::decodeName(link) + '/', in.path()});
  EXPECT_EQ(run.exitCode, 0) << run.log.toStdString();
  EXPECT_EQ(readSentenceBlocks(slm("tiny_frf.slm")), (std::vector<Block>{{rule("u", "tiny", 3), {"bonjour"}}}));
}

TEST_F(ToolTest, TopicsThatAreNotWhatTheirNameSaysAreNamed) {
  // Each case: the topic folder's files, the run's status, a line of its
  // log and the sentence files written.
  const struct {
    std::vector<std::pair<const char*, QByteArray>> files;
    int exitCode;
    const char* expected;
    QStringList written;
  } cases[] = {
      // An empty file (or one of blanks only) is called empty, not an
      // unexpected token; the other files are written.
      {{{"empty_frf.top", ""}, {"a_frf.top", "topic: ~a ()\nlanguage: frf\nu:(un) deux\n"}},
       1,
       "\\[E\\] Dialog.ContentTester: Skipping \\S+/empty_frf.top: the file is empty \\(",
       {"a_frf.slm"}},
      {{{"blank_frf.top", "\xEF\xBB\xBF \r\n\t\n"}},
       1,
       "\\[E\\] Dialog.ContentTester: Skipping \\S+/blank_frf.top: the file is empty \\(",
       {}},
      // The file's name selects it and names its sentence file; its lines
      // keep the language it declares.
      {{{"en_frf.top", "topic: ~en ()\nlanguage: enu\nu:(hello) hi\n"}},
       0,
       "\\[W\\] Dialog.ContentTester: \\S+/en_frf.top declares the language enu, not frf as its name says: "
       "its sentences go to \\S+/frf/en_frf.slm",
       {"en_frf.slm"}},
  };
  for (const auto& c : cases) {
    QTemporaryDir in;
    ASSERT_TRUE(in.isValid());
    for (const auto& file : c.files) {
      QFile topic(in.path() + "/" + file.first);
      ASSERT_TRUE(topic.open(QIODevice::WriteOnly));
      topic.write(file.second);
    }
    for (const QString& name : fileNames(out.path() + "/frf")) QFile::remove(slm(name));
    const ToolRun run = runTool({"frf", outRoot(), in.path()});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.log.toStdString();
    EXPECT_TRUE(run.log.contains(QRegExp(QString::fromUtf8(c.expected)))) << run.log.toStdString();
    EXPECT_EQ(fileNames(out.path() + "/frf"), c.written);
  }
  EXPECT_EQ(readSentenceBlocks(slm("en_frf.slm")),
            (std::vector<Block>{{"u model:standard app: topic:en lang:enu line:3", {"hello"}}}));
}

TEST_F(ToolTest, UnderLimitsOnThreadsOrMemoryEveryFileIsWritten) {
#if defined(VX_TEST_SANITIZED)
  GTEST_SKIP() << "a sanitizer's runtime needs threads and memory maps of its own";
#else
  // Enough topics for the threads of a run: with none to be had, or only
  // some, or under a limit on data or address space that a run without
  // threads fits in (their stacks and reserves may not), the files are those
  // of a run without limits.
  QTemporaryDir in;
  ASSERT_TRUE(in.isValid());
  for (int t = 0; t < 12; ++t) {
    QFile file(in.path() + QStringLiteral("/t%1_frf.top").arg(t));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("topic: ~t%1 ()\nlanguage: frf\n"
                              "u:([bonjour salut] {robot} t%1) oui\nu:([a b c] [d e f] t%1) non\n")
                   .arg(t)
                   .toUtf8());
  }
  // Readable and writable by the user the limited runs are made as.
  for (const QString& folder : {in.path(), out.path(), out.path() + "/frf"})
    ASSERT_EQ(::chmod(folder.toLocal8Bit().constData(), 0777), 0);
  const auto files = [&] {
    std::vector<std::vector<Block>> blocks;
    for (int t = 0; t < 12; ++t) blocks.push_back(readSentenceBlocks(slm(QStringLiteral("t%1_frf.slm").arg(t))));
    return blocks;
  };
  const ToolRun reference = runTool({"frf", outRoot(), in.path()});
  ASSERT_EQ(reference.exitCode, 0) << reference.log.toStdString();
  const std::vector<std::vector<Block>> expected = files();
  ASSERT_EQ(expected[11].size(), 2u);
  for (const char* limit :
       {"--nproc=1", "--nproc=2", "--nproc=3", "--nproc=4", "--data=40000000", "--as=150000000"}) {
    SCOPED_TRACE(limit);
    for (const QString& name : QDir(out.path() + "/frf").entryList(QDir::Files)) QFile::remove(slm(name));
    const ToolRun run = runToolLimited({QString::fromUtf8(limit)}, {"frf", outRoot(), in.path()});
    if (run.exitCode == kNoUnprivilegedRun) GTEST_SKIP() << "cannot run the tool under limits";
    EXPECT_EQ(run.exitCode, 0) << run.log.toStdString();
    EXPECT_TRUE(files() == expected) << "not the files of a run without limits";
  }
#endif
}

TEST(ToolCommandLine, UsageAndEmptyRuns) {
  ToolRun run = runTool({});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_TRUE(run.log.startsWith("usage: vantorex <language> <output root>"));
  EXPECT_EQ(runTool({"frf"}).exitCode, 2);

  // An empty language code (an unset shell variable) would take the topic
  // files of every language: nothing is read or written.
  QTemporaryDir out;
  ASSERT_TRUE(out.isValid());
  run = runTool({"", out.path() + "/", fixture("run")});
  EXPECT_EQ(run.exitCode, 2) << run.log.toStdString();
  EXPECT_TRUE(run.log.startsWith("vantorex: the language code is empty\nusage: ")) << run.log.toStdString();
  EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

TEST(ToolCommandLine, TopicFoldersThatAreNotThereFailButAnAbsentLanguageOnlyWarns) {
  // A folder argument that is wrong is a failed run; a language no folder
  // has is only worth a warning (callers loop over languages).
  const struct {
    QStringList arguments;
    int exitCode;
    const char* expected;
  } cases[] = {
      {{"frf", "unused/", fixture("no-such-folder")}, 1,
       "\\[E\\] Dialog.ContentTester: The topic folder \\S+/no-such-folder does not exist"},
      {{"frf", "unused/", fixture("run/hellofrf.top")}, 1,
       "\\[E\\] Dialog.ContentTester: The topic folder \\S+/hellofrf.top is not a folder"},
      {{"xyz", "unused/", fixture("run"), fixture("limit")}, 0,
       "\\[W\\] Dialog.ContentTester: No topic file of the language xyz in \\S+/run, \\S+/limit"},
      {{"frf", "unused/"}, 0, "\\[W\\] Dialog.ContentTester: No topic file of the language frf in no folder"},
  };
  for (const auto& c : cases) {
    const ToolRun run = runTool(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(' ').toStdString() << "\n" << run.log.toStdString();
    EXPECT_TRUE(run.log.contains(QRegExp(QString::fromUtf8(c.expected)))) << run.log.toStdString();
    EXPECT_TRUE(run.log.contains("0 sentences generated"));
  }
}

TEST_F(ToolTest, FoldersAndTopicsThatCannotBeReadFailTheRun) {
  QTemporaryDir in;
  ASSERT_TRUE(in.isValid());
  for (const char* folder : {"locked", "open"}) ASSERT_TRUE(QDir(in.path()).mkpath(folder));
  const auto write = [&](const QString& name, const QByteArray& topic) {
    QFile file(in.path() + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("topic: ~" + topic + " ()\nlanguage: frf\nu:(un) deux\n");
  };
  write("open/a_frf.top", "a");
  write("locked/b_frf.top", "b");
  write("secret_frf.top", "secret");
  ASSERT_TRUE(QFile::setPermissions(in.path() + "/locked", QFileDevice::Permissions()));
  ASSERT_TRUE(QFile::setPermissions(in.path() + "/secret_frf.top", QFileDevice::Permissions()));
  const ToolRun run = runToolUnprivileged({"frf", outRoot(), in.path()});
  QFile::setPermissions(in.path() + "/locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  if (run.exitCode == kNoUnprivilegedRun) GTEST_SKIP() << "cannot drop the right to read every file";
  EXPECT_EQ(run.exitCode, 1) << run.log.toStdString();
  EXPECT_TRUE(run.log.contains(QRegExp("\\[E\\] Dialog.ContentTester: Cannot read the folder \\S+/locked: ")))
      << run.log.toStdString();
  EXPECT_TRUE(run.log.contains(
      QRegExp("\\[E\\] Dialog.ContentTester: Skipping \\S+/secret_frf.top: cannot be read: Permission denied")))
      << run.log.toStdString();
  EXPECT_EQ(fileNames(out.path() + "/frf"), QStringList{"a_frf.slm"});  // "b" was never seen
}

// Names taken as topics that lead to no file to read: each is named with
// the reason and fails the run, a FIFO is never opened (nothing waits), the
// other topics are written. Names the tool does not take stay unsaid.
TEST_F(ToolTest, NamesTakenAsTopicsThatLeadToNoFileFailTheRun) {
  QTemporaryDir in;
  ASSERT_TRUE(in.isValid());
  writeFrenchTopic(in.path(), "ok", "bonjour");
  const QByteArray root = QFile::encodeName(in.path());
  ASSERT_EQ(::symlink("missing_frf.top", (root + "/dangling_frf.top").constData()), 0);
  ASSERT_EQ(::symlink("self_frf.top", (root + "/self_frf.top").constData()), 0);
  ASSERT_EQ(::mkfifo((root + "/fifo_frf.top").constData(), 0600), 0);
  ASSERT_EQ(::symlink("fifo_frf.top", (root + "/to_fifo_frf.top").constData()), 0);
  // Passed over as before: another language's, a hidden one, a link to a
  // folder, a link to a plain topic elsewhere (read).
  ASSERT_EQ(::symlink("missing", (root + "/dangling_enu.top").constData()), 0);
  ASSERT_EQ(::symlink("missing", (root + "/.hidden_frf.top").constData()), 0);
  ASSERT_TRUE(QDir(in.path()).mkpath("folder"));
  ASSERT_EQ(::symlink("folder", (root + "/folder_link_frf.top").constData()), 0);
  QTemporaryDir elsewhere;
  ASSERT_TRUE(elsewhere.isValid());
  writeFrenchTopic(elsewhere.path(), "far", "salut");
  ASSERT_EQ(::symlink(QFile::encodeName(elsewhere.path() + "/far_frf.top").constData(), (root + "/far_frf.top").constData()), 0);

  const ToolRun run = runTool({"frf", outRoot(), in.path()});
  EXPECT_EQ(run.exitCode, 1) << run.log.toStdString();
  for (const char* expected : {"dangling_frf.top: cannot be read: No such file or directory",
                               "self_frf.top: cannot be read: Too many levels of symbolic links",
                               "fifo_frf.top: cannot be read: not a regular file: a FIFO",
                               "to_fifo_frf.top: cannot be read: not a regular file: a FIFO"})
    EXPECT_TRUE(run.log.contains(QRegExp("\\[E\\] Dialog.ContentTester: Skipping \\S+/" + QRegExp::escape(expected))))
        << expected << "\n" << run.log.toStdString();
  EXPECT_EQ(run.log.count(QStringLiteral("[E] ")), 4) << run.log.toStdString();
  EXPECT_EQ(fileNames(out.path() + "/frf"), (QStringList{"far_frf.slm", "ok_frf.slm"}));
  EXPECT_EQ(readSentenceBlocks(slm("ok_frf.slm")), (std::vector<Block>{{rule("u", "ok", 3), {"bonjour"}}}));
}

// In process: discovery order and parsing.

class DiscoveryTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ContentTester::rootDirs().clear();
  }
  void TearDown() override { ContentTester::rootDirs().clear(); }
  void touch(const QString& name) {
    QFileInfo info(dir.path() + "/" + name);
    QDir().mkpath(info.path());
    QFile file(info.filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  QTemporaryDir dir;
};

TEST_F(DiscoveryTest, EachFolderInByteOrderLexiconsFirstInReverseOrderThenTheOthers) {
  // Created out of order, so the file system's own listing order differs.
  for (const char* name : {"sub/lexicon_two_frf.top", "hellofrf.top", "\xC3\xA9t\xC3\xA9_frf.top", "a_frf.top",
                           "lexicon_three_frf.top", "folder_frf.top/inside_frf.top", "zz/z_frf.top", "B_frf.top",
                           "sub/b_frf.top", "lexicon_one_frf.top", "hello_FRF.top", "hello_frf.TOP",
                           "Lexicon_x_frf.top", ".hidden_frf.top", ".hidden/in_frf.top", "a-b_frf.top"})
    touch(QString::fromUtf8(name));
  ContentTester::rootDirs() << QFile::encodeName(dir.path());
  ContentTester tester(false);
  QList<QByteArray> expected;
  // Lexicons in reverse order of discovery; byte order puts capitals before
  // small letters and "-" before "_", and a folder's files at its place.
  for (const char* name : {"sub/lexicon_two_frf.top", "lexicon_three_frf.top", "lexicon_one_frf.top", "B_frf.top",
                           "Lexicon_x_frf.top", "a-b_frf.top", "a_frf.top", "folder_frf.top/inside_frf.top",
                           "hellofrf.top", "sub/b_frf.top", "zz/z_frf.top", "\xC3\xA9t\xC3\xA9_frf.top"})
    expected << QFile::encodeName(dir.path()) + "/" + name;
  EXPECT_EQ(tester.getTopFilesPath("frf"), expected);
  const QList<QByteArray> upper = tester.getTopFilesPath("FRF");
  ASSERT_EQ(upper.size(), 1);
  EXPECT_TRUE(upper[0].endsWith("/hello_FRF.top"));
  EXPECT_FALSE(tester.hasFailures());
}

TEST_F(DiscoveryTest, LinksToFilesCountLinksToFoldersAreNotFollowedAndOtherEntriesAreNamed) {
  // The types the listing gives serve for plain files and folders; a link
  // is looked up: to a file it is a file, to a folder it is not walked;
  // a broken one, a loop and a pipe are no files, named with the reason;
  // hidden entries are passed over.
  touch("b_frf.top");
  touch("d/in_frf.top");
  touch(".h/in_frf.top");
  touch(".h_frf.top");
  const QByteArray root = QFile::encodeName(dir.path());
  ASSERT_EQ(::symlink((root + "/b_frf.top").constData(), (root + "/a_link_frf.top").constData()), 0);
  ASSERT_EQ(::symlink((root + "/d").constData(), (root + "/c_link").constData()), 0);
  ASSERT_EQ(::symlink((root + "/gone_frf.top").constData(), (root + "/e_broken_frf.top").constData()), 0);
  ASSERT_EQ(::mkfifo((root + "/f_pipe_frf.top").constData(), 0600), 0);
  ASSERT_EQ(::symlink("g_loop_frf.top", (root + "/g_loop_frf.top").constData()), 0);
  ASSERT_EQ(::symlink("f_pipe_frf.top", (root + "/h_pipe_link").constData()), 0);
  ASSERT_EQ(::symlink("gone", (root + "/.hidden_broken").constData()), 0);
  const ZE::Dialog::FolderListing listing = ZE::Dialog::listFolderFiles(root);
  EXPECT_EQ(listing.files, (QList<QByteArray>{root + "/a_link_frf.top", root + "/b_frf.top", root + "/d/in_frf.top"}));
  EXPECT_TRUE(listing.unreadable.isEmpty());
  QStringList notFiles;
  for (const ZE::Dialog::FolderListing::NotFile& entry : listing.notFiles)
    notFiles << QString::fromUtf8(entry.path.mid(root.size() + 1)) + ": " + entry.reason;
  EXPECT_EQ(notFiles.join('\n').toStdString(),
            "e_broken_frf.top: No such file or directory\n"
            "f_pipe_frf.top: not a regular file: a FIFO\n"
            "g_loop_frf.top: Too many levels of symbolic links\n"
            "h_pipe_link: not a regular file: a FIFO");
}

TEST(ContentTesterParse, UnreadableAndBrokenFilesGiveNoRecords) {
  xu::log::CapturingSink sink;
  ContentTester tester(false);
  EXPECT_TRUE(tester.parse(QFile::encodeName(fixture("run/does_not_exist_frf.top"))).isEmpty());
  EXPECT_TRUE(tester.parse(QFile::encodeName(fixture("run/broken_frf.top"))).isEmpty());
  const QList<ParsedCommand> records = tester.parse(QFile::encodeName(fixture("run/hellofrf.top")));
  ASSERT_FALSE(records.isEmpty());
  EXPECT_EQ(records.last().getName(), QStringLiteral("endTopic"));
  int errors = 0;
  for (const xu::log::Record& record : sink.records())
    if (record.category == "Dialog.ContentTester" && record.level == 2) {
      ++errors;
      EXPECT_NE(record.text.find("_frf.top: "), std::string::npos) << record.text;
    }
  EXPECT_EQ(errors, 2);
}

TEST(ContentTesterNames, OnlyNamesThatStayInTheOutputFolder) {
  // "." and ".." name the files "._frf.slm" and ".._frf.slm", inside it.
  for (const char* name : {"greetings", "lexicon_food", "été", "a.b", "...x", ".", ".."})
    EXPECT_TRUE(ContentTester::isSafeTopicName(QString::fromUtf8(name))) << name;
  for (const char* name : {"", "../x", "a/b", "a\\b", "/abs", "tab\there", "new\nline"})
    EXPECT_FALSE(ContentTester::isSafeTopicName(QString::fromUtf8(name))) << name;
}

}  // namespace
