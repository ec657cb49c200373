// The process's table of temporary files and its removal on a signal. A
// removal is for good (the process is ending), so it runs in a child process.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "model/temporaryfiles.h"

using namespace ZE::Dialog;

namespace {

// Exit codes of the child: 0 when every part of the contract held.
int removeDuringAChange(const QByteArray& path) {
  std::atomic<bool> removed{false};
  std::thread removal;
  {
    TemporaryFiles::Change change;
    if (!change.allowed()) return 1;
    if (TemporaryFiles::add(path) < 0) return 2;
    removal = std::thread([&] {
      TemporaryFiles::removeAllNow();
      removed = true;
    });
    // The file does not exist yet: a removal that looked now would miss it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const bool removedTooSoon = removed;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) ::close(fd);
    if (removedTooSoon || fd < 0) {
      removal.join();
      return removedTooSoon ? 3 : 4;
    }
  }
  removal.join();
  if (::access(path.constData(), F_OK) == 0) return 5;
  // Once a removal has begun, nothing is created or renamed any more.
  const TemporaryFiles::Change later;
  if (later.allowed()) return 6;
  return 0;
}

}  // namespace

TEST(TemporaryFilesTest, ARemovalWaitsForTheChangesUnderWayAndRefusesLaterOnes) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QByteArray path = QFile::encodeName(folder.path() + QStringLiteral("/a.slm.1.part"));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(removeDuringAChange(path));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  // 3: the removal did not wait for the change; 5: the file created during
  // it was left; 6: a change after the removal was allowed.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(QFile::exists(QFile::decodeName(path)));
}
