// The tool given folders whose names are bytes of no encoding: a topic
// folder and an output root are reached under those bytes, never under a
// decoded name, and give what the same folders under plain names give.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../support/folder_names.h"

namespace {

using test::namesIn;

struct ByteRun {
  int exitCode = -1;
  std::string log;
};

// Runs the tool with arguments passed as they stand (QProcess would encode
// them from QStrings, which cannot hold such bytes).
ByteRun runToolWithBytes(const std::vector<std::string>& arguments) {
  std::vector<char*> argv{const_cast<char*>(VX_TOOL)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return ByteRun{};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipeEnds[1], STDERR_FILENO);
    ::execv(VX_TOOL, argv.data());
    ::_exit(127);
  }
  ::close(pipeEnds[1]);
  ByteRun run;
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    run.log.append(buffer, static_cast<size_t>(got));
  }
  ::close(pipeEnds[0]);
  int status = 0;
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

void copyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
  ASSERT_TRUE(in && out) << from << " -> " << to;
}

// Each sentence file of a language folder with its lines as a set (the
// order of sentences is random).
using SentenceFiles = std::map<std::string, std::multiset<std::string>>;

SentenceFiles sentenceFiles(const std::string& folder) {
  SentenceFiles files;
  for (const std::string& name : namesIn(folder)) {
    std::ifstream in(folder + "/" + name, std::ios::binary);
    std::multiset<std::string>& lines = files[name];
    for (std::string line; std::getline(in, line);) lines.insert(line);
  }
  return files;
}

const std::string kExamples = VX_TEST_DIR "/../examples/topics";

TEST(ByteNamedFolders, ATopicFolderAndAnOutputRootNamedByBytesGiveWhatPlainNamesGive) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const std::string work = scratch.path().toStdString();
  // QTemporaryDir removes by decoded names, which miss these folders.
  struct RemoveAll {
    const std::string& folder;
    ~RemoveAll() {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  } removeAll{work};
  // The example topics under a plain name, and the reference runs over them.
  const std::string plainTopics = work + "/top";
  ASSERT_EQ(::mkdir(plainTopics.c_str(), 0700), 0);
  for (const std::string& name : namesIn(kExamples)) copyFile(kExamples + "/" + name, plainTopics + "/" + name);
  const std::string plainOut = work + "/out/";
  ASSERT_EQ(::mkdir(plainOut.c_str(), 0700), 0);
  std::map<std::string, SentenceFiles> expected;
  for (const char* language : {"enu", "frf"}) {
    ASSERT_EQ(::mkdir((plainOut + language).c_str(), 0700), 0);
    const ByteRun reference = runToolWithBytes({language, plainOut, plainTopics});
    ASSERT_EQ(reference.exitCode, 0) << reference.log;
    expected[language] = sentenceFiles(plainOut + language);
    ASSERT_FALSE(expected[language].empty());
  }

  const struct {
    const char* topics;  // under the scratch folder; nullptr: the plain one
    const char* out;
  } cases[] = {
      {"top\xff\xfe", nullptr},
      {nullptr, "out\xfe/"},
      {"t\xe9l\xe9", "\xc3(\xa0/"},
  };
  std::set<std::string> made{"top", "out"};
  for (const auto& c : cases) {
    std::string topics = plainTopics;
    if (c.topics) {
      topics = work + "/" + c.topics;
      ASSERT_EQ(::mkdir(topics.c_str(), 0700), 0);
      for (const std::string& name : namesIn(kExamples)) copyFile(kExamples + "/" + name, topics + "/" + name);
    }
    const std::string out = c.out ? work + "/" + c.out : work + "/run" + std::to_string(&c - cases) + "/";
    ASSERT_EQ(::mkdir(out.c_str(), 0700), 0);
    for (const char* language : {"enu", "frf"}) {
      SCOPED_TRACE(topics + " " + out + " " + language);
      ASSERT_EQ(::mkdir((out + language).c_str(), 0700), 0);
      const ByteRun run = runToolWithBytes({language, out, topics});
      EXPECT_EQ(run.exitCode, 0) << run.log;
      EXPECT_EQ(sentenceFiles(out + language), expected[language]);
    }
    // Nothing was made under a decoded name.
    made.insert(topics.substr(work.size() + 1));
    made.insert(out.substr(work.size() + 1, out.size() - work.size() - 2));
    const std::vector<std::string> names = namesIn(work);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), made);
  }
}

}  // namespace
