// Sentence files written by the model facade from a topic built by hand:
// the order of rule blocks, the line format, limits, languages without
// spaces and files that cannot be written.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <boost/make_shared.hpp>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <iostream>
#endif

#include "../compiler/automaton_support.h"
#include "compiler/modelrule.h"
#include "compiler/nfabuilder.h"
#include "compiler/ruletree.h"
#include "model/dialogmodel.h"
#include "model/sentencefile.h"
#include "model/topicsentences.h"
#include "generation/walkrandom.h"
#include "semantic_support.h"
#include "shown_log.h"
#include "slm_reader.h"
#include "special_files.h"
#include "xu/log.h"

using namespace ZE::Dialog;
using namespace ZE::Dialog::test;

namespace {

#if defined(__linux__)
// Writes past `bytes` fail (as a write error: SIGXFSZ is ignored meanwhile)
// while it lives.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) : handler(std::signal(SIGXFSZ, SIG_IGN)) {
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    struct rlimit limited = previous;
    limited.rlim_cur = bytes;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, handler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
  void (*handler)(int);
  struct rlimit previous {};
};
#endif

class SentenceFileTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }

  ModelRule* addRule(int type, int line, const QString& stream, int depth = 0) {
    const int id = static_cast<int>(rules.size());
    rules.emplace_back(new ModelRule(id, topic->getName(), topic->getLanguage(), 0, line, type, depth,
                                     RuleModel::Standard));
    ModelRule* rule = rules.back().get();
    if (type == RuleType::Concept) rule->setConceptName(QStringLiteral("colour"));
    rule->setInputNfa(pool.build(builder, stream, id));
    topic->addRule(rule);
    return rule;
  }
  QString description(int type, int line, int depth = 0) {
    QString kind = ModelRule::typeName(type, depth, QStringLiteral("colour"));
    return kind + QStringLiteral(" model:standard app: topic:greetings lang:") + topic->getLanguage() +
           QStringLiteral(" line:") + QString::number(line);
  }
  QString path(const char* name) const { return dir.path() + QLatin1Char('/') + QString::fromUtf8(name); }

  QTemporaryDir dir;
  DialogModel model{DataManagerPtr(), ServicePtr(), ServicePtr()};
  boost::shared_ptr<RuleTree> topic = boost::make_shared<RuleTree>("enu", "greetings");
  ElementPool pool;
  NfaBuilder builder;
  std::vector<std::unique_ptr<ModelRule>> rules;
};

TEST_F(SentenceFileTest, BlocksComeByRuleTypeAndProposalsAreLeftOut) {
  addRule(RuleType::Concept, 9, "{ ( red blue ) }");
  addRule(RuleType::SubRule, 8, "{ ( yes no ) }", 1);
  addRule(RuleType::Proposal, 7, "{ shall we play }");
  addRule(RuleType::Private, 6, "{ secret }");
  addRule(RuleType::PriorityTrigger, 5, "{ first [ please ] }");
  addRule(RuleType::Trigger, 4, "{ ( hello hi ) there }");
  addRule(RuleType::Trigger, 3, "{ bye }");
  const ShownLog shown("Dialog.Model.personalData");
  xu::log::CapturingSink sink;

  EXPECT_EQ(model.generateSentences(path("greetings_enu.slm"), topic, -1), 10);
  const std::vector<SentenceBlock> expected{
      {description(RuleType::Trigger, 4), {"hello there", "hi there"}},
      {description(RuleType::Trigger, 3), {"bye"}},
      {description(RuleType::PriorityTrigger, 5), {"first", "first please"}},
      {description(RuleType::Private, 6), {"secret"}},
      {description(RuleType::SubRule, 8, 1), {"yes", "no"}},
      {description(RuleType::Concept, 9), {"red", "blue"}},
  };
  EXPECT_EQ(readSentenceBlocks(path("greetings_enu.slm")), expected);

  std::vector<std::string> info;
  for (const auto& record : sink.records())
    if (record.category == "Dialog.Model.personalData") info.push_back(record.text);
  ASSERT_EQ(info.size(), 2u);
  EXPECT_EQ(info[0], "Generating sentences from topic greetings enu... ");
  EXPECT_EQ(info[1].rfind("10 sentences generated and saved to " + path("greetings_enu.slm").toStdString() + " (", 0), 0u);
  EXPECT_EQ(sink.records()[0].function, "ZE::Dialog::TopicSentences::write");
}

