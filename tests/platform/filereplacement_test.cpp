// Replacing a file whole: any name and path the file system takes, the
// system's own reason when a replacement fails, and nothing left beside the
// file, even by a process stopped or killed while it writes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iostream>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <pthread.h>
#include <random>
#include <string>
#include <thread>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "../model/special_files.h"
#include "xu/filereplacement.h"
#include "xu/writetarget.h"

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
  // A folder of `length` bytes inside the test's folder, made step by step;
  // its path in the file system's encoding.
  std::string deepFolder(size_t length) const {
    std::string folder = QFile::encodeName(dir.path()).toStdString();
    while (folder.size() < length) {
      size_t step = std::min<size_t>(200, length - folder.size() - 1);
      // A step of one byte would be a slash alone.
      if (length - folder.size() - 1 - step == 1) --step;
      folder += '/' + std::string(step, 'd');
      if (::mkdir(folder.c_str(), 0700) != 0) return std::string();
    }
    return folder;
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
// new, and nothing else in the folder; only a kill that lands between the
// naming of the complete file and its rename over the old one (two system
// calls, a few microseconds, more on a loaded machine) leaves that file,
// whole, under the writer's short name.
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
      for (const QString& entry : entries()) {
        if (entry == QLatin1String("model")) continue;
        const bool completeUnderItsShortName =
            QRegularExpression(QStringLiteral("^\\.vx-[a-z0-9]{10}\\.tmp$")).match(entry).hasMatch() &&
            isWholeGeneration(readFile(file(entry.toStdString())), size);
        if (signal != SIGKILL || !completeUnderItsShortName) ++leftBehind;
        QFile::remove(file(entry.toStdString()));
      }
    }
    EXPECT_EQ(leftBehind, 0) << "of 20 writers stopped, " << leftBehind << " left a file beside the target";
  }
}

// A path as long as the system takes any path, its file's name short, can
// be written and replaced.
TEST_F(FileReplacementTest, APathAsLongAsTheSystemTakesCanBeWritten) {
  const std::string name = "model";
  const std::string folder = deepFolder(PATH_MAX - 1 - name.size() - 1);
  ASSERT_FALSE(folder.empty()) << std::strerror(errno);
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

// The bytes of `name` in the folder `folderFd`.
std::string readAt(int folderFd, const std::string& name) {
  const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "(unreadable: " + std::string(std::strerror(errno)) + ")";
  std::string bytes;
  char piece[4096];
  for (ssize_t got; (got = ::read(fd, piece, sizeof piece)) > 0;) bytes.append(piece, static_cast<size_t>(got));
  ::close(fd);
  return bytes;
}

bool writeAt(int folderFd, const std::string& name, const std::string& bytes) {
  const int fd = ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return ::close(fd) == 0 && written;
}

mode_t kindAt(int folderFd, const std::string& name) {
  struct stat status {};
  return ::fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 ? status.st_mode & S_IFMT : 0;
}

// The names in a folder as the file system holds them, in byte order.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* listing = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(listing))
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
    ::closedir(listing);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A FIFO is written into, to its reader, and stays a FIFO; a socket, which
// cannot be written, is refused and stays.
TEST_F(FileReplacementTest, AFifoIsWrittenIntoAndASocketRefused) {
  const std::string folder = QFile::encodeName(dir.path()).toStdString();
  const std::string fifo = folder + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0) << std::strerror(errno);
  std::string reason;
  EXPECT_TRUE(xu::replaceFile(fifo, "through the fifo", &reason)) << reason;
  char received[64] = {};
  EXPECT_EQ(::read(reader, received, sizeof received - 1), 16);
  EXPECT_STREQ(received, "through the fifo");
  ::close(reader);

  const std::string socketPath = folder + "/socket";
  sockaddr_un address {};
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0) << std::strerror(errno);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  reason.clear();
  EXPECT_FALSE(xu::replaceFile(socketPath, "nowhere", &reason));
  EXPECT_EQ(reason, "Is a socket, which cannot be written");
  ::close(listener);

  const int folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  EXPECT_EQ(kindAt(folderFd, "fifo"), static_cast<mode_t>(S_IFIFO));
  EXPECT_EQ(kindAt(folderFd, "socket"), static_cast<mode_t>(S_IFSOCK));
  ::close(folderFd);
  EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"fifo", "socket"}));
}

// A device node (made in the test's own folder: the memory devices "null",
// which takes every byte, and "full", which refuses every write) is written
// into and stays the node it was; a refused write is reported.
TEST_F(FileReplacementTest, ADeviceIsWrittenIntoAndKept) {
  struct Case {
    const char* name;
    unsigned minor;
    int error;  // of the write; 0 when it is taken
  };
  const Case cases[] = {{"null", 3, 0}, {"full", 7, ENOSPC}};
  const std::string folder = QFile::encodeName(dir.path()).toStdString();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder + '/' + c.name;
    if (::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, c.minor)) != 0)
      GTEST_SKIP() << "no device node can be made here: " << std::strerror(errno);
    const int probe = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (probe < 0) GTEST_SKIP() << "devices cannot be opened in this folder: " << std::strerror(errno);
    ::close(probe);
    std::string reason;
    EXPECT_EQ(xu::replaceFile(path, "discarded", &reason), c.error == 0) << reason;
    EXPECT_EQ(reason, c.error ? std::strerror(c.error) : "");
    struct stat status {};
    ASSERT_EQ(::lstat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    EXPECT_EQ(status.st_rdev, makedev(1, c.minor));
  }
  EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"full", "null"}));
}

