// Replacing a file whole: any name and path the file system takes, the
// system's own reason when a replacement fails, and nothing left beside the
// file, even by a process stopped or killed while it writes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "xu/filereplacement.h"

namespace {

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class FileReplacementTest : public ::testing::Test {
protected:
  QString file(const std::string& name) const { return dir.path() + QLatin1Char('/') + QString::fromStdString(name); }
  QStringList entries() const {
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
  }
  // The longest file name the folder's file system takes.
  size_t longestName() const {
    const long longest = ::pathconf(QFile::encodeName(dir.path()).constData(), _PC_NAME_MAX);
    return longest > 0 ? static_cast<size_t>(longest) : 255;
  }

  QTemporaryDir dir;
};

TEST_F(FileReplacementTest, AnyNameTheFileSystemTakesCanBeReplaced) {
  ASSERT_LE(longestName(), 4096u);
  for (const std::string& name : {std::string("model"), std::string(longestName(), 'n')}) {
    for (const bool earlier : {false, true}) {
      SCOPED_TRACE(std::to_string(name.size()) + "-byte name" + (earlier ? ", replacing a file" : ", a new file"));
      const QString path = file(name);
      if (earlier) {
        QString reason;
        ASSERT_TRUE(xu::replaceFile(path, QByteArray("earlier"), &reason)) << reason.toStdString();
      }
      QString reason;
      EXPECT_TRUE(xu::replaceFile(path, QByteArray("bytes held whole"), &reason)) << reason.toStdString();
      EXPECT_EQ(readFile(path), QByteArray("bytes held whole"));
      std::string narrowReason;
      EXPECT_TRUE(xu::replaceFile(path.toStdString(), "and again", &narrowReason)) << narrowReason;
      EXPECT_EQ(readFile(path), QByteArray("and again"));
      EXPECT_EQ(entries(), QStringList{QString::fromStdString(name)});
      QFile::remove(path);
    }
  }
}

// Each case names the error the system gives; the reason is its text, the
// earlier files stay and no temporary file is left.
TEST_F(FileReplacementTest, AFailedReplacementGivesTheSystemsReason) {
  ASSERT_TRUE(xu::replaceFile(file("kept"), QByteArray("kept")));
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
  struct Case {
    const char* name;
    QString path;
    int error;
  };
  const Case cases[] = {
      {"a name longer than the file system takes", file(std::string(longestName() + 1, 'n')), ENAMETOOLONG},
      {"a folder that does not exist", file("missing/file"), ENOENT},
      {"a path that names a folder", file("folder"), EISDIR},
      {"a path through a file", file("kept/file"), ENOTDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString reason;
    EXPECT_FALSE(xu::replaceFile(c.path, QByteArray("new"), &reason));
    EXPECT_EQ(reason.toStdString(), std::strerror(c.error));
    std::string narrowReason;
    EXPECT_FALSE(xu::replaceFile(c.path.toStdString(), "new", &narrowReason));
    EXPECT_EQ(narrowReason, std::strerror(c.error));
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("folder"), QStringLiteral("kept")}));
    EXPECT_TRUE(QDir(file("folder")).isEmpty());
    EXPECT_EQ(readFile(file("kept")), QByteArray("kept"));
  }
}