TEST_F(SentenceFileTest, LimitPerRuleAndLongFiles) {
  // 8^5 sentences: far more than one write buffer.
  const char* big = "{ ( a b c d e f g h ) ( i j k l m n o p ) ( q r s t u v w x ) ( y z aa bb cc dd ee ff ) "
                    "( gg hh ii jj kk ll mm nn ) }";
  addRule(RuleType::Trigger, 3, big);
  addRule(RuleType::Trigger, 4, "{ ( one two three ) }");
  EXPECT_EQ(model.generateSentences(path("limited.slm"), topic, 2), 4);
  std::vector<SentenceBlock> blocks = readSentenceBlocks(path("limited.slm"));
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].second.size(), 2);
  EXPECT_EQ(blocks[1].second.size(), 2);

  EXPECT_EQ(model.generateSentences(path("all.slm"), topic, 0), 32768 + 3);
  blocks = readSentenceBlocks(path("all.slm"));
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].second.size(), 32768);
  EXPECT_TRUE(blocks[0].second.contains("h p x ff nn"));
}

TEST_F(SentenceFileTest, LinesLongerThanTheWriteBufferArriveWhole) {
  // Short lines to fill the buffer partly, then lines longer than all of it.
  const QByteArray huge(1300 * 1024, 'w');
  QByteArray expected;
  {
    SentenceFile file(path("long.slm"));
    file.setRule(QStringLiteral("u line:1"));
    for (int i = 0; i < 5000; ++i) {
      const QByteArray word = "word" + QByteArray::number(i);
      file.writeLine(word.constData(), word.size());
      expected += "(u line:1) " + word + "\n";
      if (i % 2000 == 1999) {
        file.writeLine(QString::fromLatin1(huge));
        expected += "(u line:1) " + huge + "\n";
      }
    }
    EXPECT_TRUE(file.close());
  }
  QFile written(path("long.slm"));
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_TRUE(written.readAll() == expected);
#if defined(__linux__)
  // Room reserved ahead of the writes (files past one buffer) is given back.
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(path("long.slm")).constData(), &info), 0);
  EXPECT_EQ(info.st_size, expected.size());
  EXPECT_LT(static_cast<qint64>(info.st_blocks) * 512, expected.size() + (qint64{1} << 20));
#endif
}

TEST_F(SentenceFileTest, FilesOpenTogetherKeepTheirOwnLines) {
  // On this thread a file alone, two open at once, then one alone again; on
  // another thread one meanwhile. Each passes one buffer, so the two open
  // together flush between each other's lines.
  const auto fill = [](SentenceFile& file, const char* name, int from, int to, QByteArray& expected) {
    for (int i = from; i < to; ++i) {
      const QByteArray line = QByteArray(name) + QByteArray(300, 'x') + QByteArray::number(i);
      file.writeLine(line.constData(), line.size());
      expected += "(r) " + line + "\n";
    }
  };
  constexpr int kLines = 8000;  // about 2.4 MB per file
  std::map<std::string, QByteArray> expected;
  const auto alone = [&](const char* name, QByteArray& lines) {
    SentenceFile file(path(name));
    file.setRule(QStringLiteral("r"));
    fill(file, name, 0, kLines, lines);
    EXPECT_TRUE(file.close()) << name;
  };
  QByteArray otherLines;
  std::thread other([&] { alone("other.slm", otherLines); });
  alone("first.slm", expected["first.slm"]);
  {
    SentenceFile a(path("a.slm"));
    SentenceFile b(path("b.slm"));
    a.setRule(QStringLiteral("r"));
    b.setRule(QStringLiteral("r"));
    for (int part = 0; part < 4; ++part) {
      fill(a, "a.slm", part * kLines / 4, (part + 1) * kLines / 4, expected["a.slm"]);
      fill(b, "b.slm", part * kLines / 4, (part + 1) * kLines / 4, expected["b.slm"]);
    }
    EXPECT_TRUE(b.close());
    EXPECT_TRUE(a.close());
  }
  alone("last.slm", expected["last.slm"]);
  other.join();
  expected["other.slm"] = otherLines;
  for (const auto& file : expected) {
    QFile written(path(file.first.c_str()));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << file.first;
    EXPECT_TRUE(written.readAll() == file.second) << file.first;
  }
}

