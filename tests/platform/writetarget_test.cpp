// Finding the file a path names for writing: the folder walked to it as
// text, and what a target that changed between finding and opening turns
// into.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "xu/writetarget.h"

namespace {

class WriteTargetTest : public ::testing::Test {
protected:
  std::string path(const std::string& name) const { return folder + '/' + name; }
  QTemporaryDir dir;
  std::string folder = QFile::encodeName(dir.path()).toStdString();
};

// The folders walked, as text, lead to the file the links lead to: the
// table of temporary files names a file by them.
TEST_F(WriteTargetTest, TheFolderWalkedLeadsToTheFileTheLinksLeadTo) {
  ASSERT_EQ(::mkdir(path("sub").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(path("sub/deeper").c_str(), 0700), 0);
  struct Case {
    const char* name;
    std::string link;  // what "l" holds; empty for no link
    std::string folderPath;
    std::string name_;
  };
  const Case cases[] = {
      {"no link", "", folder + "/", "l"},
      {"a link into a folder", "sub/deeper/f", folder + "/sub/deeper/", "f"},
      // ".." after a link leads up from where the link led, as in the kernel.
      {"a link through a link and back up", "sub/up/../deeper/f", folder + "/sub/deeper/../deeper/", "f"},
      {"an absolute link", folder + "/sub/f", folder + "/sub/", "f"},
  };
  ASSERT_EQ(::symlink("deeper", path("sub/up").c_str()), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(path("l").c_str());
    if (!c.link.empty()) {
      ASSERT_EQ(::symlink(c.link.c_str(), path("l").c_str()), 0);
    }
    xu::WriteTarget target(QByteArray::fromStdString(path("l")));
    ASSERT_TRUE(target.find()) << target.errorString().toStdString();
    EXPECT_EQ(target.folderPath().toStdString(), c.folderPath);
    EXPECT_EQ(target.name().toStdString(), c.name_);
    EXPECT_FALSE(target.exists());
    struct stat byDescriptor {}, byText {};
    ASSERT_EQ(::fstat(target.folder(), &byDescriptor), 0);
    ASSERT_EQ(::stat(target.folderPath().constData(), &byText), 0);
    EXPECT_EQ(byDescriptor.st_ino, byText.st_ino);
  }
}

// A FIFO gone between finding and opening is a target to create as any new
// file; a plain file put in its place, one to replace as any.
TEST_F(WriteTargetTest, ATargetThatChangedBeforeTheOpenIsTakenAsItIsThen) {
  for (const bool plainFileInstead : {false, true}) {
    SCOPED_TRACE(plainFileInstead ? "a plain file instead" : "gone");
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0) << std::strerror(errno);
    xu::WriteTarget target(QByteArray::fromStdString(path("fifo")));
    ASSERT_TRUE(target.find());
    ASSERT_TRUE(target.exists());
    ASSERT_TRUE(S_ISFIFO(target.status().st_mode));
    ASSERT_EQ(::unlink(path("fifo").c_str()), 0);
    if (plainFileInstead) ::close(::open(path("fifo").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    int fd = -1;
    EXPECT_EQ(target.openInPlace(fd),
              plainFileInstead ? xu::WriteTarget::Opened::PlainFile : xu::WriteTarget::Opened::Gone);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(target.exists(), plainFileInstead);
    EXPECT_GE(target.folder(), 0);
    EXPECT_EQ(target.name(), QByteArray("fifo"));
    ::unlink(path("fifo").c_str());
  }
}

}  // namespace