// A replaced file keeps its permissions, a new one gets what the umask
// allows, and a link leads the bytes to its file and stays a link.
TEST_F(FileReplacementTest, PermissionsAndLinksAreKept) {
  const mode_t umask = ::umask(0);
  ::umask(umask);
  struct stat status {};
  ASSERT_TRUE(xu::replaceFile(file("new"), QByteArray("x")));
  ASSERT_EQ(::stat(QFile::encodeName(file("new")).constData(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0666 & ~umask);

  ASSERT_EQ(::chmod(QFile::encodeName(file("new")).constData(), 0640), 0);
  ASSERT_TRUE(QFile::link(QStringLiteral("new"), file("link")));
  ASSERT_TRUE(xu::replaceFile(file("link"), QByteArray("through the link")));
  EXPECT_TRUE(QFileInfo(file("link")).isSymLink());
  EXPECT_EQ(readFile(file("new")), QByteArray("through the link"));
  ASSERT_EQ(::stat(QFile::encodeName(file("new")).constData(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(entries(), (QStringList{QStringLiteral("link"), QStringLiteral("new")}));
}

// A file of `size` bytes, each the letter of its generation.
QByteArray generation(int number, int size) { return QByteArray(size, static_cast<char>('a' + number % 26)); }

bool isWholeGeneration(const QByteArray& bytes, int size) {
  return bytes.size() == size && bytes.count(bytes.at(0)) == size;
}

// Writes generation after generation over `path` in small pieces with pauses,
// so that a signal finds the writer at any step; never returns.
[[noreturn]] void replaceForever(const QString& path, int size) {
  const int piece = 64 * 1024;
  for (int number = 1;; ++number) {
    const QByteArray bytes = generation(number, size);
    xu::FileReplacement file(path);
    bool written = file.open();
    for (int at = 0; written && at < size; at += piece) {
      written = file.write(bytes.constData() + at, std::min(piece, size - at));
      const timespec pause{0, 100 * 1000};
      ::nanosleep(&pause, nullptr);
    }
    if (!written || !file.commit()) ::_exit(2);
  }
}

// A process stopped (SIGINT, SIGTERM: ended by the default action) or killed
// (SIGKILL) at any moment of a replacement leaves the file whole, old or
// new, and nothing else in the folder.
TEST_F(FileReplacementTest, AStopOrAKillAtAnyMomentLeavesNothingBesideTheFile) {
  const int unnamed = ::open(QFile::encodeName(dir.path()).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (unnamed < 0) GTEST_SKIP() << "this file system takes no unnamed files: " << std::strerror(errno);
  ::close(unnamed);
  const int size = 1024 * 1024;
  const QString path = file("model");
  std::mt19937 random(73);
  std::uniform_int_distribution<int> delayMicroseconds(0, 40 * 1000);
  for (const int signal : {SIGINT, SIGTERM, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal));
    int leftBehind = 0;
    for (int round = 0; round < 20; ++round) {
      ASSERT_TRUE(xu::replaceFile(path, generation(0, size)));
      const pid_t child = ::fork();
      ASSERT_GE(child, 0) << std::strerror(errno);
      if (child == 0) replaceForever(path, size);
      const int delay = delayMicroseconds(random);
      const timespec wait{0, delay * 1000L};
      ::nanosleep(&wait, nullptr);
      ::kill(child, signal);
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "the writer ended otherwise: " << status;
      EXPECT_TRUE(isWholeGeneration(readFile(path), size)) << "after " << delay << " µs";
      if (entries() != QStringList{QStringLiteral("model")}) {
        ++leftBehind;
        for (const QString& entry : entries())
          if (entry != QLatin1String("model")) QFile::remove(file(entry.toStdString()));
      }
    }
    EXPECT_EQ(leftBehind, 0) << "of 20 writers stopped, " << leftBehind << " left a file beside the target";
  }
}

// A path as long as the system takes any path, its file's name short, can
// be written and replaced.
TEST_F(FileReplacementTest, APathAsLongAsTheSystemTakesCanBeWritten) {
  const std::string name = "model";
  std::string folder = QFile::encodeName(dir.path()).toStdString();
  const size_t folderLength = PATH_MAX - 1 - name.size() - 1;
  while (folder.size() < folderLength) {
    size_t step = std::min<size_t>(200, folderLength - folder.size() - 1);
    // A step of one byte would be a slash alone.
    if (folderLength - folder.size() - 1 - step == 1) --step;
    folder += '/' + std::string(step, 'd');
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0) << std::strerror(errno);
  }
  const std::string path = folder + '/' + name;
  ASSERT_EQ(path.size(), static_cast<size_t>(PATH_MAX - 1));
  for (const char* bytes : {"a new file", "the file replaced"}) {
    SCOPED_TRACE(bytes);
    std::string reason;
    EXPECT_TRUE(xu::replaceFile(path, bytes, &reason)) << reason;
    EXPECT_EQ(readFile(QFile::decodeName(QByteArray::fromStdString(path))), QByteArray(bytes));
  }
  const QDir deepest(QFile::decodeName(QByteArray::fromStdString(folder)));
  EXPECT_EQ(deepest.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(QLatin1Char(' ')).toStdString(),
            name);
}

// The target may come or go between the open and the commit (another
// writer's replacement, a removal): the commit still puts the whole file in
// its place.
TEST_F(FileReplacementTest, ATargetThatCameOrWentMeanwhileIsReplacedWhole) {
  for (const bool existsAtOpen : {false, true}) {
    SCOPED_TRACE(existsAtOpen ? "removed meanwhile" : "created meanwhile");
    const QString path = file("model");
    if (existsAtOpen) {
      ASSERT_TRUE(xu::replaceFile(path, QByteArray("earlier")));
    }
    xu::FileReplacement replacement(path);
    ASSERT_TRUE(replacement.open());
    if (existsAtOpen) {
      ASSERT_TRUE(QFile::remove(path));
    } else {
      ASSERT_TRUE(xu::replaceFile(path, QByteArray("another writer's")));
    }
    EXPECT_TRUE(replacement.write("mine", 4));
    EXPECT_TRUE(replacement.commit()) << replacement.errorString().toStdString();
    EXPECT_EQ(readFile(path), QByteArray("mine"));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("model")});
    QFile::remove(path);
  }
}

}  // namespace