// A link leads the bytes to its file, followed from its own folder even
// where its whole path is longer than the system takes, and stays a link; a
// link that cannot be followed is refused, never replaced as if it were the
// file.
TEST_F(FileReplacementTest, ALinkIsFollowedFromItsOwnFolderOrRefused) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // "f" first
    std::string written;  // empty when the write is refused, for `error`
    int error;
  };
  for (const size_t folderLength : {size_t(0), size_t(PATH_MAX - 2)}) {
    const std::string folder = folderLength ? deepFolder(folderLength) : QFile::encodeName(dir.path()).toStdString();
    ASSERT_FALSE(folder.empty()) << std::strerror(errno);
    const std::string path = folder + "/f";
    SCOPED_TRACE(std::to_string(path.size()) + "-byte path");
    const int folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folderFd, 0) << std::strerror(errno);
    ASSERT_EQ(::mkdirat(folderFd, "sub", 0700), 0) << std::strerror(errno);
    std::vector<Case> cases = {
        {"a link beside its file", {{"f", "g"}}, "g", 0},
        {"a link into a folder", {{"f", "sub/g"}}, "sub/g", 0},
        {"a chain, its second link relative to its own folder", {{"f", "sub/h"}, {"sub/h", "../g"}}, "g", 0},
        {"a link to a file not there yet", {{"f", "new"}}, "new", 0},
        {"a loop", {{"f", "h"}, {"h", "f"}}, "", ELOOP},
        {"a link to a folder", {{"f", "sub"}}, "", EISDIR},
    };
    // A link holds no more than the system takes as a path.
    if (folder.size() + 2 < PATH_MAX) cases.push_back({"an absolute link", {{"f", folder + "/g"}}, "g", 0});
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_TRUE(writeAt(folderFd, "g", "old") && writeAt(folderFd, "sub/g", "old"));
      for (const auto& link : c.links) ASSERT_EQ(::symlinkat(link.second.c_str(), folderFd, link.first.c_str()), 0);
      std::string reason;
      EXPECT_EQ(xu::replaceFile(path, "new", &reason), !c.written.empty()) << reason;
      EXPECT_EQ(kindAt(folderFd, "f"), static_cast<mode_t>(S_IFLNK));
      if (!c.written.empty()) {
        EXPECT_EQ(readAt(folderFd, c.written), "new");
      } else {
        EXPECT_EQ(reason, std::strerror(c.error));
      }
      for (const char* other : {"g", "sub/g"}) {
        if (other == c.written) continue;
        EXPECT_EQ(readAt(folderFd, other), "old") << other;
      }
      for (const auto& link : c.links) ::unlinkat(folderFd, link.first.c_str(), 0);
      ::unlinkat(folderFd, "new", 0);
      EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"g", "sub"}));
    }
    // Qt, which reaches files by their whole path, could not remove these.
    ::unlinkat(folderFd, "sub/g", 0);
    ::unlinkat(folderFd, "sub", AT_REMOVEDIR);
    ::unlinkat(folderFd, "g", 0);
    ::close(folderFd);
  }
}

// The bytes of a path given as a `std::string` are the name, whatever
// encoding they are not in.
TEST_F(FileReplacementTest, APathsBytesAreTheName) {
  const std::string folder = QFile::encodeName(dir.path()).toStdString();
  const std::string name = "std\xff\xfe";
  for (const char* bytes : {"a new file", "the file replaced"}) {
    SCOPED_TRACE(bytes);
    std::string reason;
    EXPECT_TRUE(xu::replaceFile(folder + '/' + name, bytes, &reason)) << reason;
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{name});
    const int folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    EXPECT_EQ(readAt(folderFd, name), bytes);
    ::close(folderFd);
  }
  // Qt, which names files by text, could not remove it.
  EXPECT_EQ(::unlink((folder + '/' + name).c_str()), 0);
}

#if defined(__x86_64__)
// Makes the system refuse every link from now on in this process, as one
// without /proc whose kernel lets only the privileged name a descriptor
// refuses the links that would name an unnamed file.
bool refuseEveryLink() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_linkat, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOENT),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}
#endif

// Where the unnamed file could not be named at the commit, it is named at
// the open instead, and the commit replaces the earlier file or makes the
// new one as ever.
TEST_F(FileReplacementTest, WhereAnUnnamedFileCannotBeNamedTheFileIsNamedFromTheStart) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the filter that refuses links is written for x86-64";
#else
  const QString path = file("model");
  ASSERT_TRUE(xu::replaceFile(path, QByteArray("earlier")));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0) << std::strerror(errno);
  if (child == 0) {
    if (!refuseEveryLink()) ::_exit(77);
    const bool replaced = xu::replaceFile(path, QByteArray("replaced")) && xu::replaceFile(file("new"), QByteArray("new"));
    ::_exit(replaced ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "this system takes no filter of system calls";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a replacement failed";
  EXPECT_EQ(readFile(path), QByteArray("replaced"));
  EXPECT_EQ(readFile(file("new")), QByteArray("new"));
  EXPECT_EQ(entries(), (QStringList{QStringLiteral("model"), QStringLiteral("new")}));
#endif
}

}  // namespace

