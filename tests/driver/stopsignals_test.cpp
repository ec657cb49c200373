// The tool's stop signals: whatever the moment one comes, the process ends
// with it and no temporary sentence file is left. Each stop is taken by a
// child process whose threads create, write and rename sentence files as
// fast as they can (the signal may find any of them at any step), stopped
// after a delay drawn from a fixed seed.
#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <csignal>
#include <iterator>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "model/sentencefile.h"
#include "stopsignals.h"

using namespace ZE::Dialog;

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr int kWriters = 3;

// Writes small sentence files in `folder`, each over the one before it,
// until the process ends.
[[noreturn]] void writeForever(const QString& folder, int writer) {
  for (int round = 0;; ++round) {
    SentenceFile file(QStringLiteral("%1/w%2_%3.slm").arg(folder).arg(writer).arg(round % 2));
    file.setRule(QStringLiteral("u model:standard app: topic:t lang:enu line:1"));
    file.writeLine(QStringLiteral("hello there"));
    file.close();
  }
}

// The child: its writers start, and after `delay` the process is sent
// `signalNumber` (taken by whichever thread the system picks). It should
// end there; the exit code 3 says it did not.
[[noreturn]] void stopWhileWriting(const QString& folder, int signalNumber, std::chrono::microseconds delay) {
  for (const int stop : kStopSignals) std::signal(stop, SIG_DFL);  // as the tool starts, whatever this test got
  removeTemporaryFilesOnStop();
  std::vector<std::thread> writers;
  for (int writer = 0; writer < kWriters; ++writer) writers.emplace_back(writeForever, folder, writer);
  std::this_thread::sleep_for(delay);
  ::kill(::getpid(), signalNumber);
  std::this_thread::sleep_for(std::chrono::seconds(20));
  ::_exit(3);
}

}  // namespace

TEST(StopSignalsTest, AStopAtAnyMomentLeavesNoTemporaryFile) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  std::mt19937 random(69);
  std::uniform_int_distribution<int> delayMicroseconds(0, 3000);
  constexpr int kStops = 120;
  int leftBehind = 0;
  std::vector<std::string> wrongEnds;
  for (int stop = 0; stop < kStops; ++stop) {
    const int signalNumber = kStopSignals[stop % std::size(kStopSignals)];
    const std::chrono::microseconds delay(delayMicroseconds(random));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) stopWhileWriting(folder.path(), signalNumber, delay);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (!WIFSIGNALED(status) || WTERMSIG(status) != signalNumber)
      wrongEnds.push_back("stop " + std::to_string(stop) + ": status " + std::to_string(status));
    QDir written(folder.path());
    const QStringList parts = written.entryList({"*.part"}, QDir::Files | QDir::Hidden);
    if (!parts.isEmpty()) ++leftBehind;
    for (const QString& name : written.entryList(QDir::Files | QDir::Hidden)) written.remove(name);
  }
  EXPECT_EQ(leftBehind, 0) << "of " << kStops << " stops";
  EXPECT_TRUE(wrongEnds.empty()) << wrongEnds.front();
}
