// Every file the library writes, written again in a child process whose files
// may not grow past half the earlier file (the way a full disk cuts a write):
// the writer must report the failure, log it with the file and the system's
// reason, and leave the earlier file as it was, with no temporary file beside
// it. Small outputs (below any write buffer) and large ones.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <Eigen/Dense>

#include "compiler/ruletree.h"
#include "elements/wiki/wikielement.h"
#include "matching/rulevectorindex.h"
#include "matching/semanticprojection.h"
#include "matching/statisticalfiles.h"
#include "matching/wordsensemodel.h"
#include "model/dialogmodel.h"
#include "parser/dialogparser.h"
#include "xu/log.h"

using namespace ZE::Dialog;

namespace {

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A word per number, letters only (the tokenizer keeps it whole).
std::string wordOf(int number) {
  std::string word = "w";
  do {
    word += static_cast<char>('a' + number % 26);
    number /= 26;
  } while (number > 0);
  return word;
}

std::string topicText(int rules) {
  std::string text = "topic: ~cut ()\nlanguage: enu\n";
  for (int i = 0; i < rules; ++i)
    text += "u:(" + wordOf(3 * i) + " " + wordOf(3 * i + 1) + " [" + wordOf(3 * i + 2) + " please]) answer " +
            wordOf(i) + "\n";
  return text;
}

// A compiled model of a topic of `rules` rules.
struct CompiledModel {
  explicit CompiledModel(int rules) {
    DialogParser parser;
    QList<ParsedCommand> records;
    QList<Error> errors;
    QStringList includes;
    EXPECT_TRUE(parser.parseContent(QByteArray::fromStdString(topicText(rules)), QStringLiteral("cut.top"), records,
                                    errors, includes));
    model.execute(records);
    model.compile();
    topics = model.getTopics("enu");
  }
  DialogModel model{DataManagerPtr(), ServicePtr(), ServicePtr()};
  QList<boost::shared_ptr<RuleTree>> topics;
};

// How the child's write ended.
enum Outcome { kReported = 0, kAnsweredAsWritten = 1, kReportedWithoutLog = 2, kChildFailed = 3 };

const char* describe(int outcome) {
  switch (outcome) {
    case kReported: return "reported";
    case kAnsweredAsWritten: return "answered as written";
    case kReportedWithoutLog: return "reported without a level-2 log naming the file and the reason";
    default: return "the child process failed";
  }
}

// Runs `write` in a child process whose files may not pass `limit` bytes
// (SIGXFSZ ignored: the write fails instead of ending the process).
// A writer that answers nothing reports through its log alone.
int writeUnderLimit(rlim_t limit, const std::string& path, bool answers, const std::function<bool()>& write) {
  const pid_t child = ::fork();
  if (child < 0) return kChildFailed;
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited {};
    ::getrlimit(RLIMIT_FSIZE, &limited);
    limited.rlim_cur = limit;
    if (::setrlimit(RLIMIT_FSIZE, &limited) != 0) ::_exit(kChildFailed);
    xu::log::CapturingSink log;
    bool written = false;
    try {
      written = write();
    } catch (...) {
      written = false;
    }
    bool logged = false;
    for (const auto& record : log.records())
      logged = logged || (record.level == 2 && record.text.find(path) != std::string::npos &&
                          record.text.find(std::strerror(EFBIG)) != std::string::npos);
    if (!answers) written = !logged;
    ::_exit(written ? kAnsweredAsWritten : logged ? kReported : kReportedWithoutLog);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return kChildFailed;
  return WEXITSTATUS(status);
}

struct WriterCase {
  const char* name;
  // Writes the file at `path`, small or large; false (or an exception) when
  // it reports a failure.
  std::function<bool(const QString& path, bool large)> write;
  // Whether `write` answers; one that does not reports through its log.
  bool answers = true;
  // Whether the file can be made larger than a write buffer.
  bool hasLarge = true;
};

class CutWritesTest : public ::testing::Test {
protected:
  QTemporaryDir out;
  CompiledModel small{3};
  CompiledModel large{600};
  int wikiRound = 0;

  DialogModel& model(bool isLarge) { return isLarge ? large.model : small.model; }
  const QList<boost::shared_ptr<RuleTree>>& topics(bool isLarge) { return isLarge ? large.topics : small.topics; }

