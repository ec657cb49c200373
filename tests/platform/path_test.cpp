#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "xu/path.h"

namespace {

void touch(const QString& file) {
  QDir().mkpath(QFileInfo(file).absolutePath());
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

class PathTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(user.isValid() && installed.isValid());
    xu::path::setUserDataFolder(user.path().toStdString());
    xu::path::setDataFolders({installed.path().toStdString()});
  }
  void TearDown() override { xu::path::resetFolders(); }
  QTemporaryDir user, installed;
};

}  // namespace

TEST_F(PathTest, UserFolderIsSearchedFirst) {
  touch(installed.path() + "/dialog/version.ini");
  EXPECT_EQ(xu::path::findData("dialog", "version.ini"), installed.path().toStdString() + "/dialog/version.ini");
  touch(user.path() + "/dialog/version.ini");
  EXPECT_EQ(xu::path::findData("dialog", "version.ini"), user.path().toStdString() + "/dialog/version.ini");
  EXPECT_EQ(xu::path::findData("dialog", "version.ini", true), installed.path().toStdString() + "/dialog/version.ini");
}

TEST_F(PathTest, MissingFileGivesEmptyPath) {
  EXPECT_EQ(xu::path::findData("dialog", "nothing.ini"), "");
}

TEST_F(PathTest, DataPathsAndUserPathShapes) {
  auto paths = xu::path::dataPaths("", false);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0], user.path().toStdString());
  EXPECT_EQ(paths[1], installed.path().toStdString());
  EXPECT_EQ(xu::path::dataPaths("dialog", true), std::vector<std::string>{installed.path().toStdString() + "/dialog"});
  EXPECT_EQ(xu::path::userWritableDataPath("databases", ""), user.path().toStdString() + "/databases");
  EXPECT_EQ(xu::path::userWritableDataPath("", ""), user.path().toStdString());
}

TEST(PathDefaults, ProjectDataFolderHoldsTheVersionFile) {
  xu::path::resetFolders();
  EXPECT_FALSE(xu::path::findData("dialog", "version.ini", true).empty());
}
