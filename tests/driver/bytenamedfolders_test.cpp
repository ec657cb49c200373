// The tool given folders whose names are bytes of no encoding: a topic
// folder and an output root are reached under those bytes, never under a
// decoded name, and give what the same folders under plain names give.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "../support/folder_names.h"
#include "byte_tool_run.h"

namespace {

using test::ByteRun;
using test::namesIn;
using test::runToolWithBytes;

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
  const test::ByteScratch scratch;
  ASSERT_TRUE(scratch.isValid());
  const std::string& work = scratch.path();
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