namespace {

// How `body`, run in a child process, ended within `seconds`: "exit <n>",
// "killed by <signal>", or "still running" (the child is then killed).
std::string outcomeInChild(const std::function<int()>& body, int seconds = 5) {
  const pid_t child = ::fork();
  if (child < 0) return std::string("no child: ") + std::strerror(errno);
  if (child == 0) ::_exit(body());
  int status = 0;
  for (int waited = 0; waited < seconds * 100; ++waited) {
    if (::waitpid(child, &status, WNOHANG) == child) {
      if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
      return std::string("killed by ") + strsignal(WTERMSIG(status));
    }
    const timespec pause{0, 10 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  return "still running after " + std::to_string(seconds) + " s";
}

int pipeSignalsHandled = 0;
extern "C" void countPipeSignal(int) { ++pipeSignalsHandled; }

}  // namespace

// A FIFO whose reader went away fails the write with the system's reason,
// whatever the program does with SIGPIPE: the process goes on and its own
// handler never hears of it.
TEST_F(FileReplacementTest, AFifoWhoseReaderLeftFailsTheWriteAndTheProcessGoesOn) {
  struct Case {
    const char* name;
    void (*action)(int);
  };
  const Case cases[] = {{"SIGPIPE at its default action", SIG_DFL},
                        {"SIGPIPE ignored", SIG_IGN},
                        {"SIGPIPE handled", countPipeSignal}};
  const std::string folder = QFile::encodeName(dir.path()).toStdString();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string fifo = folder + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    const std::string outcome = outcomeInChild([&] {
      std::signal(SIGPIPE, c.action);
      const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      xu::FileReplacement replacement(fifo);
      if (reader < 0 || !replacement.open() || !replacement.write("read", 4)) return 10;
      ::close(reader);
      if (replacement.write("unread", 6) || replacement.commit()) return 11;
      if (replacement.errorString() != QLatin1String("Broken pipe")) return 12;
      return pipeSignalsHandled == 0 ? 0 : 13;
    });
    EXPECT_EQ(outcome, "exit 0");
    EXPECT_EQ(kindAt(AT_FDCWD, fifo), static_cast<mode_t>(S_IFIFO));
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"fifo"});
    ::unlink(fifo.c_str());
  }
}

namespace {

// Whether SIGPIPE is in the set of pending signals that /proc shows as
// `field`: "SigPnd", the calling thread's own; "ShdPnd", the process's.
bool pipeSignalPendingIn(const std::string& field) {
  std::ifstream status("/proc/thread-self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field + ':', 0) == 0)
      return (std::stoull(line.substr(field.size() + 1), nullptr, 16) >> (SIGPIPE - 1)) & 1;
  return false;
}

}  // namespace

// A reader that leaves while a write is under way (it takes 100 bytes of 20
// MB: the write has put part of its bytes through) fails that write, in one
// thread or in eight at once, and raises no SIGPIPE the program sees: its
// default action ends nothing, its handler hears nothing, and one that
// another sent while the program held SIGPIPE back stays pending, once.
TEST_F(FileReplacementTest, AReaderThatLeavesMidWriteFailsItAndTheProgramSeesNoSignal) {
  if (!std::ifstream("/proc/thread-self/status")) GTEST_SKIP() << "no /proc to see pending signals in";
  enum class Host { AtDefault, Handled, HeldOnePendingForTheProcess, HeldOnePendingForTheThread };
  struct Case {
    const char* name;
    Host host;
  };
  const Case cases[] = {{"SIGPIPE at its default action", Host::AtDefault},
                        {"SIGPIPE handled", Host::Handled},
                        {"SIGPIPE held back, one sent to the process", Host::HeldOnePendingForTheProcess},
                        {"SIGPIPE held back, one sent to the writing thread", Host::HeldOnePendingForTheThread}};
  const std::string folder = QFile::encodeName(dir.path()).toStdString();
  const std::string bytes(size_t{20} << 20, 'x');
  for (const Case& c : cases) {
    for (const int threads : {1, 8}) {
      SCOPED_TRACE(std::string(c.name) + ", threads: " + std::to_string(threads));
      std::vector<std::string> fifos;
      for (int i = 0; i < threads; ++i) {
        fifos.push_back(folder + "/fifo" + std::to_string(i));
        ASSERT_EQ(::mkfifo(fifos.back().c_str(), 0600), 0) << std::strerror(errno);
      }
      const std::string outcome = outcomeInChild(
          [&] {
            if (c.host == Host::Handled) std::signal(SIGPIPE, countPipeSignal);
            if (c.host == Host::HeldOnePendingForTheProcess || c.host == Host::HeldOnePendingForTheThread) {
              // Held back in every thread, as by a program that takes its signals with sigwait.
              sigset_t pipeSignal;
              ::sigemptyset(&pipeSignal);
              ::sigaddset(&pipeSignal, SIGPIPE);
              ::pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            }
            if (c.host == Host::HeldOnePendingForTheProcess) ::kill(::getpid(), SIGPIPE);
            std::atomic<int> failures{0};
            std::vector<std::thread> writers;
            for (int i = 0; i < threads; ++i) {
              writers.emplace_back([&, i] {
                const std::string& fifo = fifos[static_cast<size_t>(i)];
                const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                xu::FileReplacement replacement(fifo);
                if (reader < 0 || !replacement.open()) {
                  ++failures;
                  return;
                }
                size_t taken = 0;
                std::thread leaver([reader, &taken] { taken = ZE::Dialog::test::readThenLeave(reader, 100); });
                if (c.host == Host::HeldOnePendingForTheThread) ::pthread_kill(::pthread_self(), SIGPIPE);
                const bool written = replacement.write(bytes.data(), static_cast<qint64>(bytes.size()));
                leaver.join();
                // Left pending for this thread: only the one another sent it.
                const bool pending = pipeSignalPendingIn("SigPnd");
                if (taken != 100 || written || replacement.commit() ||
                    replacement.errorString() != QLatin1String("Broken pipe") ||
                    pending != (c.host == Host::HeldOnePendingForTheThread))
                  ++failures;
              });
            }
            for (std::thread& writer : writers) writer.join();
            if (failures != 0) return 10;
            if (pipeSignalsHandled != 0) return 11;
            if (pipeSignalPendingIn("ShdPnd") != (c.host == Host::HeldOnePendingForTheProcess)) return 12;
            return pipeSignalPendingIn("SigPnd") ? 13 : 0;
          },
          60);
      EXPECT_EQ(outcome, "exit 0");
      for (const std::string& fifo : fifos) EXPECT_EQ(kindAt(AT_FDCWD, fifo), static_cast<mode_t>(S_IFIFO));
      EXPECT_EQ(namesIn(folder).size(), fifos.size());
      for (const std::string& fifo : fifos) ::unlink(fifo.c_str());
    }
  }
}

namespace {

extern "C" void interruptOnly(int) {}

}  // namespace

// A write into a FIFO whose reader stays, cut short by a handled signal (no
// SA_RESTART) while it waits for room, raised no SIGPIPE of its own: the one
// another thread sent the writing thread meanwhile reaches the program's
// handler, once.
TEST_F(FileReplacementTest, ASigpipeSentWhileASignalCutsTheWriteShortReachesTheProgram) {
  const std::string fifo = QFile::encodeName(dir.path()).toStdString() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string outcome = outcomeInChild(
        [&] {
          std::signal(SIGPIPE, countPipeSignal);
          struct sigaction interrupt {};
          interrupt.sa_handler = interruptOnly;
          ::sigemptyset(&interrupt.sa_mask);
          ::sigaction(SIGUSR1, &interrupt, nullptr);  // no SA_RESTART: the write returns what it wrote
          const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
          const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
          if (reader < 0 || fd < 0) return 10;
          // The reader stays and takes the bytes slowly, so the write waits for room.
          std::atomic<bool> done{false};
          std::atomic<size_t> taken{0};
          std::thread slowReader([&] {
            char chunk[4096];
            while (!done) {
              const ssize_t got = ::read(reader, chunk, sizeof chunk);
              if (got > 0) taken += static_cast<size_t>(got);
              const timespec pause{0, 200 * 1000};
              ::nanosleep(&pause, nullptr);
            }
          });
          const pthread_t writer = ::pthread_self();
          std::atomic<bool> returned{false};
          std::thread sender([&] {
            while (taken < (size_t{256} << 10)) std::this_thread::yield();
            ::pthread_kill(writer, SIGPIPE);
            // Until one lands while the write waits for room (one that comes
            // while it writes cuts nothing, as with any write).
            while (!returned) {
              ::pthread_kill(writer, SIGUSR1);
              const timespec pause{0, 1000 * 1000};
              ::nanosleep(&pause, nullptr);
            }
          });
          const std::string bytes(size_t{20} << 20, 'x');
          const ssize_t written = xu::writeWithoutSigpipe(fd, bytes.data(), bytes.size());
          returned = true;
          sender.join();
          done = true;
          slowReader.join();
          ::close(fd);
          ::close(reader);
          if (written <= 0 || static_cast<size_t>(written) >= bytes.size()) return 11;  // not the case meant
          return pipeSignalsHandled == 1 ? 0 : 12;
        },
        60);
    EXPECT_EQ(outcome, "exit 0");
  }
}

