// The tool when memory runs out: one allocation made to fail, at positions
// spread over a whole run on a few small topics (every fifth, from the first
// past what a usage error needs, then each of the last ones, where the
// process tears down after its answer; the whole sweep takes minutes). Every run ends with exit 0 and the sentences of a run without
// failure, or exit 1 and an error logged; none is ended by the system or
// leaves a temporary file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <vector>

#include "../model/slm_reader.h"
#include "sanitizers.h"

namespace {

#if defined(VX_FAILING_MALLOC) && !defined(VX_TEST_SANITIZED)

struct ToolRun {
  bool exited = false;
  int exitCode = -1;
  QString log;
};

// The tool with the failing allocator preloaded; `failAt` < 0 fails none.
ToolRun runTool(const QStringList& arguments, long failAt, bool count = false) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("LD_PRELOAD", QStringLiteral(VX_FAILING_MALLOC));
  if (failAt >= 0) environment.insert("VX_FAIL_AT", QString::number(failAt));
  if (count) environment.insert("VX_COUNT_ALLOCATIONS", "1");
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(VX_TOOL), arguments);
  EXPECT_TRUE(process.waitForFinished(60000));
  ToolRun run;
  run.exited = process.exitStatus() == QProcess::NormalExit;
  run.exitCode = process.exitCode();
  run.log = QString::fromUtf8(process.readAllStandardError());
  return run;
}

long allocations(const ToolRun& run) {
  const QRegularExpressionMatch found = QRegularExpression("allocations: (\\d+)\\n$").match(run.log);
  EXPECT_TRUE(found.hasMatch()) << run.log.toStdString();
  return found.captured(1).toLong();
}

TEST(ToolMemoryTest, EveryRunWithAnAllocationFailedEndsWithTheFilesOrAnError) {
  QTemporaryDir out;
  ASSERT_TRUE(out.isValid());
  const QString folder = out.path() + "/enu";
  ASSERT_TRUE(QDir().mkpath(folder));
  const QStringList arguments{"enu", out.path() + "/", QDir("fixtures").absoluteFilePath("memory")};
  const QStringList files{"chat_enu.slm", "lexicon_fruit_enu.slm", "shop_enu.slm"};

  const long from = allocations(runTool({}, -1, true));
  const ToolRun reference = runTool(arguments, -1, true);
  ASSERT_EQ(reference.exitCode, 0) << reference.log.toStdString();
  const long last = allocations(reference);
  ASSERT_GT(last, from);
  std::vector<std::vector<ZE::Dialog::test::SentenceBlock>> expected;
  for (const QString& name : files) expected.push_back(ZE::Dialog::test::readSentenceBlocks(folder + "/" + name));
  ASSERT_FALSE(expected[0].empty());

  int failedRuns = 0;
  constexpr long kTeardown = 40;
  for (long n = from; n <= last; n += n >= last - kTeardown ? 1 : 5) {
    for (const QString& name : QDir(folder).entryList(QDir::Files)) QFile::remove(folder + "/" + name);
    const ToolRun run = runTool(arguments, n);
    ASSERT_TRUE(run.exited && (run.exitCode == 0 || run.exitCode == 1))
        << "allocation " << n << ": exit " << run.exitCode << "\n" << run.log.toStdString();
    EXPECT_TRUE(QDir(folder).entryList({"*.part"}, QDir::Files).isEmpty()) << "allocation " << n;
    if (run.exitCode == 0) {
      for (int i = 0; i < files.size(); ++i)
        EXPECT_TRUE(ZE::Dialog::test::readSentenceBlocks(folder + "/" + files[i]) == expected[i])
            << "allocation " << n << ": " << files[i].toStdString();
    } else {
      ++failedRuns;
      EXPECT_TRUE(run.log.contains("[E]")) << "allocation " << n << ": exit 1 without an error\n"
                                           << run.log.toStdString();
    }
  }
  EXPECT_GT(failedRuns, 0);
}

#endif

}  // namespace
