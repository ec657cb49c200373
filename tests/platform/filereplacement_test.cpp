// Replacing a file whole: any name the file system takes, the system's own
// reason when a replacement fails, and nothing left beside the file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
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

}  // namespace
