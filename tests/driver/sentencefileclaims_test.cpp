// Two topics whose sentence files a link, or a second name of a FIFO or a
// device, makes one: the topic loaded first keeps the file, the later one is refused
// and the run fails, however the paths reach it and whatever bytes name them.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "byte_tool_run.h"
#include "sentencefileclaims.h"

namespace {

using test::ByteRun;
using test::runToolWithBytes;
using ZE::Dialog::SentenceFileClaims;

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  ASSERT_TRUE(file.good()) << path;
}

std::multiset<std::string> linesOf(const std::string& path) {
  std::multiset<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.insert(line);
  return lines;
}

// Whether a file under `folder` (links not followed) holds `text`.
bool anyFileHolds(const std::string& folder, const std::string& text) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.symlink_status().type() != std::filesystem::file_type::regular) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (content.find(text) != std::string::npos) return true;
  }
  return false;
}

const std::string kEarlierLine = "(u model:standard app: topic:a lang:frf line:3) premier";
const std::string kLaterLine = "(u model:standard app: topic:z lang:frf line:3) dernier";

TEST(SentenceFilesMadeOneByLinks, TheTopicLoadedFirstKeepsTheFileAndTheLaterOneIsRefused) {
  const test::ByteScratch scratch;
  ASSERT_TRUE(scratch.isValid());
  const std::string& work = scratch.path();
  // "a" loads first, "z" last; the topics between keep the run's threads
  // busy, so the earlier file is usually written before the later one is
  // looked at.
  const std::string topics = work + "/in";
  ASSERT_EQ(::mkdir(topics.c_str(), 0700), 0);
  writeFile(topics + "/a_frf.top", "topic: ~a ()\nlanguage: frf\nu:(premier) un\n");
  for (int i = 1; i <= 4; ++i)
    writeFile(topics + "/f" + std::to_string(i) + "_frf.top",
              "topic: ~f" + std::to_string(i) + " ()\nlanguage: frf\nu:([bonjour salut coucou] [robot ami] {toi}) oui\n");
  writeFile(topics + "/z_frf.top", "topic: ~z ()\nlanguage: frf\nu:(dernier) deux\n");

  const std::string sameFile =
      "\\[E\\] Dialog.ContentTester: Not writing [^\\n]*/frf/z_frf.slm for [^\\n]*/in/z_frf.top: [^\\n]*the topic "
      "\"a\" of [^\\n]*/in/a_frf.top was written there already";
  // Paths are under each case's output root, itself named by bytes that are
  // not UTF-8; "else\xfe" is another folder beside "frf".
  const struct {
    const char* name;
    std::vector<const char*> files;                          // made beforehand, as by an earlier run
    std::vector<std::pair<const char*, const char*>> links;  // a link and its text
    std::vector<std::pair<const char*, const char*>> names;  // a second name and the file it names
    const char* earlierLines;                                // the file that holds the earlier topic's lines
    const char* laterLines;                                  // the later topic's, when it is written
    std::string refusal;                                     // logged when it is not
  } cases[] = {
      {"a link to the earlier topic's file, not there yet", {}, {{"frf/z_frf.slm", "a_frf.slm"}}, {},
       "frf/a_frf.slm", nullptr, sameFile},
      {"a link to the earlier topic's file, there from an earlier run", {"frf/a_frf.slm"},
       {{"frf/z_frf.slm", "a_frf.slm"}}, {}, "frf/a_frf.slm", nullptr, sameFile},
      {"the earlier topic's place a link to the later one's", {}, {{"frf/a_frf.slm", "z_frf.slm"}}, {},
       "frf/z_frf.slm", nullptr, sameFile},
      {"a link to a link", {}, {{"frf/y", "a_frf.slm"}, {"frf/z_frf.slm", "y"}}, {}, "frf/a_frf.slm", nullptr,
       sameFile},
      {"two links into another folder, to one file not there",
       {}, {{"frf/a_frf.slm", "../else\xfe/t\xff.slm"}, {"frf/z_frf.slm", "../else\xfe/t\xff.slm"}}, {},
       "else\xfe/t\xff.slm", nullptr, sameFile},
      {"a link through a link to the output folder", {},
       {{"else\xfe/alias", "../frf"}, {"frf/z_frf.slm", "../else\xfe/alias/a_frf.slm"}}, {}, "frf/a_frf.slm",
       nullptr, sameFile},
      // Two files: a second name of a plain file is replaced by a rename as
      // any name is, so both are written; and links to two files whose
      // names read alike once decoded.
      {"a second name of the earlier topic's file", {"frf/a_frf.slm"}, {}, {{"frf/z_frf.slm", "frf/a_frf.slm"}},
       "frf/a_frf.slm", "frf/z_frf.slm", ""},
      {"links to two files named by other bytes that are not UTF-8", {},
       {{"frf/a_frf.slm", "../else\xfe/\xfe.slm"}, {"frf/z_frf.slm", "../else\xfe/\xff.slm"}}, {},
       "else\xfe/\xfe.slm", "else\xfe/\xff.slm", ""},
      // A place that cannot be found is no file to compare: refused with the
      // reason, the other files written.
      {"a loop of links", {}, {{"frf/z_frf.slm", "z_frf.slm"}}, {}, "frf/a_frf.slm", nullptr,
       "\\[E\\] [^\\n]*Cannot open [^\\n]*/frf/z_frf.slm for writing: Too many levels of symbolic links"},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = work + "/out" + std::to_string(index++) + "\xff/";
    for (const char* folder : {"", "frf", "else\xfe"}) ASSERT_EQ(::mkdir((root + folder).c_str(), 0700), 0);
    for (const char* file : c.files) writeFile(root + file, "from an earlier run\n");
    for (const auto& link : c.links) ASSERT_EQ(::symlink(link.second, (root + link.first).c_str()), 0);
    for (const auto& name : c.names) ASSERT_EQ(::link((root + name.second).c_str(), (root + name.first).c_str()), 0);

    const ByteRun run = runToolWithBytes({"frf", root, topics});
    EXPECT_EQ(run.exitCode, c.laterLines ? 0 : 1) << run.log;
    EXPECT_EQ(linesOf(root + c.earlierLines), std::multiset<std::string>{kEarlierLine}) << run.log;
    if (c.laterLines) {
      EXPECT_EQ(linesOf(root + c.laterLines), std::multiset<std::string>{kLaterLine});
      EXPECT_EQ(run.log.find("Not writing"), std::string::npos) << run.log;
    } else {
      EXPECT_FALSE(anyFileHolds(root, "topic:z")) << "the later topic's lines were written";
      EXPECT_TRUE(std::regex_search(run.log, std::regex(c.refusal))) << run.log;
    }
    for (const auto& link : c.links) {
      struct stat status {};
      EXPECT_EQ(::lstat((root + link.first).c_str(), &status), 0);
      EXPECT_TRUE(S_ISLNK(status.st_mode)) << link.first << " is no longer a link";
    }
  }
}