  std::vector<WriterCase> cases() {
    return {
        {"archive",
         [this](const QString& path, bool isLarge) {
           model(isLarge).serialize(path);
           return true;
         }},
        {"grammar",
         [this](const QString& path, bool isLarge) { return model(isLarge).generateBNF("g", path, topics(isLarge)); }},
        {"template",
         [this](const QString& path, bool isLarge) { return model(isLarge).generatePot(path, topics(isLarge)); }},
        // The graph names the start of the automaton only: always small.
        {"graph", [this](const QString& path, bool isLarge) { return model(isLarge).generateDOT("g", path); }, true,
         false},
        {"json", [this](const QString& path, bool isLarge) { return model(isLarge).generateJSON(path); }},
        {"rule vectors",
         [](const QString& path, bool isLarge) {
           const int count = isLarge ? 400 : 2;
           std::vector<std::vector<double>> vectors(count, std::vector<double>(isLarge ? 40 : 2, 0.125));
           RuleWordTable words;
           std::map<int, int> index;
           for (int rule = 0; rule < count; ++rule) {
             words[rule] = {wordOf(rule)};
             index[rule] = rule;
           }
           return save_index(vectors, words, index, path.toStdString());
         }},
        {"matrix",
         [](const QString& path, bool isLarge) {
           return write_mat_data(path.toStdString(), Eigen::MatrixXd::Constant(isLarge ? 100 : 2, isLarge ? 200 : 2, 0.5));
         }},
        {"integer matrix",
         [](const QString& path, bool isLarge) {
           return write_mat_data(path.toStdString().c_str(),
                                 Eigen::MatrixXi::Constant(isLarge ? 100 : 2, isLarge ? 200 : 2, 12345));
         }},
        {"word senses",
         [](const QString& path, bool) {
           WordSenseModel senses;
           senses.dim = 200;
           senses.lambda = 0.125;
           senses.missingWeight = 0.5;
           return write_wordsense_model(path.toStdString().c_str(), senses);
         },
         true, false},
        {"pair similarities",
         [this](const QString& path, bool isLarge) {
           const QString input = out.filePath(isLarge ? QStringLiteral("pairs-large") : QStringLiteral("pairs-small"));
           QFile pairs(input);
           if (!pairs.exists() && pairs.open(QIODevice::WriteOnly)) {
             pairs.write("header\n");
             for (int i = 0; i < (isLarge ? 2000 : 2); ++i) pairs.write("1 2 3\n3 1 2\n");
             pairs.close();
           }
           compute_pair_similarities(input.toStdString(), path.toStdString());
           return true;
         },
         false},
        {"wiki missing fields",
         [this](const QString& path, bool isLarge) {
           // Each round lists fields the file does not hold yet, so each writes.
           ++wikiRound;
           WikiContext context;
           context.missingFieldsPath = QFile::encodeName(path).toStdString();
           const QString padding(isLarge ? 300 : 1, QLatin1Char('x'));
           for (int i = 0; i < (isLarge ? 100 : 2); ++i)
             context.recordMissingField(QStringLiteral("box"), padding + QString::number(wikiRound * 1000 + i));
           context.writeMissingFields();
           return true;
         },
         false},
    };
  }
};

TEST_F(CutWritesTest, AWriteCutShortIsReportedAndKeepsTheEarlierFile) {
  for (const WriterCase& writer : cases()) {
    for (const bool isLarge : {false, true}) {
      if (isLarge && !writer.hasLarge) continue;
      const std::string label = std::string(writer.name) + (isLarge ? ", large" : ", small");
      SCOPED_TRACE(label);
      const QString folder = out.filePath(QString::fromStdString(label));
      ASSERT_TRUE(QDir().mkpath(folder));
      const QString path = folder + QStringLiteral("/file");
      ASSERT_TRUE(writer.write(path, isLarge));
      const QByteArray earlier = readFile(path);
      ASSERT_GT(earlier.size(), 1);
      if (isLarge) {
        EXPECT_GT(earlier.size(), 16 * 1024) << "larger than any write buffer but the archive's";
      }

      const int outcome = writeUnderLimit(static_cast<rlim_t>(earlier.size() / 2), path.toStdString(),
                                          writer.answers, [&] { return writer.write(path, isLarge); });
      EXPECT_EQ(outcome, kReported) << describe(outcome);
      const QByteArray now = readFile(path);
      EXPECT_TRUE(now == earlier) << "the earlier file of " << earlier.size() << " bytes now holds " << now.size();
      EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("file")});
    }
  }
}

}  // namespace