// A reader that leaves and comes straight back, again and again (as a shell
// loop of `read -r line < fifo` does), while writes larger than a pipe holds
// go in: each write puts its bytes through or fails with EPIPE, and the
// program's SIGPIPE handler never runs, whether the reader left before a
// write or in its midst (the count written so far). The same through the
// descriptor the writers open, a FIFO opened blocking, and an anonymous
// pipe whose reader is opened anew through /proc.
TEST_F(FileReplacementTest, AReaderThatComesBackRaisesNoSignalTheProgramSees) {
  enum class Writer { OpenedInPlace, FifoOpenedBlocking, AnonymousPipe };
  const struct {
    const char* name;
    Writer writer;
  } cases[] = {{"the FIFO opened in place", Writer::OpenedInPlace},
               {"a FIFO opened blocking", Writer::FifoOpenedBlocking},
               {"an anonymous pipe", Writer::AnonymousPipe}};
  const std::string fifo = QFile::encodeName(dir.path()).toStdString() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.writer == Writer::AnonymousPipe && !std::ifstream("/proc/self/fd/0")) {
      std::cout << "[ SKIPPED  ] " << c.name << ": no /proc to open a pipe's reader anew" << std::endl;
      continue;
    }
    const std::string outcome = outcomeInChild(
        [&] {
          std::signal(SIGPIPE, countPipeSignal);
          // The reader there while the writer opens; the path the readers open.
          int first = -1, fd = -1;
          std::string readerPath = fifo;
          if (c.writer == Writer::AnonymousPipe) {
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0) return 10;
            first = ends[0];
            fd = ends[1];
            // A descriptor that names the pipe without reading it.
            const int named = ::open(("/proc/self/fd/" + std::to_string(first)).c_str(), O_PATH | O_CLOEXEC);
            if (named < 0) return 10;
            readerPath = "/proc/self/fd/" + std::to_string(named);
          } else {
            first = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (c.writer == Writer::FifoOpenedBlocking) {
              fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
            } else {
              xu::WriteTarget target(QByteArray::fromStdString(fifo));
              if (!target.find() || target.openInPlace(fd) != xu::WriteTarget::Opened::InPlace) fd = -1;
            }
          }
          if (first < 0 || fd < 0) return 11;
          std::atomic<bool> done{false};
          std::thread reader([&] {
            char line[512];
            while (!done) {
              const int opened = ::open(readerPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
              if (opened < 0) continue;
              pollfd ready{opened, POLLIN, 0};
              if (::poll(&ready, 1, 10) > 0) (void)::read(opened, line, sizeof line);
              ::close(opened);
            }
          });
          ::close(first);
          const std::string bytes(size_t{256} << 10, 'x');
          int whole = 0, partial = 0, refused = 0, other = 0;
          for (int write = 0; write < 4000 && partial < 50; ++write) {
            const ssize_t written = xu::writeWithoutSigpipe(fd, bytes.data(), bytes.size());
            if (written == static_cast<ssize_t>(bytes.size())) ++whole;
            else if (written > 0) ++partial;
            else if (written < 0 && errno == EPIPE) ++refused;
            else ++other;
          }
          done = true;
          reader.join();
          std::printf("%d whole, %d cut short by the reader leaving, %d refused\n", whole, partial, refused);
          std::fflush(stdout);
          // A blocking descriptor gets its flags back.
          if (c.writer == Writer::FifoOpenedBlocking && (::fcntl(fd, F_GETFL) & O_NONBLOCK) != 0) return 15;
          if (other != 0) return 12;
          ::close(fd);
          if (partial == 0) return 13;  // the case meant did not happen
          return pipeSignalsHandled == 0 ? 0 : 14;
        },
        120);
    EXPECT_EQ(outcome, "exit 0");
  }
}

