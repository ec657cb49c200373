// The statistical model generator end to end: the built program run on small
// corpora into a folder that already holds a model. A model it writes must
// read back as written; a run that fails leaves the earlier model as it was.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <map>
#include <string>
#include <vector>

#include "matching/statisticalfiles.h"
#include "matching/statisticalsim.h"
#include "modelfolder.h"
#include "xu/path.h"

using namespace ZE::Dialog;

namespace {

struct GeneratorRun {
  int exitCode = -1;  // -1 when the program did not end normally (a crash)
  std::string errors;
};

// Runs the generator with `userFolder` as its user data folder (which may
// hold a lemma table in place of the project's); `fileBlocks` > 0 caps the
// size of the files it writes (in the shell's 512-byte blocks), with the
// signal of that limit ignored so that a write fails as on a full disk.
GeneratorRun runGenerator(const QStringList& arguments, const QString& userFolder, int fileBlocks) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("VANTOREX_USER_DATA_DIR", userFolder);
  process.setProcessEnvironment(environment);
  if (fileBlocks > 0)
    process.start("/bin/sh",
                  QStringList{"-c", QString("trap '' XFSZ; ulimit -f %1 && exec \"$0\" \"$@\"").arg(fileBlocks),
                              QStringLiteral(VX_SIMMODELGEN)} + arguments);
  else
    process.start(QStringLiteral(VX_SIMMODELGEN), arguments);
  EXPECT_TRUE(process.waitForFinished(60000));
  GeneratorRun run;
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.errors = process.readAllStandardError().toStdString();
  return run;
}

// Every file under `root` (relative path → bytes).
std::map<std::string, std::string> filesUnder(const QString& root) {
  std::map<std::string, std::string> files;
  QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    files[QDir(root).relativeFilePath(path).toStdString()] = readFile(path.toStdString());
  }
  return files;
}

// The files added, removed or changed between two listings.
std::vector<std::string> changedFiles(const std::map<std::string, std::string>& before,
                                      const std::map<std::string, std::string>& after) {
  std::vector<std::string> changed;
  for (const auto& file : before) {
    auto now = after.find(file.first);
    if (now == after.end() || now->second != file.second) changed.push_back(file.first);
  }
  for (const auto& file : after)
    if (!before.count(file.first)) changed.push_back(file.first);
  return changed;
}

std::vector<std::string> lines(const std::string& path) {
  std::vector<std::string> all;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) all.push_back(line);
  return all;
}

struct CorpusCase {
  const char* name;
  const char* language;
  const char* corpus;  // nullptr: the corpus of the shipped English model
  const char* lemmas;  // the generator's English lemma table; nullptr: the project's
  int fileBlocks;      // > 0: the generator's files are capped at that size
  int exitCode;
  const char* error;   // part of the message of a failed run
  // For a run that succeeds: the rules as the model indexes them, and a
  // sentence with the rule it ranks first.
  std::map<int, std::vector<std::string>> rules;
  const char* input;
  int best;
};

}  // namespace