TEST_F(SentenceFileTest, LanguagesWithoutSpacesLoseTheirSpaces) {
  topic = boost::make_shared<RuleTree>("jpj", "greetings");
  addRule(RuleType::Trigger, 3, "{ kon ni chiwa }");
  DialogModel::addLanguageWithoutSpaces("jpj");
  model.generateSentences(path("jpj.slm"), topic, -1);
  DialogModel::removeLanguageWithoutSpaces("jpj");
  model.generateSentences(path("spaced.slm"), topic, -1);
  EXPECT_EQ(readSentenceBlocks(path("jpj.slm"))[0].second, QSet<QString>{"konnichiwa"});
  EXPECT_EQ(readSentenceBlocks(path("spaced.slm"))[0].second, QSet<QString>{"kon ni chiwa"});
}

TEST_F(SentenceFileTest, TopicWithoutSentencesGivesAnEmptyFile) {
  addRule(RuleType::Proposal, 3, "{ shall we play }");
  QFile stale(path("proposals.slm"));
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.write("old content\n");
  stale.close();
  EXPECT_EQ(model.generateSentences(path("proposals.slm"), topic, -1), 0);
  EXPECT_EQ(QFileInfo(path("proposals.slm")).size(), 0);
}

TEST_F(SentenceFileTest, TheTargetIsReplacedWholeOrNotAtAll) {
  addRule(RuleType::Trigger, 3, "{ ( a b c d e f g h ) ( i j k l m n o p ) ( q r s t u v w x ) ( y z aa bb cc dd ee ff ) }");
  const QString target = path("greetings_enu.slm");
  QFile old(target);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old\n");
  old.close();
  const auto oldKept = [&] {
    QFile file(target);
    return file.open(QIODevice::ReadOnly) && file.readAll() == "old\n";
  };
  const auto folder = [&] { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); };

  {  // Abandoned before `close`: the lines were not all written.
    SentenceFile file(target);
    file.setRule(QStringLiteral("u"));
    file.writeLine(QStringLiteral("half"));
    EXPECT_TRUE(file.flush());
  }
  EXPECT_TRUE(oldKept());
  EXPECT_EQ(folder(), QStringList{"greetings_enu.slm"});

#if defined(__linux__)
  {  // A write that fails half-way (here past a file-size limit of 64 KiB).
    xu::log::CapturingSink sink;
    qint64 written = 0;
    {
      FileSizeLimit limit(64 * 1024);
      written = model.generateSentences(target, topic, -1);
    }
    EXPECT_EQ(written, -1);
    EXPECT_TRUE(oldKept());
    EXPECT_EQ(folder(), QStringList{"greetings_enu.slm"});
  }
#endif

  // A whole write replaces the file, readable as any new file of the user.
  QFile reference(path("reference"));
  ASSERT_TRUE(reference.open(QIODevice::WriteOnly));
  reference.close();
  EXPECT_EQ(model.generateSentences(target, topic, -1), 4096);
  EXPECT_EQ(readSentenceBlocks(target)[0].second.size(), 4096);
  EXPECT_EQ(QFile::permissions(target), QFile::permissions(path("reference")));
  EXPECT_EQ(folder(), (QStringList{"greetings_enu.slm", "reference"}));
}

TEST_F(SentenceFileTest, TargetsOfTheLongestNamesAreWritten) {
  // Names of 255 bytes (the most a file name may hold), in ASCII and in
  // two-byte characters, and two of one long stem open at once: each
  // temporary name must be cut short and still be a name of its own.
  const QString ascii = QString(251, QLatin1Char('a')) + QStringLiteral(".slm");
  const QString accented = QString(125, QChar(0xE9)) + QStringLiteral("x.slm");
  const QString sibling = QString(251, QLatin1Char('a')).left(250) + QStringLiteral("b.slm");
  ASSERT_EQ(QFile::encodeName(ascii).size(), 255);
  ASSERT_EQ(QFile::encodeName(accented).size(), 255);
  {
    SentenceFile first(path(ascii.toUtf8().constData()));
    SentenceFile second(path(sibling.toUtf8().constData()));
    for (SentenceFile* file : {&first, &second}) {
      ASSERT_TRUE(file->isOpen()) << file->errorString().toStdString();
      file->setRule(QStringLiteral("u"));
      file->writeLine(QStringLiteral("hello"));
    }
    EXPECT_TRUE(first.close());
    EXPECT_TRUE(second.close());
  }
  SentenceFile third(path(accented.toUtf8().constData()));
  ASSERT_TRUE(third.isOpen()) << third.errorString().toStdString();
  third.setRule(QStringLiteral("u"));
  third.writeLine(QStringLiteral("hello"));
  EXPECT_TRUE(third.close());
  QStringList expected{ascii, sibling, accented};
  expected.sort();
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
  EXPECT_EQ(readSentenceBlocks(path(accented.toUtf8().constData()))[0].second, QSet<QString>{QStringLiteral("hello")});
}

