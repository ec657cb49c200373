// Paths cleaned on their bytes: the cleaning QDir gives a QString, without
// decoding, so bytes that are not UTF-8 stay as they are.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <string>

#include <unistd.h>

#include "xu/bytepath.h"

namespace {

TEST(BytePath, CleansAsQDirCleansAndKeepsTheBytes) {
  for (const char* path : {"", "/", "a", "a/", "/a//b/", "./a", "a/./b", "a/..", "a/../..", "../a", "../../a/b/..",
                           "/a/b/../c/.", "a//./..//b", ".", "..", "/a/.", "x/y/z/../../w"}) {
    EXPECT_EQ(xu::cleanBytePath(path), QDir::cleanPath(QString::fromLatin1(path)).toStdString()) << path;
  }
  // Bytes of no encoding, and a UTF-8 sequence cut short, are kept.
  EXPECT_EQ(xu::cleanBytePath("/tmp//top\xff\xfe/./sub/../x\xc3"), "/tmp/top\xff\xfe/x\xc3");
  // Above the root there is only the root.
  EXPECT_EQ(xu::cleanBytePath("/../a"), "/a");
}

TEST(BytePath, ARelativePathIsMadeAbsoluteAgainstTheCurrentFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string before = QDir::currentPath().toStdString();
  ASSERT_EQ(::chdir(dir.path().toStdString().c_str()), 0);
  const std::string current = QDir::currentPath().toStdString();
  EXPECT_EQ(xu::absoluteBytePath("top\xff/../b/"), current + "/b");
  EXPECT_EQ(xu::absoluteBytePath("."), current);
  EXPECT_EQ(xu::absoluteBytePath("/x\xfe/./y"), "/x\xfe/y");
  ASSERT_EQ(::chdir(before.c_str()), 0);
}

}  // namespace