TEST(ModelGenerator, CorporaGiveAModelThatReadsBackOrAClearErrorThatKeepsTheEarlierModel) {
  const std::string shippedCorpus = std::string(VX_TEST_DIR) + "/../apps/simmodelgen/corpus_enu.txt";
  const CorpusCase cases[] = {
      {"a rule without words", "enu", "10\n", nullptr, 0, 1, "no rule holds a word", {}, nullptr, 0},
      {"a rule of an apostrophe", "enu", "10 '\n", nullptr, 0, 1, "no rule holds a word", {}, nullptr, 0},
      {"a language without a stemmer", "xx", nullptr, nullptr, 0, 1, "unsupported language", {}, nullptr, 0},
      {"a word holding a tab", "enu", "10 hello\tthere\n20 hello world\n30 good night\n", nullptr, 0, 0, nullptr,
       {{10, {"hello there"}}, {20, {"hello world"}}, {30, {"good night"}}}, "hello there", 10},
      {"a lemma holding a blank", "enu", "10 i am gonna go\n20 good night\n", "gonna\ngoing to\n", 0, 1,
       "holds white space", {}, nullptr, 0},
      {"lines ending in a blank and CR LF", "enu", "10 hello there \r\n20 good night\r\n30 hello world\r\n", nullptr, 0,
       0, nullptr, {{10, {"hello there"}}, {20, {"good night"}}, {30, {"hello world"}}}, "good night", 20},
      {"a dictionary that cannot be written whole", "enu", nullptr, nullptr, 1, 1, "cannot write", {}, nullptr, 0},
      // The shipped corpus's dictionary and idf fit in three blocks, its
      // matrix does not: the matrix writer reports the cut itself.
      {"a matrix file cut short", "enu", nullptr, nullptr, 3, 1, "model.conf: File too large", {}, nullptr, 0},
  };
  QTemporaryDir user;
  xu::path::setUserDataFolder(user.path().toStdString());
  xu::path::setDataFolders({std::string(VX_TEST_DIR) + "/../data"});
  // One case; an assertion that fails ends that case only.
  auto check = [&](const CorpusCase& c) {
    QTemporaryDir work;
    const std::string root = work.path().toStdString() + "/out";
    writeModelFolder(root, "enu", handModel(), "0\n1\na\n1 0\n");
    const auto earlier = filesUnder(QString::fromStdString(root));
    std::string corpus = shippedCorpus;
    if (c.corpus) {
      corpus = work.path().toStdString() + "/corpus.txt";
      std::ofstream(corpus, std::ios::binary) << c.corpus;
    }
    QString generatorUser = user.path();
    if (c.lemmas) {
      generatorUser = work.path() + "/user";
      QDir().mkpath(generatorUser + "/dialog/lemmatizer/enu");
      std::ofstream((generatorUser + "/dialog/lemmatizer/enu/lemma").toStdString(), std::ios::binary) << c.lemmas;
    }
    const GeneratorRun run = runGenerator({c.language, QString::fromStdString(corpus), QString::fromStdString(root)},
                                          generatorUser, c.fileBlocks);
    ASSERT_EQ(run.exitCode, c.exitCode) << run.errors;
    if (c.exitCode != 0) {
      EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors;
      EXPECT_EQ(changedFiles(earlier, filesUnder(QString::fromStdString(root))), std::vector<std::string>{});
      return;
    }
    // Nothing but the model's files is left behind.
    const std::string folder = root + "/" + c.language + "/model/";
    EXPECT_EQ(QDir(QString::fromStdString(folder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"dictionary", "idf", "index", "model", "model.conf"}));
    // The dictionary reads back as written: each line one word, at its line.
    const std::vector<std::string> written = lines(folder + "dictionary");
    const std::map<std::string, int> read = read_dictionary(folder + "dictionary");
    ASSERT_EQ(read.size(), written.size());
    for (size_t i = 0; i < written.size(); ++i) {
      auto found = read.find(written[i]);
      ASSERT_NE(found, read.end()) << "line " << i << ": \"" << written[i] << "\"";
      EXPECT_EQ(found->second, static_cast<int>(i)) << written[i];
    }
    StatisticalSim sim;
    ASSERT_TRUE(sim.setModel(root, c.language));
    ASSERT_TRUE(sim.loadDialogVectorsFromFile("index", c.rules, c.language, false));
    sim.activateAllRules();
    std::vector<SimilarityGroup> groups;
    ASSERT_EQ(sim.matchInput(c.input, groups, c.language), 1);
    ASSERT_FALSE(groups.empty());
    EXPECT_EQ(groups[0].rules, std::vector<int>{c.best}) << c.input << " (" << groups[0].similarity << ")";
  };
  for (const CorpusCase& c : cases) {
    SCOPED_TRACE(c.name);
    check(c);
  }
  xu::path::resetFolders();
}

// An output root whose name is bytes of no encoding gets its model there,
// with nothing else left (no staging folder under a decoded name).
TEST(ModelGenerator, AnOutputRootNamedByItsBytesGetsTheModel) {
  QTemporaryDir work, user;
  const std::string root = work.path().toStdString() + "/out\xff\xfe";
  const std::string corpus = work.path().toStdString() + "/corpus.txt";
  std::ofstream(corpus, std::ios::binary) << "10 hello there\n20 good night\n30 hello world\n";
  // QProcess takes its arguments as text: the bytes go through posix_spawn.
  const std::string program = VX_SIMMODELGEN, errors = work.path().toStdString() + "/errors";
  std::vector<std::string> environment{"VANTOREX_USER_DATA_DIR=" + user.path().toStdString()};
  for (char** entry = environ; *entry; ++entry)
    if (std::string(*entry).rfind("VANTOREX_USER_DATA_DIR=", 0) != 0) environment.emplace_back(*entry);
  std::vector<char*> arguments{const_cast<char*>(program.c_str()), const_cast<char*>("enu"),
                               const_cast<char*>(corpus.c_str()), const_cast<char*>(root.c_str()), nullptr};
  std::vector<char*> variables;
  for (std::string& entry : environment) variables.push_back(entry.data());
  variables.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, arguments.data(), variables.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  std::vector<std::string> beside;
  for (const auto& entry : std::filesystem::directory_iterator(work.path().toStdString()))
    beside.push_back(entry.path().filename().string());
  std::sort(beside.begin(), beside.end());
  EXPECT_EQ(beside, (std::vector<std::string>{"corpus.txt", "errors", "out\xff\xfe"}));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(errors);
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    written.push_back(entry.path().lexically_relative(root).string());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"enu", "enu/model", "enu/model/dictionary", "enu/model/idf",
                                               "enu/model/index", "enu/model/model", "enu/model/model.conf"}));
  StatisticalSim sim;
  EXPECT_TRUE(sim.setModel(root, "enu"));
  // Qt, which names files by text, could not remove it.
  std::filesystem::remove_all(root);
}