namespace {

// A child process, killed and waited for when the test leaves it behind.
struct Child {
  ~Child() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  // Whether it ended by itself within `seconds` (0: already), its status
  // in `status`.
  bool endedWithin(int seconds, int& status) {
    for (int waited = 0;; ++waited) {
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return true;
      }
      if (waited >= seconds * 1000) return false;
      const timespec pause{0, 1000 * 1000};
      ::nanosleep(&pause, nullptr);
    }
  }
  pid_t pid = -1;
};

}  // namespace

// A program's own blocking FIFO shared with another process (as `exec
// 3>fifo` then `cat >&3` share it): while a write into it waits for room,
// the other process's blocking writes wait as ever and never fail, and the
// flags of the description, which both see, stay as they were, also when
// the writing process is killed while it waits.
TEST_F(FileReplacementTest, AWriteIntoAProgramsFifoChangesNothingItsOtherHoldersSee) {
  const std::string fifo = QFile::encodeName(dir.path()).toStdString() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0) << std::strerror(errno);
  const int shared = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(shared, 0) << std::strerror(errno);
  const int flags = ::fcntl(shared, F_GETFL);
  ASSERT_EQ(flags & O_NONBLOCK, 0);
  // One call far larger than what is read below: it waits for room
  // throughout.
  Child writer;
  writer.pid = ::fork();
  ASSERT_GE(writer.pid, 0) << std::strerror(errno);
  if (writer.pid == 0) {
    ::close(reader);
    const std::string bytes(size_t{64} << 20, 'w');
    ::_exit(xu::writeWithoutSigpipe(shared, bytes.data(), bytes.size()) > 0 ? 0 : 1);
  }
  // Under way once bytes are in the pipe.
  int queued = 0, status = 0;
  while (::ioctl(reader, FIONREAD, &queued) == 0 && queued == 0 && !writer.endedWithin(0, status))
    std::this_thread::yield();
  ASSERT_GT(queued, 0) << "the call ended at once: " << status;
  Child other;
  other.pid = ::fork();
  ASSERT_GE(other.pid, 0) << std::strerror(errno);
  if (other.pid == 0) {
    ::close(reader);
    const std::string line(100, 'o');
    int failed = 0;
    for (int i = 0; i < 300; ++i)
      if (::write(shared, line.data(), line.size()) != static_cast<ssize_t>(line.size())) ++failed;
    ::_exit(std::min(failed, 255));
  }
  // Taken a page a millisecond, so both wait for room.
  std::atomic<bool> stop{false};
  std::thread slowReader([&] {
    char page[4096];
    while (!stop) {
      (void)::read(reader, page, sizeof page);
      const timespec pause{0, 1000 * 1000};
      ::nanosleep(&pause, nullptr);
    }
  });
  const bool ended = other.endedWithin(30, status);
  stop = true;
  slowReader.join();
  EXPECT_TRUE(ended && WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "blocking writes of 100 bytes that failed, of 300";
  // The pipe fills again and the call waits for room: killed there.
  const timespec settle{0, 100 * 1000 * 1000};
  ::nanosleep(&settle, nullptr);
  ASSERT_FALSE(writer.endedWithin(0, status)) << "the call ended: not the case meant";
  ::kill(writer.pid, SIGTERM);
  ASSERT_TRUE(writer.endedWithin(10, status));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(::fcntl(shared, F_GETFL), flags);
  ::close(shared);
  ::close(reader);
}