#if defined(__linux__)
TEST_F(SentenceFileTest, AFailedWriteEndsTheRulesWalkAtOnce) {
  // 4^10 lines of each rule, past a file-size limit of 64 KiB: the first
  // failed write ends the walk, on the flat road and on the general
  // walker's (a wildcard takes the rule there).
  const QString groups = "( a b c d ) ( a b c d ) ( a b c d ) ( a b c d ) ( a b c d ) ";
  ModelRule* plain = addRule(RuleType::Trigger, 3, "{ " + groups + groups + "}");
  ModelRule* general = addRule(RuleType::Trigger, 4, "{ " + groups + groups + "* }");
  FileSizeLimit limit(64 * 1024);
  for (ModelRule* rule : {plain, general}) {
    xu::log::CapturingSink sink;
    SentenceFile file(path("big.slm"));
    file.setRule(QStringLiteral("u"));
    const int64_t lines = rule->writeSentenceLines(-1, file);
    EXPECT_FALSE(file.isWriting());
    // What fills the buffer twice at most, not the rule's million lines.
    EXPECT_LT(lines, 200000) << rule->getLine();
    EXPECT_FALSE(file.close());
  }
  EXPECT_FALSE(QFile::exists(path("big.slm")));
}
#endif

#if defined(__linux__)
// A target that is no plain file: a link stays a link and the file it leads
// to gets the lines (its temporary file beside that file), a FIFO or a
// device is written into, a socket and a FIFO no process reads are refused.
// Nothing is left beside any of them.
TEST_F(SentenceFileTest, TargetsThatAreNotPlainFilesAreWrittenThroughOrRefused) {
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("out")));
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("elsewhere")));
  const QString target = path("out/greetings_enu.slm");
  const QByteArray targetBytes = QFile::encodeName(target);
  const auto names = [&](const char* folder) {
    return QDir(path(folder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                        QDir::Name);
  };
  struct Case {
    const char* name;
    std::function<bool()> make;  // false when this system cannot make it
    QString refusal;             // empty when the lines are written
    mode_t kind;                 // of the target afterwards
  };
  int reader = -1;
  const Case cases[] = {
      {"a link to a file in another folder",
       [&] { return QFile(path("elsewhere/real.slm")).open(QIODevice::WriteOnly) &&
                    QFile::link(QStringLiteral("../elsewhere/real.slm"), target); },
       QString(), S_IFLNK},
      {"a link to no file yet", [&] { return QFile::link(path("elsewhere/real.slm"), target); }, QString(), S_IFLNK},
      {"a FIFO with a reader",
       [&] { return (reader = test::makeFifoWithReader(targetBytes)) >= 0; },
       QString(), S_IFIFO},
      {"a device", [&] { return ::mknod(targetBytes.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0; }, QString(),
       S_IFCHR},
      {"a FIFO no process reads", [&] { return ::mkfifo(targetBytes.constData(), 0600) == 0; },
       QStringLiteral("No process reads the FIFO"), S_IFIFO},
      {"a socket", [&] { return test::makeSocket(targetBytes); },
       QStringLiteral("Is a socket, which cannot be written"), S_IFSOCK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!test::madeOrSkipped(c.name, c.make(), targetBytes)) continue;
    SentenceFile file(target);
    EXPECT_EQ(file.isOpen(), c.refusal.isEmpty());
    EXPECT_EQ(file.errorString(), c.refusal);
    file.setRule(QStringLiteral("u"));
    file.writeLine(QStringLiteral("hello"));
    EXPECT_EQ(file.close(), c.refusal.isEmpty());
    struct stat status {};
    ASSERT_EQ(::lstat(targetBytes.constData(), &status), 0);
    EXPECT_EQ(status.st_mode & S_IFMT, c.kind);
    if (c.kind == S_IFLNK) {
      EXPECT_EQ(readSentenceBlocks(path("elsewhere/real.slm")), (std::vector<SentenceBlock>{{"u", {"hello"}}}));
      EXPECT_EQ(names("elsewhere"), QStringList{"real.slm"});
    }
    if (reader >= 0) {
      char received[64] = {};
      EXPECT_EQ(::read(reader, received, sizeof received - 1), 10);
      EXPECT_STREQ(received, "(u) hello\n");
      ::close(reader);
      reader = -1;
    }
    EXPECT_EQ(names("out"), QStringList{"greetings_enu.slm"});
    ::unlink(targetBytes.constData());
    QFile::remove(path("elsewhere/real.slm"));
  }
}
#endif

#if defined(__linux__)
// A FIFO whose reader leaves fails the file with the reason; the process,
// SIGPIPE at its default action, goes on.
TEST_F(SentenceFileTest, AFifoWhoseReaderLeftFailsTheFileNotTheProcess) {
  const QByteArray fifo = QFile::encodeName(path("greetings_enu.slm"));
  const int reader = makeFifoWithReader(fifo);
  ASSERT_GE(reader, 0) << std::strerror(errno);
  void (*const kept)(int) = std::signal(SIGPIPE, SIG_DFL);
  SentenceFile file(path("greetings_enu.slm"));
  EXPECT_TRUE(file.isOpen()) << file.errorString().toStdString();
  ::close(reader);
  file.setRule(QStringLiteral("u"));
  file.writeLine(QStringLiteral("hello"));
  EXPECT_FALSE(file.close());
  EXPECT_EQ(file.errorString(), QStringLiteral("Broken pipe"));
  std::signal(SIGPIPE, kept);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{"greetings_enu.slm"});
}
#endif