// In process: a later path is compared with the place and the file as they
// were when the earlier one was claimed, so the answer is the same whether
// the earlier file was written by then (replaced by a rename: a new inode at
// its place) or not.
TEST(SentenceFileClaimsTest, TheAnswerDoesNotDependOnHowFarTheWritingWent) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string folder = dir.path().toStdString() + "/";
  const QByteArray earlier = QByteArray::fromStdString(folder + "a.slm");
  const QByteArray later = QByteArray::fromStdString(folder + "z.slm");
  // What the writer does to the earlier file: a new file renamed over it.
  const auto writeEarlier = [&] {
    writeFile(folder + "new.slm", "written\n");
    ASSERT_EQ(::rename((folder + "new.slm").c_str(), earlier.constData()), 0);
  };
  const struct {
    const char* name;
    std::function<void()> make;
    bool sameFile;
  } cases[] = {
      {"a link to a file not there yet", [&] { ASSERT_EQ(::symlink("a.slm", later.constData()), 0); }, true},
      {"a link to a file there",
       [&] {
         writeFile(earlier.toStdString(), "before\n");
         ASSERT_EQ(::symlink("a.slm", later.constData()), 0);
       },
       true},
      {"a second name of a FIFO",
       [&] {
         ASSERT_EQ(::mkfifo(earlier.constData(), 0600), 0);
         ASSERT_EQ(::link(earlier.constData(), later.constData()), 0);
       },
       true},
      {"a second name of a plain file",
       [&] {
         writeFile(earlier.toStdString(), "before\n");
         ASSERT_EQ(::link(earlier.constData(), later.constData()), 0);
       },
       false},
      {"another file",
       [&] {
         writeFile(earlier.toStdString(), "before\n");
         writeFile(later.toStdString(), "before\n");
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(earlier.constData());
    ::unlink(later.constData());
    c.make();
    SentenceFileClaims claims;
    const SentenceFileClaims::Lookup first = claims.find(earlier);
    ASSERT_FALSE(first.unknown) << first.reason.toStdString();
    ASSERT_EQ(first.earlier, -1);
    claims.claim(first, SentenceFileClaims::Claim{earlier, "a.top", "a", 0});
    EXPECT_EQ(claims.find(later).earlier, c.sameFile ? 0 : -1) << "before the earlier file was written";
    writeEarlier();
    EXPECT_EQ(claims.find(later).earlier, c.sameFile ? 0 : -1) << "after";
    EXPECT_EQ(claims.find(earlier).earlier, 0);
  }

  // A place that cannot be found is unknown, with the reason, and is no
  // other file; claimed, its path is still known by its text.
  SentenceFileClaims claims;
  const QByteArray missing = QByteArray::fromStdString(folder + "missing/a.slm");
  const SentenceFileClaims::Lookup unknown = claims.find(missing);
  EXPECT_TRUE(unknown.unknown);
  EXPECT_EQ(unknown.earlier, -1);
  EXPECT_EQ(unknown.reason.toStdString(), std::strerror(ENOENT));
  claims.claim(unknown, SentenceFileClaims::Claim{missing, "a.top", "a", -1});
  EXPECT_EQ(claims.find(missing).earlier, 0);
  EXPECT_EQ(claims.find(earlier).earlier, -1);
}

}  // namespace