// Two writers over one blocking FIFO description, one writing calls of 100
// bytes, the other calls of 1 MB, in two threads or in two processes, and a
// reader that leaves after 1 to 3 MB: each call puts its bytes through (the
// large one perhaps some of them) or fails with EPIPE, and no SIGPIPE
// reaches the program, whether it handles the signal or leaves it at its
// default action, which would end it.
TEST_F(FileReplacementTest, WritersSharingAFifoSeeNoSignalWhenItsReaderLeaves) {
  enum class Writers { Threads, Processes };
  const struct {
    const char* name;
    Writers writers;
    void (*action)(int);
  } cases[] = {{"two threads, SIGPIPE handled", Writers::Threads, countPipeSignal},
               {"two threads, SIGPIPE at its default action", Writers::Threads, SIG_DFL},
               {"two processes, SIGPIPE handled", Writers::Processes, countPipeSignal},
               {"two processes, SIGPIPE at its default action", Writers::Processes, SIG_DFL}};
  const std::string fifo = QFile::encodeName(dir.path()).toStdString() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  const int kRounds = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string outcome = outcomeInChild(
        [&] {
          std::signal(SIGPIPE, c.action);
          std::mt19937 random(93);
          std::uniform_int_distribution<size_t> leaveAfter(size_t{1} << 20, size_t{3} << 20);
          const std::string small(100, 's'), large(size_t{1} << 20, 'l');
          // Calls until one fails; 0 when that one failed with EPIPE.
          const auto writeUntilRefused = [&](int fd, const std::string& bytes) {
            for (;;) {
              const ssize_t written = xu::writeWithoutSigpipe(fd, bytes.data(), bytes.size());
              if (written < 0) return errno == EPIPE ? 0 : 1;
              if (written == 0 || (bytes.size() <= PIPE_BUF && written != static_cast<ssize_t>(bytes.size())))
                return 1;
            }
          };
          for (int round = 0; round < kRounds; ++round) {
            const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
            if (reader < 0 || fd < 0) return 10;
            // The small writer in a process of its own holds no reader.
            const pid_t smallWriter = c.writers == Writers::Processes ? ::fork() : 0;
            if (smallWriter < 0) return 11;
            if (c.writers == Writers::Processes && smallWriter == 0) {
              ::close(reader);
              // Its handler counts in its own copy of the count.
              ::_exit(writeUntilRefused(fd, small) != 0 ? 1 : pipeSignalsHandled != 0 ? 2 : 0);
            }
            const size_t leaving = leaveAfter(random);
            std::thread leaver([reader, leaving] {
              char piece[65536];
              pollfd readable{reader, POLLIN, 0};
              for (size_t taken = 0; taken < leaving && ::poll(&readable, 1, -1) > 0;) {
                const ssize_t got = ::read(reader, piece, std::min(sizeof piece, leaving - taken));
                if (got > 0) taken += static_cast<size_t>(got);
              }
              ::close(reader);
            });
            int smallFailed = 0, largeFailed = 0;
            if (c.writers == Writers::Threads) {
              std::thread smallThread([&] { smallFailed = writeUntilRefused(fd, small); });
              largeFailed = writeUntilRefused(fd, large);
              smallThread.join();
            } else {
              largeFailed = writeUntilRefused(fd, large);
              int status = 0;
              if (::waitpid(smallWriter, &status, 0) != smallWriter) return 11;
              if (WIFSIGNALED(status)) return 12;
              smallFailed = WEXITSTATUS(status) == 1;
              if (WEXITSTATUS(status) == 2) ++pipeSignalsHandled;
            }
            leaver.join();
            ::close(fd);
            if (smallFailed != 0 || largeFailed != 0) return 13;
            if (pipeSignalsHandled != 0) return 14;
          }
          return 0;
        },
        60);
    EXPECT_EQ(outcome, "exit 0");
  }
}

#if defined(__x86_64__)
namespace {

// Makes the system refuse the calls `calls` from now on in this process
// with `error`, as a sandbox's filter may answer calls it does not know.
bool refuseCalls(const std::vector<int>& calls, int error) {
  std::vector<sock_filter> filter = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  for (const int call : calls) {
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 1));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<unsigned>(error)));
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

}  // namespace
#endif