TEST_F(SentenceFileTest, AFileThatCannotBeOpenedIsReportedNotClaimed) {
  addRule(RuleType::Trigger, 3, "{ hello }");
  xu::log::CapturingSink sink;
  EXPECT_EQ(model.generateSentences(path("missing/greetings_enu.slm"), topic, -1), -1);
  EXPECT_FALSE(QDir(path("missing")).exists());
  bool reported = false;
  for (const auto& record : sink.records()) {
    EXPECT_EQ(record.text.find("saved to"), std::string::npos);
    if (record.level == 2 && record.text.rfind("Cannot open " + path("missing/greetings_enu.slm").toStdString(), 0) == 0)
      reported = true;
  }
  EXPECT_TRUE(reported);
  EXPECT_EQ(model.generateSentences(path("none.slm"), boost::shared_ptr<RuleTree>(), -1), -1);
}

TEST(SentenceFileFromTopicTest, PunctuationIsWrittenAlikeOnEveryRoad) {
  // Plain words take the flat road, a dynamic concept the general walker:
  // both write a mark as its own word, with one blank on each side.
  const char* text =
      "topic: ~punct ()\nlanguage: enu\n"
      "dynamic: dyn\n"
      "concept:(polite) [please \"thank you!\"]\n"
      "u:(how are you?) fine\n"
      "u:(hello, robot) x\n"
      "u:(hello, robot {~dyn}) y\n"
      "u:(is it \"rainy, today\") no\n"
      "u:(~polite, robot) ok\n";
  DialogModel model{DataManagerPtr(), ServicePtr(), ServicePtr()};
  const boost::shared_ptr<RuleTree> topic = model.execute(semantic_support::records(text));
  ASSERT_TRUE(topic);
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/punct_enu.slm");
  EXPECT_EQ(model.generateSentences(path, topic, -1), 8);

  const auto description = [](const char* kind, int line) {
    return QString::fromUtf8(kind) + QStringLiteral(" model:standard app: topic:punct lang:enu line:") +
           QString::number(line);
  };
  const std::vector<SentenceBlock> expected{
      {description("u", 5), {"how are you ?"}},
      {description("u", 6), {"hello , robot"}},
      {description("u", 7), {"hello , robot"}},
      {description("u", 8), {"is it rainy , today"}},
      {description("u", 9), {"please , robot", "thank you ! , robot"}},
      {description("concept polite", 4), {"please", "thank you !"}},
  };
  EXPECT_EQ(readSentenceBlocks(path), expected);
}

