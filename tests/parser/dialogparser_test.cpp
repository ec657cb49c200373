/*
 * Tests for the topic parser: files, pipes and in-memory bytes are turned into records, errors and
 * includes, and the folders searched for includes are checked. The fixture points the platform's
 * user, data and sdk folders at fresh temporary folders in SetUp, so the default search folders
 * are known, and clears them in TearDown. Each parse fills a Parsed, which holds the return value
 * and the three output lists. Expected records come either from a tab-separated fixture, read by
 * expectedRecords and unescape, or from a twin parse compared through namesArgumentsLines, which
 * ignores positions.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <sys/stat.h>

#include <thread>

#include "parser/dialogparser.h"
#include "parser/dialogparserprivate.h"
#include "recordtext.h"
#include "xu/log.h"
#include "xu/path.h"

using ZE::Dialog::DialogParser;
using ZE::Dialog::DialogParserPrivate;
using ZE::Dialog::Error;
using ZE::Dialog::ParsedCommand;
using parsertest::describeAll;
using Records = std::vector<std::string>;

namespace {

// Fixtures folder under the test directory that the build supplies as VX_TEST_DIR; the topic
// fixtures and their .records files live here.
const QString kFixtures = QStringLiteral(VX_TEST_DIR "/parser/fixtures");

// A file that cannot be opened is recorded as a non-fatal failure, and the empty result of readAll
// is still returned, so the caller goes on with no bytes.
QByteArray readFile(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return file.readAll();
}

// Parent folders are made first, so names like "a/one_enu.top" or "inner/main_enu.top" work. The
// ASSERT only returns from this helper. The helper also runs on the writer thread of the pipe
// test.
void writeFile(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(content);
}

QString unescape(const QString& text) {
  QString out;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const QChar next = text[++i];
      out += next == 'n' ? QChar('\n') : next == 't' ? QChar('\t') : next;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The expected records of a fixture: "line TAB position TAB name TAB args...".
QList<ParsedCommand> expectedRecords(const QString& path) {
  QList<ParsedCommand> records;
  // SkipEmptyParts drops blank lines, so a trailing newline in the .records file adds no record.
  for (const QString& line : QString::fromUtf8(readFile(path)).split('\n', Qt::SkipEmptyParts)) {
    const QStringList fields = line.split('\t');
    QStringList arguments;
    for (int i = 3; i < fields.size(); ++i) arguments << unescape(fields[i]);
    records << ParsedCommand(fields[2], arguments, fields[1].toInt(), fields[0].toInt());
  }
  return records;
}

// Name, arguments and line of every record: what stays the same when only the
// bytes between tokens change.
Records namesArgumentsLines(const QList<ParsedCommand>& records) {
  Records out;
  for (const ParsedCommand& record : records)
    out.push_back(parsertest::describe(record) + "@" + std::to_string(record.line));
  return out;
}

// ok is the parser's own return value; each parse gets fresh, empty lists, unlike
// ListsAreAppendedTo, which passes pre-filled ones.
struct Parsed {
  bool ok = false;
  QList<ParsedCommand> records;
  QList<Error> errors;
  QStringList includes;
};

// Isolates the parser from the machine's data folders.
class DialogParserTest : public ::testing::Test {
protected:
  // All three folders must exist before they are installed; the sdk prefix sits inside the data
  // folder, which gives the last default search folder its known path.
  void SetUp() override {
    ASSERT_TRUE(user.isValid() && data.isValid() && work.isValid());
    xu::path::setUserDataFolder(user.path().toStdString());
    xu::path::setDataFolders({data.path().toStdString()});
    xu::path::setSdkPrefix((data.path() + "/sdk").toStdString());
  }
  void TearDown() override { xu::path::resetFolders(); }

  // Takes a parser from the caller so one parser can be reused; folders it picks up from earlier
  // parses or additions then stay in effect.
  Parsed parse(DialogParser& parser, const QString& path) {
    Parsed parsed;
    parsed.ok = parser.parse(path, parsed.records, parsed.errors, parsed.includes);
    return parsed;
  }
  Parsed parse(const QString& path) {
    DialogParser parser;
    return parse(parser, path);
  }
  // In-memory content is parsed under the name "memory", which becomes the argument of the closing
  // endTopic record.
  Parsed parseBytes(const QByteArray& content) {
    DialogParser parser;
    Parsed parsed;
    parsed.ok = parser.parseContent(content, "memory", parsed.records, parsed.errors, parsed.includes);
    return parsed;
  }
  // Returns the full path so the test can parse it and compare includes or error texts against it.
  QString workFile(const QString& name, const QByteArray& content) {
    const QString path = work.path() + "/" + name;
    writeFile(path, content);
    return path;
  }

  QTemporaryDir user, data, work;
};

// Yields the two records newTopic:t and LANGUAGE:enu before any rule; the record counts below
// start from these two.
const QByteArray kHeader = "topic: ~t ()\nlanguage: enu\n";

}  // namespace

TEST_F(DialogParserTest, SampleTopicGivesItsRecordsAndInclude) {
  const QString path = kFixtures + "/sample_enu.top";
  const Parsed parsed = parse(path);
  EXPECT_TRUE(parsed.ok);
  EXPECT_TRUE(parsed.errors.isEmpty());
  QList<ParsedCommand> expected = expectedRecords(kFixtures + "/sample_enu.records");
  // The closing endTopic record names the parsed path and carries -1 for both position and line.
  expected << ParsedCommand("endTopic", path, -1, -1);
  ASSERT_EQ(parsed.records.size(), expected.size());
  for (int i = 0; i < expected.size(); ++i)
    EXPECT_EQ(parsertest::located(parsed.records[i]), parsertest::located(expected[i])) << "record " << i;
  // The lexicon include is resolved against the fixture's own folder; QDir::path gives it the same
  // separators the parser reports.
  EXPECT_EQ(parsed.includes, QStringList{QDir(kFixtures).path() + "/lexicon_sample_enu.top"});
}

TEST_F(DialogParserTest, LineEndingsMarksAndSpacesDoNotChangeTheRecords) {
  const QByteArray plain = readFile(kFixtures + "/sample_enu.top");
  // The lexicon is copied beside the work copies so every variant resolves its include the same
  // way the original does.
  writeFile(work.path() + "/lexicon_sample_enu.top", readFile(kFixtures + "/lexicon_sample_enu.top"));
  const Parsed twin = parse(workFile("plain_enu.top", plain));
  ASSERT_TRUE(twin.ok);
  QList<ParsedCommand> twinRecords = twin.records;
  // Dropped because endTopic names the file, which differs for each variant.
  twinRecords.removeLast();  // endTopic names the file

  QByteArray crlf = plain;
  crlf.replace("\n", "\r\n");
  QByteArray noFinalNewline = plain;
  noFinalNewline.chop(1);
  QByteArray ideographic = plain;
  ideographic.replace("did not understand", "did\xE3\x80\x80not\xE3\x80\x80understand");
  const std::pair<const char*, QByteArray> variants[] = {
      {"crlf_enu.top", crlf},
      {"bom_enu.top", "\xEF\xBB\xBF" + plain},
      {"nofinal_enu.top", noFinalNewline},
      {"ideographic_enu.top", ideographic},
  };
  for (const auto& variant : variants) {
    // Stdout is captured to show that no variant makes the parser print anything.
    testing::internal::CaptureStdout();
    const Parsed parsed = parse(workFile(variant.first, variant.second));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << variant.first;
    EXPECT_TRUE(parsed.ok) << variant.first;
    EXPECT_TRUE(parsed.errors.isEmpty()) << variant.first;
    QList<ParsedCommand> records = parsed.records;
    records.removeLast();
    EXPECT_EQ(namesArgumentsLines(records), namesArgumentsLines(twinRecords)) << variant.first;
  }
  // The byte-order mark is not part of the text: positions stay as they are.
  const Parsed bom = parseBytes("\xEF\xBB\xBF" + kHeader);
  ASSERT_TRUE(bom.ok);
  // The three mark bytes are not counted, so the topic name keeps the position it has without the
  // mark.
  EXPECT_EQ(parsertest::located(bom.records[0]), "newTopic:t@9,1");
}

TEST_F(DialogParserTest, CommaIsATokenOfItsOwn) {
  // No spaces surround the comma, yet it comes out as its own word:, record between hi and there.
  const Parsed parsed = parseBytes(kHeader + "u:(hi, there) hello");
  ASSERT_TRUE(parsed.ok);
  EXPECT_EQ(describeAll(parsed.records),
            (Records{"newTopic:t", "LANGUAGE:enu", "TRIGGER:u:", "word:hi", "word:,", "word:there",
                     "ANSWER", "word:hello", "endTopic:memory"}));
}

TEST_F(DialogParserTest, EmbeddedNulByteDoesNotEndTheFile) {
  QByteArray content = kHeader + "u:(a) b";
  content += '\0';
  content += " c\nu:(d) e\n";
  const Parsed parsed = parse(workFile("nul_enu.top", content));
  EXPECT_TRUE(parsed.ok);
  // 2 header records, 5 for the first rule (TRIGGER, a, ANSWER, b, c; the NUL is dropped), 4 for
  // the second, plus endTopic gives 12. Getting word:e shows that reading went on past the NUL.
  EXPECT_EQ(describeAll(parsed.records).size(), 2u + 5 + 4 + 1);
  EXPECT_EQ(parsertest::describe(parsed.records[parsed.records.size() - 2]), "word:e");
}

TEST_F(DialogParserTest, FileWithoutASizeIsReadToItsEnd) {
  // A named pipe tells no size: it is read until the writer closes it, well
  // past the first read's buffer.
  QByteArray content = kHeader;
  // About 2000 lines, far more bytes than one read buffer holds, so the reader must loop until end
  // of file instead of trusting a size.
  for (int i = 0; i < 2000; ++i) content += "u:(hello " + QByteArray::number(i) + ") hi\n";
  const QString pipe = work.path() + "/pipe_enu.top";
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  // Opening a FIFO for writing blocks until a reader opens it, so the writer needs its own thread;
  // it is joined only after the parse has drained the pipe.
  std::thread writer([&] { writeFile(pipe, content); });
  const Parsed piped = parse(pipe);
  writer.join();
  const Parsed plain = parse(workFile("plain_enu.top", content));
  EXPECT_TRUE(piped.ok);
  EXPECT_EQ(describeAll(piped.records).size(), describeAll(plain.records).size());
  // endTopic is left out because the two paths differ.
  EXPECT_EQ(namesArgumentsLines(piped.records.mid(0, piped.records.size() - 1)),
            namesArgumentsLines(plain.records.mid(0, plain.records.size() - 1)));
}

TEST_F(DialogParserTest, UnreadableFileIsReportedAsAnError) {
  const QString missing = work.path() + "/missing_enu.top";
  xu::log::CapturingSink sink;
  const Parsed parsed = parse(missing);
  EXPECT_FALSE(parsed.ok);
  // Even a failed load ends with an endTopic for the path, with -1 for position and line.
  EXPECT_EQ(describeAll(parsed.records), Records{"endTopic:" + missing.toStdString()});
  EXPECT_EQ(parsed.records[0].position, -1);
  EXPECT_EQ(parsed.records[0].line, -1);
  ASSERT_EQ(parsed.errors.size(), 1);
  EXPECT_EQ(parsed.errors[0].getMessage(), "Fail to load: " + missing);
  EXPECT_EQ(parsed.errors[0].getText(), missing);
  EXPECT_EQ(parsed.errors[0].getLine(), -1);
  const auto logged = sink.records();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].level, 2);
  EXPECT_EQ(logged[0].category, "Dialog.Parser");
  EXPECT_EQ(logged[0].text, "Fail to load: " + missing.toStdString());
  EXPECT_EQ(logged[0].function, "ZE::Dialog::DialogParserPrivate::parse");

  // A folder is not a topic file either.
  const Parsed folder = parse(work.path());
  EXPECT_FALSE(folder.ok);
  ASSERT_EQ(folder.errors.size(), 1);
  EXPECT_EQ(folder.errors[0].getMessage(), "Fail to load: " + work.path());

  // The second form also puts an error carrying the path in front.
  DialogParser parser;
  QList<ParsedCommand> records;
  QList<Error> errors{Error("earlier", "", 0, -1)};
  QStringList includes;
  // The overload-reporting overload differs from the plain one: it puts an error holding the bare
  // path (position 0) in front, keeps the earlier error and adds the load error after it, giving 3
  // entries.
  bool overloads = true;
  EXPECT_FALSE(parser.parse(missing, records, errors, includes, overloads));
  ASSERT_EQ(errors.size(), 3);
  EXPECT_EQ(errors[0].getMessage(), missing);
  EXPECT_EQ(errors[0].getPosition(), 0);
  EXPECT_EQ(errors[1].getMessage(), "earlier");
  EXPECT_EQ(errors[2].getMessage(), "Fail to load: " + missing);
}

TEST_F(DialogParserTest, ParsingTheBytesReadGivesWhatParsingTheFileGives) {
  // A caller that reads the file itself (to look at its bytes) and hands
  // them over gets the same records, errors and includes, the file's own
  // folder searched for its includes by a parser that never saw it.
  writeFile(work.path() + "/lexicon_side_enu.top", kHeader);
  // Byte E9 alone is not valid UTF-8, so this case checks that parseRead decodes the given bytes
  // the same way parse decodes the file.
  const QByteArray notUtf8 = kHeader + "u:(caf\xE9 au lait) oui\n";
  const QString cases[] = {
      kFixtures + "/sample_enu.top",
      kFixtures + "/syntax_error_enu.top",
      workFile("side_enu.top", kHeader + "include: lexicon_side_enu.top\ninclude: missing_enu.top\nu:(a) b\n"),
      workFile("latin_enu.top", notUtf8),
      workFile("marked_enu.top", "\xEF\xBB\xBF" + kHeader + "u:(a)\r\n b\r\n"),
  };
  for (const QString& path : cases) {
    SCOPED_TRACE(path.toStdString());
    const Parsed whole = parse(path);
    QByteArray content;
    ASSERT_TRUE(DialogParser::readFile(path, content));
    EXPECT_EQ(content, readFile(path));
    // A fresh parser that never saw the file; the includes of side_enu.top can only be found
    // through the path passed to parseRead.
    DialogParser parser;
    Parsed read;
    read.ok = parser.parseRead(path, content, read.records, read.errors, read.includes);
    EXPECT_EQ(read.ok, whole.ok);
    ASSERT_EQ(read.records.size(), whole.records.size());
    for (int i = 0; i < whole.records.size(); ++i)
      EXPECT_EQ(parsertest::located(read.records[i]), parsertest::located(whole.records[i])) << "record " << i;
    ASSERT_EQ(read.errors.size(), whole.errors.size());
    for (int i = 0; i < whole.errors.size(); ++i) {
      EXPECT_EQ(read.errors[i].getMessage(), whole.errors[i].getMessage());
      EXPECT_EQ(read.errors[i].getText(), whole.errors[i].getText());
      EXPECT_EQ(read.errors[i].getPosition(), whole.errors[i].getPosition());
      EXPECT_EQ(read.errors[i].getLine(), whole.errors[i].getLine());
    }
    EXPECT_EQ(read.includes, whole.includes);
  }
  // What cannot be parsed as a file cannot be read either.
  QByteArray content = "left";
  EXPECT_FALSE(DialogParser::readFile(work.path() + "/missing_enu.top", content));
  EXPECT_FALSE(DialogParser::readFile(work.path(), content));
  EXPECT_TRUE(content.isEmpty());
}

TEST_F(DialogParserTest, SyntaxErrorGivesOneFormattedError) {
  const QString path = kFixtures + "/syntax_error_enu.top";
  const Parsed parsed = parse(path);
  EXPECT_FALSE(parsed.ok);
  // A syntax error leaves no records but the closing endTopic.
  EXPECT_EQ(describeAll(parsed.records), Records{"endTopic:" + path.toStdString()});
  ASSERT_EQ(parsed.errors.size(), 1);
  EXPECT_EQ(parsed.errors[0].getMessage(), " unexpected \")\" at line 3 (character 4) ");
  EXPECT_EQ(parsed.errors[0].getText(), ")");
  EXPECT_EQ(parsed.errors[0].getPosition(), 4);
  EXPECT_EQ(parsed.errors[0].getLine(), 3);
}

TEST_F(DialogParserTest, MultilanguageFile) {
  const QString path = kFixtures + "/multilanguage.top";
  const Parsed parsed = parse(path);
  EXPECT_TRUE(parsed.ok);
  EXPECT_EQ(describeAll(parsed.records),
            (Records{"redirection:greetings", "endTopic:" + path.toStdString()}));
}

TEST_F(DialogParserTest, DefaultSearchFoldersAndTheirOrder) {
  const DialogParserPrivate parser;
  QStringList got;
  // Compared after cleanPath on both sides, so trailing slashes in the parser's list do not
  // matter.
  for (const QByteArray& folder : parser.searchDirectories()) got << QDir::cleanPath(QFile::decodeName(folder));
  const QString apps = user.path() + "/PackageManager/apps/";
  // Expected order: the apps folder, then the 16 named app folders in this order, then each data
  // path's dialog/concept, then the sdk's share folder last.
  QStringList expected{apps};
  for (const char* name : {"dialog_lexicon", "dialog_lexicon_output", "dialog_touch", "diaog_touch",
                           "dialog_system", "dialog_name", "dialog_welcome", "dialog_qa",
                           "dialog_tiv_robot", "dialog_move", "dialog_games", "dialog_contextual",
                           "dialog_basics", "dialog_applauncher", "dialog_abilities", "dialog_meta"})
    expected << apps + name;
  for (const std::string& folder : xu::path::dataPaths("", false))
    expected << QString::fromStdString(folder) + "/dialog/concept";
  expected << data.path() + "/sdk/share/bexor/dialog/concept";
  for (QString& folder : expected) folder = QDir::cleanPath(folder);
  EXPECT_EQ(got, expected);
}

// The defaults are resolved once and shared, but a parser made after the data
// paths changed searches the new ones, and one parser's additions stay its own.
TEST_F(DialogParserTest, DefaultFoldersFollowTheDataPathsAndAdditionsStayPerParser) {
  DialogParserPrivate first;
  // Adding a folder to one parser must not grow the defaults a later parser starts with.
  const int defaults = first.searchDirectories().size();
  first.addSearchDirectory(QFile::encodeName(work.path()));
  EXPECT_EQ(DialogParserPrivate().searchDirectories().size(), defaults);

  QTemporaryDir other;
  writeFile(other.path() + "/dialog/concept/shared_enu.top", kHeader);
  // Changing the data folders after a parser exists affects only parsers made from then on.
  xu::path::setDataFolders({other.path().toStdString()});
  DialogParser second;
  const QString topic = workFile("main_enu.top", kHeader + "include: shared_enu.top\n");
  const Parsed parsed = parse(second, topic);
  EXPECT_TRUE(parsed.ok);
  EXPECT_EQ(parsed.includes, QStringList{other.path() + "/dialog/concept/shared_enu.top"});
  // The first parser keeps the folders it was made with.
  QList<ParsedCommand> records;
  QList<Error> errors;
  QList<QByteArray> includes;
  EXPECT_TRUE(first.parse(QFile::encodeName(topic), records, errors, includes));
  // The first parser still searches the old data folders, so the include goes unresolved. That is
  // not a failure, so parse still returns true.
  EXPECT_TRUE(includes.isEmpty());
}

TEST_F(DialogParserTest, ParsedFilesFoldersAreSearchedMostRecentFirst) {
  DialogParserPrivate parser;
  const int defaults = parser.searchDirectories().size();
  const QString first = workFile("a/one_enu.top", kHeader);
  const QString second = workFile("a/two_enu.top", kHeader);
  const QString third = workFile("b/three_enu.top", kHeader);
  QList<ParsedCommand> records;
  QList<Error> errors;
  QList<QByteArray> includes;
  parser.parse(QFile::encodeName(first), records, errors, includes);
  parser.parse(QFile::encodeName(second), records, errors, includes);
  // Both files lie in folder a, so that folder is added once.
  EXPECT_EQ(parser.searchDirectories().size(), defaults + 1);
  parser.parse(QFile::encodeName(third), records, errors, includes);
  ASSERT_EQ(parser.searchDirectories().size(), defaults + 2);
  // The folder of the latest parse goes to the front, ahead of earlier ones and the defaults.
  EXPECT_EQ(parser.searchDirectories()[0], QFile::encodeName(work.path() + "/b"));
  EXPECT_EQ(parser.searchDirectories()[1], QFile::encodeName(work.path() + "/a"));
  // Even a file that cannot be read adds its folder.
  parser.parse(QFile::encodeName(work.path() + "/c/none_enu.top"), records, errors, includes);
  EXPECT_EQ(parser.searchDirectories()[0], QFile::encodeName(work.path() + "/c"));
}

TEST_F(DialogParserTest, AFolderIsListedOnceWhicheverPathNamesIt) {
  DialogParserPrivate parser;
  const int defaults = parser.searchDirectories().size();
  const QString real = work.path() + "/real";
  QDir(work.path()).mkpath("real/sub");
  // A symbolic link to real; every path in the loop below names the same folder, through the link
  // or through dot segments.
  ASSERT_TRUE(QFile::link(real, work.path() + "/alias"));
  writeFile(real + "/topic_enu.top", kHeader);
  for (const QString& path : {real, real + "/", real + "/./sub/..", work.path() + "/alias",
                              work.path() + "/alias/sub/../"})
    parser.addSearchDirectory(QFile::encodeName(path));
  EXPECT_EQ(parser.searchDirectories().size(), defaults + 1);
  QList<ParsedCommand> records;
  QList<Error> errors;
  QList<QByteArray> includes;
  // Parsing through the link adds no second entry, because the topic's folder matches the one
  // already listed.
  EXPECT_TRUE(parser.parse(QFile::encodeName(work.path() + "/alias/topic_enu.top"), records, errors, includes));
  EXPECT_EQ(parser.searchDirectories().size(), defaults + 1);
  // A relative path names a folder under the current one.
  parser.addSearchDirectory(QByteArray("fixtures"));
  // Counts as one with "fixtures" only when the tests run from the folder holding fixtures, since
  // the relative path is resolved against the current folder.
  parser.addSearchDirectory(QFile::encodeName(kFixtures));
  EXPECT_EQ(parser.searchDirectories().size(), defaults + 2);
  // Folders that do not exist are told apart by their cleaned paths.
  for (const QString& path : {work.path() + "/none", work.path() + "/none/", work.path() + "/none/deeper"})
    parser.addSearchDirectory(QFile::encodeName(path));
  // none and none/ clean to the same path, deeper does not, so two entries are added, the latest
  // at the front.
  EXPECT_EQ(parser.searchDirectories().size(), defaults + 4);
  EXPECT_EQ(parser.searchDirectories()[0], QFile::encodeName(work.path() + "/none/deeper"));
}

TEST_F(DialogParserTest, IncludesResolveInSearchOrder) {
  QTemporaryDir early, late;
  writeFile(early.path() + "/shared_enu.top", kHeader);
  writeFile(late.path() + "/shared_enu.top", kHeader);
  writeFile(late.path() + "/sub/deep_enu.top", kHeader);
  DialogParser parser;
  parser.addSearchDirectory(late.path());
  // Each addition goes to the front, so early is searched before late.
  parser.addSearchDirectory(early.path());  // now in front
  const QString topic = workFile("main_enu.top", kHeader + "include: shared_enu.top\n"
                                                           "include: sub/deep_enu.top\n");
  Parsed parsed = parse(parser, topic);
  EXPECT_TRUE(parsed.ok);
  EXPECT_TRUE(parsed.errors.isEmpty());
  // shared_enu.top comes from early, which is searched first; sub/deep_enu.top exists only in
  // late, so the search falls through to it.
  EXPECT_EQ(parsed.includes,
            (QStringList{early.path() + "/shared_enu.top", late.path() + "/sub/deep_enu.top"}));
}

TEST_F(DialogParserTest, IncludeThatCannotBeFoundOrLeavesTheFolder) {
  const QString outside = workFile("outside_enu.top", kHeader);
  writeFile(work.path() + "/inner/inner_enu.top", kHeader);
  // A folder with a topic-like name, so the include is found by name but is not a file.
  QDir(work.path()).mkpath("inner/folder_enu.top");
  const QString topic = workFile("inner/main_enu.top",
                                 kHeader + "include: nowhere_enu.top\n"
                                           "include: ../outside_enu.top\n"
                                           "include: " + outside.toUtf8() + "\n"
                                           "include: x/../../outside_enu.top\n"
                                           "include: folder_enu.top\n"
                                           "include: ./inner_enu.top\n");
  const Parsed parsed = parse(topic);
  // A missing include is not a parse failure, but each one is an error.
  EXPECT_TRUE(parsed.ok);
  EXPECT_EQ(parsed.includes, QStringList{work.path() + "/inner/inner_enu.top"});
  // Refused in include order: not found, a parent step, an absolute path outside, a climb through
  // x, and a folder; only ./inner_enu.top is accepted.
  const QStringList names{"nowhere_enu.top", "../outside_enu.top", outside,
                          "x/../../outside_enu.top", "folder_enu.top"};
  ASSERT_EQ(parsed.errors.size(), names.size());
  QList<int> includePositions;
  for (const ParsedCommand& record : parsed.records)
    if (record.name == "INCLUDE") includePositions << record.position;
  for (int i = 0; i < names.size(); ++i) {
    EXPECT_EQ(parsed.errors[i].getMessage(), "File " + names[i] + " incorrect");
    EXPECT_EQ(parsed.errors[i].getText(), names[i]);
    // Each error points at the position of its own INCLUDE record; the line is -1.
    EXPECT_EQ(parsed.errors[i].getPosition(), includePositions[i]);
    EXPECT_EQ(parsed.errors[i].getLine(), -1);
  }
}

TEST_F(DialogParserTest, OverloadComparesWithThisTopic) {
  const QString same = workFile("same_enu.top", "topic: ~greetings ()\nlanguage: enu\n"
                                                "overload: other\noverload: greetings\n");
  const QString other = workFile("other_enu.top", "topic: ~greetings ()\nlanguage: enu\n"
                                                  "overload: farewell\n");
  DialogParser parser;
  QList<ParsedCommand> records;
  QList<Error> errors;
  QStringList includes;
  bool overloads = false;
  {
    xu::log::CapturingSink sink;
    EXPECT_TRUE(parser.parse(other, records, errors, includes, overloads));
    // The names differ, so overloads is false; the mismatch is only logged as a warning (level 4)
    // and adds nothing to errors.
    EXPECT_FALSE(overloads);
    const auto logged = sink.records();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].level, 4);
    EXPECT_EQ(logged[0].text, "Topic greetings can't overload the topic farewell : they should have the same name");
    EXPECT_EQ(logged[0].function, "ZE::Dialog::DialogParserPrivate::overload");
  }
  // The list already holds another topic's records: the answer still comes
  // from the topic just parsed.
  records.prepend(ParsedCommand("newTopic", "unrelated", 1, 1));
  // The prepended newTopic record would mislead a check that looked at the list's first record;
  // the flag still comes from same_enu.top, whose overload: greetings matches its topic.
  EXPECT_TRUE(parser.parse(same, records, errors, includes, overloads));
  EXPECT_TRUE(overloads);
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(DialogParserTest, ListsAreAppendedTo) {
  DialogParser parser;
  QList<ParsedCommand> records{ParsedCommand("kept", "x", 1, 1)};
  QList<Error> errors{Error("kept", "", 0, -1)};
  QStringList includes{"kept"};
  const QString topic = workFile("a_enu.top", kHeader + "include: missing_enu.top\n");
  // The missing include still adds an error, but the parse succeeds.
  EXPECT_TRUE(parser.parse(topic, records, errors, includes));
  EXPECT_EQ(describeAll(records), (Records{"kept:x", "newTopic:t", "LANGUAGE:enu",
                                           "INCLUDE:missing_enu.top", "endTopic:" + topic.toStdString()}));
  ASSERT_EQ(errors.size(), 2);
  EXPECT_EQ(errors[1].getMessage(), "File missing_enu.top incorrect");
  // The missing include is not added, so the list keeps only its earlier entry.
  EXPECT_EQ(includes, QStringList{"kept"});
}

TEST_F(DialogParserTest, NormalisationAndKeywordLists) {
  // Commas get spaces on both sides, the ideographic space becomes a plain space, and a final
  // newline is added.
  EXPECT_EQ(DialogParserPrivate::normalise(QString::fromUtf8("a,b\xE3\x80\x80" "c")), "a , b c\n");
  // Only the CRLF pair becomes \n; the lone \r is kept.
  EXPECT_EQ(DialogParserPrivate::normalise("a\r\nb\rc"), "a\nb\rc\n");
  // The sizes and end entries pin the keyword and language tables, so a change to any of them
  // fails here.
  EXPECT_EQ(DialogParserPrivate::commandKeywords().size(), 38);
  EXPECT_EQ(DialogParserPrivate::declarationKeywords().size(), 14);
  EXPECT_EQ(DialogParserPrivate::extendedDeclarationKeywords().size(), 18);
  EXPECT_EQ(DialogParserPrivate::languageCodes().size(), 21);
  EXPECT_EQ(DialogParserPrivate::commandKeywords().last(), "mode");
  EXPECT_EQ(DialogParserPrivate::languageCodes().first(), "grg");

  DialogParserPrivate parser;
  EXPECT_FALSE(parser.hasNamedList("x"));
  parser.namedList("x") << "y";
  EXPECT_TRUE(parser.hasNamedList("x"));
  EXPECT_EQ(parser.namedList("x"), QStringList{"y"});
}

TEST_F(DialogParserTest, ExampleTopicsParseCleanly) {
  const QDir examples(VX_TEST_DIR "/../examples/topics");
  const QStringList files = examples.entryList({"*_enu.top"}, QDir::Files);
  ASSERT_GE(files.size(), 2);
  // One parser for all files, so the folders of earlier examples stay in its search list for later
  // ones.
  DialogParser parser;
  for (const QString& name : files) {
    const Parsed parsed = parse(parser, examples.filePath(name));
    EXPECT_TRUE(parsed.ok) << name.toStdString();
    for (const Error& error : parsed.errors)
      ADD_FAILURE() << name.toStdString() << ": " << error.getMessage().toStdString();
    // More than 3 records means some content was parsed beyond the two header records and
    // endTopic.
    EXPECT_GT(parsed.records.size(), 3) << name.toStdString();
  }
}