// Where a sandbox refuses a call a writer into a pipe could reach for
// besides write(2), a write that asks not to wait (pwritev2) or one that
// reads or sets a descriptor's flags (fcntl), answering ENOSYS, EOPNOTSUPP,
// EPERM or EINVAL, a blocking FIFO, a FIFO opened in place and an anonymous
// pipe still take every byte, and once their reader is gone the write fails
// with EPIPE, the process going on.
TEST_F(FileReplacementTest, CallsASandboxRefusesLeaveEveryByteWritten) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the filter that refuses calls is written for x86-64";
#else
  enum class Target { BlockingFifo, FifoOpenedInPlace, AnonymousPipe };
  const struct {
    const char* name;
    Target target;
  } targets[] = {{"a blocking FIFO", Target::BlockingFifo},
                 {"a FIFO opened in place", Target::FifoOpenedInPlace},
                 {"an anonymous pipe", Target::AnonymousPipe}};
  const struct {
    const char* name;
    int error;
  } answers[] = {{"ENOSYS", ENOSYS}, {"EOPNOTSUPP", EOPNOTSUPP}, {"EPERM", EPERM}, {"EINVAL", EINVAL}};
  const struct {
    const char* name;
    int call;
  } refusals[] = {{"pwritev2", SYS_pwritev2}, {"fcntl", SYS_fcntl}};
  const std::string fifo = QFile::encodeName(dir.path()).toStdString() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  std::string bytes(size_t{1} << 20, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
  for (const auto& target : targets) {
    for (const auto& refusal : refusals) {
      for (const auto& answer : answers) {
        SCOPED_TRACE(std::string(target.name) + ", " + refusal.name + " refused with " + answer.name);
        int reader = -1, fd = -1;
        if (target.target == Target::AnonymousPipe) {
          int ends[2];
          ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0) << std::strerror(errno);
          reader = ends[0];
          fd = ends[1];
        } else {
          reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
          ASSERT_GE(reader, 0) << std::strerror(errno);
          if (target.target == Target::BlockingFifo) {
            fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
          } else {
            xu::WriteTarget found(QByteArray::fromStdString(fifo));
            if (!found.find() || found.openInPlace(fd) != xu::WriteTarget::Opened::InPlace) fd = -1;
          }
          ASSERT_GE(fd, 0) << std::strerror(errno);
        }
        // The writer says whether its filter is on; then it is told when the
        // reader is gone.
        int toParent[2], toChild[2];
        ASSERT_EQ(::pipe2(toParent, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(toChild, O_CLOEXEC), 0);
        Child writer;
        writer.pid = ::fork();
        ASSERT_GE(writer.pid, 0) << std::strerror(errno);
        if (writer.pid == 0) {
          ::close(reader);
          const char filtered = refuseCalls({refusal.call}, answer.error) ? 'y' : 'n';
          if (::write(toParent[1], &filtered, 1) != 1 || filtered != 'y') ::_exit(1);
          const ssize_t size = static_cast<ssize_t>(bytes.size());
          if (xu::writeWithoutSigpipe(fd, bytes.data(), bytes.size()) != size) ::_exit(10);
          char gone = 0;
          if (::read(toChild[0], &gone, 1) != 1) ::_exit(11);
          if (xu::writeWithoutSigpipe(fd, bytes.data(), bytes.size()) != -1 || errno != EPIPE) ::_exit(12);
          ::_exit(0);
        }
        ::close(fd);
        char filtered = 0;
        const bool told = ::read(toParent[0], &filtered, 1) == 1;
        std::string taken;
        pollfd readable{reader, POLLIN, 0};
        char piece[65536];
        while (taken.size() < bytes.size() && ::poll(&readable, 1, 10 * 1000) > 0) {
          const ssize_t got = ::read(reader, piece, sizeof piece);
          if (got <= 0 && errno != EAGAIN) break;
          if (got > 0) taken.append(piece, static_cast<size_t>(got));
        }
        ::close(reader);
        (void)::write(toChild[1], "g", 1);
        int status = 0;
        const bool ended = writer.endedWithin(30, status);
        for (const int end : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(end);
        ASSERT_TRUE(told);
        if (filtered != 'y') GTEST_SKIP() << "this system takes no filter of system calls";
        EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << (!ended                ? std::string("still running")
                : WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                    : std::string(strsignal(WTERMSIG(status))));
        EXPECT_TRUE(taken == bytes) << taken.size() << " bytes taken";
      }
    }
  }
#endif
}

// A FIFO no process reads is refused at once, where an open would wait for a
// reader without end; it stays a FIFO and nothing is left beside it.
TEST_F(FileReplacementTest, AFifoNoProcessReadsIsRefusedAtOnce) {
  const std::string folder = QFile::encodeName(dir.path()).toStdString();
  const std::string fifo = folder + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  const std::string outcome = outcomeInChild([&] {
    std::string reason;
    if (xu::replaceFile(fifo, "nobody reads this", &reason)) return 10;
    return reason == "No process reads the FIFO" ? 0 : 11;
  });
  EXPECT_EQ(outcome, "exit 0");
  EXPECT_EQ(kindAt(AT_FDCWD, fifo), static_cast<mode_t>(S_IFIFO));
  EXPECT_EQ(namesIn(folder), std::vector<std::string>{"fifo"});
}

// A FIFO removed between the finding of the target and its open is created
// as any new file, never reported missing, and no write waits for a reader:
// here another thread makes and removes a FIFO at the path without end while
// the writer replaces it again and again.
TEST_F(FileReplacementTest, AFifoRemovedBeforeTheOpenIsCreatedAsANewFile) {
  const std::string path = QFile::encodeName(dir.path()).toStdString() + "/fifo";
  const std::string outcome = outcomeInChild(
      [&] {
        std::atomic<bool> done{false};
        std::thread toggler([&] {
          while (!done) {
            ::mkfifo(path.c_str(), 0600);
            ::unlink(path.c_str());
          }
        });
        int written = 0, otherwise = 0;
        for (int attempt = 0; attempt < 2000; ++attempt) {
          std::string reason;
          if (xu::replaceFile(path, "x", &reason)) ++written;
          // The first few other reasons are shown: the test says only how it ended.
          else if (reason != "No process reads the FIFO" && ++otherwise <= 3)
            std::fprintf(stderr, "unexpected failure: %s\n", reason.c_str());
        }
        done = true;
        toggler.join();
        return otherwise == 0 && written > 0 ? 0 : 10;
      },
      20);
  EXPECT_EQ(outcome, "exit 0");
}

// A chain of links is followed as far as the kernel follows one, 40 links,
// and refused past that.
TEST_F(FileReplacementTest, AChainOfMoreThanFortyLinksIsRefused) {
  const std::string folder = QFile::encodeName(dir.path()).toStdString();
  const int folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_TRUE(writeAt(folderFd, "l0", "old"));
  for (int i = 1; i <= 41; ++i)
    ASSERT_EQ(::symlinkat(("l" + std::to_string(i - 1)).c_str(), folderFd, ("l" + std::to_string(i)).c_str()), 0);
  std::string reason;
  EXPECT_TRUE(xu::replaceFile(folder + "/l40", "through 40 links", &reason)) << reason;
  EXPECT_EQ(readAt(folderFd, "l0"), "through 40 links");
  EXPECT_FALSE(xu::replaceFile(folder + "/l41", "through 41 links", &reason));
  EXPECT_EQ(reason, std::strerror(ELOOP));
  EXPECT_EQ(readAt(folderFd, "l0"), "through 40 links");
  EXPECT_EQ(kindAt(folderFd, "l41"), static_cast<mode_t>(S_IFLNK));
  ::close(folderFd);
}

// In a sticky folder all may write (as /tmp), only a link of this process's
// user or of the folder's owner is followed, and a FIFO or a file of another
// user is not written, whatever this machine's protections say: otherwise
// anyone could plant there a link to a file only root may write and have a
// program run by root overwrite it. Elsewhere links of any owner lead on.
TEST_F(FileReplacementTest, AnotherUsersEntryInAStickyFolderAllMayWriteIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give entries to another user";
  const uid_t other = 65534;
  const std::string folder = QFile::encodeName(dir.path()).toStdString();
  ASSERT_EQ(::mkdir((folder + "/private").c_str(), 0700), 0);
  const std::string secret = folder + "/private/secret";
  struct Case {
    const char* name;
    mode_t folderMode;
    uid_t folderOwner;
    mode_t kind;  // of the entry written through
    uid_t entryOwner;
    bool written;
  };
  const Case cases[] = {
      {"another user's link in a sticky folder all may write", 01777, 0, S_IFLNK, other, false},
      {"this user's own link there", 01777, 0, S_IFLNK, 0, true},
      {"the folder owner's link there", 01777, other, S_IFLNK, other, true},
      {"another user's link in a folder that is not sticky", 0777, 0, S_IFLNK, other, true},
      {"another user's link in a sticky folder only its owner writes", 01755, 0, S_IFLNK, other, true},
      {"another user's FIFO in a sticky folder all may write", 01777, 0, S_IFIFO, other, false},
      {"another user's file in a sticky folder all may write", 01777, 0, S_IFREG, other, false},
      {"the folder owner's file there", 01777, other, S_IFREG, other, true},
      {"another user's file in a folder that is not sticky", 0777, 0, S_IFREG, other, true},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(xu::replaceFile(secret, "root's"));
    const std::string shared = folder + "/shared" + std::to_string(++number);
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
    ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
    const std::string entry = shared + "/entry";
    int reader = -1;
    if (c.kind == S_IFLNK) {
      ASSERT_EQ(::symlink(secret.c_str(), entry.c_str()), 0);
    } else if (c.kind == S_IFIFO) {
      ASSERT_EQ(::mkfifo(entry.c_str(), 0666), 0);
      reader = ::open(entry.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } else {
      ASSERT_TRUE(xu::replaceFile(entry, "theirs"));
      ASSERT_EQ(::chmod(entry.c_str(), 0666), 0);
    }
    ASSERT_EQ(::lchown(entry.c_str(), c.entryOwner, c.entryOwner), 0);
    std::string reason;
    EXPECT_EQ(xu::replaceFile(entry, "new", &reason), c.written) << reason;
    EXPECT_EQ(kindAt(AT_FDCWD, entry), c.kind);
    const int folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (c.kind == S_IFLNK) {
      EXPECT_EQ(readAt(folderFd, "private/secret"), c.written ? "new" : "root's");
    }
    if (c.kind == S_IFREG) {
      EXPECT_EQ(readAt(AT_FDCWD, entry), c.written ? "new" : "theirs");
    }
    if (reader >= 0) {
      char received[16] = {};
      EXPECT_LE(::read(reader, received, sizeof received), 0) << received;
      ::close(reader);
    }
    ::close(folderFd);
    if (!c.written) {
      EXPECT_EQ(reason.rfind(std::strerror(EACCES), 0), 0u) << reason;
      EXPECT_NE(reason.find("\"entry\""), std::string::npos) << reason;
    }
    EXPECT_EQ(namesIn(shared), std::vector<std::string>{"entry"});
    EXPECT_EQ(namesIn(folder + "/private"), std::vector<std::string>{"secret"});
  }
}

// The kernel's protection of links looks only at the link a path ends on and
// at each link that one's text ends on: a link on the way to the file, even
// another user's in a sticky folder all may write, is followed, as it is
// when the kernel opens the path.
TEST_F(FileReplacementTest, OnlyTheLinksAPathEndsOnAreHeldToTheirOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give links to another user";
  const uid_t other = 65534;
  const std::string folder = QFile::encodeName(dir.path()).toStdString();
  const int folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folderFd, 0);
  for (const char* made : {"shared", "target", "target/a", "plain"}) ASSERT_EQ(::mkdirat(folderFd, made, 0755), 0);
  ASSERT_EQ(::fchmodat(folderFd, "shared", 01777, 0), 0);
  ASSERT_TRUE(writeAt(folderFd, "target/f", "old"));
  const struct {
    const char* name;
    const char* text;
    uid_t owner;
  } links[] = {{"shared/L", "../target", other},   // another user's link to a folder
               {"shared/L2", "../target/f", other},  // and to a file
               {"shared/K", "L2", 0},                // this user's, leading to another's
               {"shared/K2", "L/t5", 0},             // this user's, through another's
               {"plain/M", "../shared/L/t4", 0},
               {"plain/M2", "../shared/L2", 0}};
  for (const auto& link : links) {
    ASSERT_EQ(::symlinkat(link.text, folderFd, link.name), 0) << link.name;
    ASSERT_EQ(::fchownat(folderFd, link.name, link.owner, link.owner, AT_SYMLINK_NOFOLLOW), 0) << link.name;
  }
  struct Case {
    const char* path;
    const char* written;  // the file that gets the bytes; null when refused
  };
  const Case cases[] = {
      {"shared/L/t1", "target/t1"},
      {"shared/L/../t2", "t2"},
      {"shared/L/a/t3", "target/a/t3"},
      {"plain/M", "target/t4"},
      {"shared/K2", "target/t5"},
      {"shared/L2", nullptr},
      {"shared/K", nullptr},
      {"plain/M2", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string reason;
    EXPECT_EQ(xu::replaceFile(folder + '/' + c.path, "new", &reason), c.written != nullptr) << reason;
    if (c.written) {
      EXPECT_EQ(readAt(folderFd, c.written), "new");
    } else {
      EXPECT_EQ(reason, std::string(std::strerror(EACCES)) +
                            ": the link \"L2\" belongs to another user in a sticky folder all may write");
    }
    EXPECT_EQ(readAt(folderFd, "target/f"), "old");
  }
  EXPECT_EQ(namesIn(folder + "/shared"), (std::vector<std::string>{"K", "K2", "L", "L2"}));
  ::close(folderFd);
}