// A file set up ahead (as the tool does while it loads the next topic) holds
// the lines writing it at once gives, whatever the road of each rule.
class TopicSentencesTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    WalkRandom::setFixedSeed(7);
  }
  void TearDown() override { WalkRandom::clearFixedSeed(); }

  // A fresh model loaded with `text`, and its topic.
  static boost::shared_ptr<RuleTree> load(std::unique_ptr<DialogModel>& model, const char* text) {
    model.reset(new DialogModel(DataManagerPtr(), ServicePtr(), ServicePtr()));
    return model->execute(semantic_support::records(text));
  }
  QByteArray bytes(const char* name) const {
    QFile file(dir.path() + QLatin1Char('/') + QString::fromUtf8(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
  }
  QString path(const char* name) const { return dir.path() + QLatin1Char('/') + QString::fromUtf8(name); }

  QTemporaryDir dir;
};

constexpr const char* kPlainTopic =
    "topic: ~plain ()\nlanguage: enu\n"
    "concept:(colour) [red blue green \"dark red\"]\n"
    "u:([hello hi hey] robot {please}) x\n"
    "u:(my favourite colour is ~colour) y\n"
    "u:([a b c d e f g h] [i j k l m n o p] [q r s t u v w x] {y} ~colour) z\n"
    "proposal: shall we play\n"
    "u:(bye) w\n"
    "  u1:([yes no] {thanks}) v\n";

TEST_F(TopicSentencesTest, ADetachedFileIsWrittenLaterOnAnotherThreadAsAtOnce) {
  std::unique_ptr<DialogModel> model;
  boost::shared_ptr<RuleTree> topic = load(model, kPlainTopic);
  ASSERT_TRUE(topic);
  const int atOnce = model->generateSentences(path("at-once.slm"), topic, -1);
  ASSERT_GT(atOnce, 2000);

  topic = load(model, kPlainTopic);
  TopicSentences later(path("later.slm"), topic, -1);
  ASSERT_TRUE(later.prepare(size_t{64} << 20));
  EXPECT_TRUE(later.isDetached());
  // The model, its rules and automata go; the C library's generator is
  // reseeded on the writing thread and must be left as it is.
  topic.reset();
  model.reset();
  int written = 0;
  int drawnAfter = 0;
  std::srand(5);
  const int drawnFirst = std::rand();
  std::thread writer([&] {
    std::srand(5);
    written = later.write();
    drawnAfter = std::rand();
  });
  writer.join();
  EXPECT_EQ(written, atOnce);
  EXPECT_EQ(drawnAfter, drawnFirst);
  EXPECT_TRUE(bytes("later.slm") == bytes("at-once.slm"));
  EXPECT_EQ(later.write(), -1);  // once only
}

TEST_F(TopicSentencesTest, AFileThatNeedsTheModelIsWrittenAsAtOnce) {
  // A dynamic concept is walked by the general walker, which reads the
  // model as it goes; a budget too small for a table stops the set-up too.
  const char* withDynamic =
      "topic: ~mixed ()\nlanguage: enu\n"
      "dynamic: dyn\n"
      "u:([hello hi] robot) x\n"
      "u:(hello robot {~dyn}) y\n"
      "u:([one two three] {four}) z\n";
  struct Case {
    const char* text;
    size_t budget;
  };
  for (const Case& c : {Case{withDynamic, size_t{64} << 20}, Case{kPlainTopic, 0}}) {
    SCOPED_TRACE(c.budget);
    std::unique_ptr<DialogModel> model;
    boost::shared_ptr<RuleTree> topic = load(model, c.text);
    ASSERT_TRUE(topic);
    const int atOnce = model->generateSentences(path("at-once.slm"), topic, -1);
    TopicSentences later(path("later.slm"), load(model, c.text), -1);
    EXPECT_FALSE(later.prepare(c.budget));
    EXPECT_FALSE(later.isDetached());
    EXPECT_EQ(later.write(), atOnce);
    EXPECT_TRUE(bytes("later.slm") == bytes("at-once.slm"));
  }
}

TEST_F(TopicSentencesTest, NoTopicOrNoFolderIsReportedNotClaimed) {
  xu::log::CapturingSink sink;
  TopicSentences none(path("none.slm"), boost::shared_ptr<RuleTree>(), -1);
  EXPECT_TRUE(none.prepare(0));
  EXPECT_EQ(none.write(), -1);
  EXPECT_FALSE(QFileInfo::exists(path("none.slm")));

  std::unique_ptr<DialogModel> model;
  TopicSentences lost(path("missing/plain_enu.slm"), load(model, kPlainTopic), -1);
  EXPECT_TRUE(lost.prepare(size_t{64} << 20));
  model.reset();
  EXPECT_EQ(lost.write(), -1);
  bool reported = false;
  for (const auto& record : sink.records())
    if (record.level == 2 && record.text.rfind("Cannot open " + path("missing/plain_enu.slm").toStdString(), 0) == 0)
      reported = true;
  EXPECT_TRUE(reported);
}

}  // namespace
