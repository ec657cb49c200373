#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <iostream>
#include <pwd.h>
#include <unistd.h>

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

// Without HOME, XDG_DATA_HOME and VANTOREX_USER_DATA_DIR (a service started
// with a bare environment) the user data folder is the account's home one
// from the password database, and an account without one has none: never a
// folder that any local user could create first, fill or read. Each case
// runs in a child process, which may change its environment and its user.
class PathWithoutHome : public ::testing::Test {
protected:
  static void forgetHome() {
    ::unsetenv("HOME");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("VANTOREX_USER_DATA_DIR");
    xu::path::resetFolders();
  }
  // Ends the child: status 0 when `same`, otherwise 1 after telling why.
  [[noreturn]] static void endChild(bool same, const std::string& got, const std::string& expected) {
    if (!same) std::cerr << "got \"" << got << "\", expected \"" << expected << "\"\n";
    std::_Exit(same ? 0 : 1);
  }
};

TEST_F(PathWithoutHome, TheAccountsHomeFolderIsTaken) {
  EXPECT_EXIT(
      {
        forgetHome();
        const passwd* account = ::getpwuid(::getuid());
        const std::string expected =
            account && *account->pw_dir ? std::string(account->pw_dir) + "/.local/share/vantorex" : std::string();
        const std::string got = xu::path::userWritableDataPath("", "");
        endChild(got == expected, got, expected);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(PathWithoutHome, AnAccountWithoutOneHasNoUserFolder) {
  // A user id the password database does not know, taken by root only.
  constexpr uid_t kUnknownUser = 64502;
  if (::geteuid() != 0 || ::getpwuid(kUnknownUser)) GTEST_SKIP() << "cannot run as a user without an account";
  EXPECT_EXIT(
      {
        forgetHome();
        if (::setgid(kUnknownUser) != 0 || ::setuid(kUnknownUser) != 0) std::_Exit(2);
        // Writes have no folder; reads skip it and find the installed files.
        const std::string databases = xu::path::userWritableDataPath("databases", "");
        if (!databases.empty()) endChild(false, databases, "");
        const std::vector<std::string> paths = xu::path::dataPaths("dialog");
        const std::vector<std::string> installed = xu::path::dataPaths("dialog", true);
        if (paths != installed) endChild(false, paths.front(), installed.front());
        const std::string version = xu::path::findData("dialog", "version.ini");
        endChild(version == xu::path::findData("dialog", "version.ini", true) && !version.empty(), version,
                 "the installed version.ini");
      },
      ::testing::ExitedWithCode(0), "");
}
