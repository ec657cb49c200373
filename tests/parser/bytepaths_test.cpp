// Topic files, includes and concept folders under folders whose names are
// bytes of no encoding: the parser reaches each under those bytes, never
// under a decoded name.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <string>

#include "parser/dialogparser.h"
#include "xu/path.h"

using ZE::Dialog::DialogParser;
using ZE::Dialog::Error;
using ZE::Dialog::ParsedCommand;

namespace {

const std::string kHeader = "topic: ~t ()\nlanguage: enu\n";

void writeFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
  ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
}

std::string errorTexts(const QList<Error>& errors) {
  std::string texts;
  for (const Error& error : errors) texts += error.getMessage().toStdString() + "\n";
  return texts;
}

// A scratch folder, removed by its bytes (QTemporaryDir removes by decoded
// names, which miss folders named by other bytes), with the platform's data
// folders set to folders in it.
class BytePathsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(scratch.isValid());
    work = scratch.path().toStdString();
    xu::path::setUserDataFolder(work + "/user\xff");
    xu::path::setDataFolders({work + "/data\xfe"});
    xu::path::setSdkPrefix(work + "/sdk\xfd");
  }
  void TearDown() override {
    xu::path::resetFolders();
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
  }
  QTemporaryDir scratch;
  std::string work;
};

TEST_F(BytePathsTest, ConceptAndApplicationFoldersNamedByBytesAreSearched) {
  // Every default folder lies under a byte-named folder; a topic in a plain
  // folder includes a file found in one of them.
  const char* const defaults[] = {
      "/data\xfe/dialog/concept/",
      "/sdk\xfd/share/bexor/dialog/concept/",
      "/user\xff/PackageManager/apps/dialog_lexicon/",
      "/user\xff/PackageManager/apps/",
  };
  for (const char* folder : defaults) {
    SCOPED_TRACE(folder);
    const std::string included = work + folder + "shared_enu.top";
    writeFile(included, kHeader);
    writeFile(work + "/plain/main_enu.top", kHeader + "include: shared_enu.top\n");
    DialogParser parser;
    QList<ParsedCommand> records;
    QList<Error> errors;
    QStringList includes;
    EXPECT_TRUE(parser.parse(QString::fromStdString(work + "/plain/main_enu.top"), records, errors, includes));
    EXPECT_TRUE(errors.isEmpty()) << errorTexts(errors);
    EXPECT_EQ(includes, QStringList{QFile::decodeName(QByteArray::fromStdString(included))});
    std::filesystem::remove(included);
  }
}

TEST_F(BytePathsTest, ATopicInAByteNamedFolderIsReadAndItsIncludesFoundThereByBytes) {
  const std::string folder = work + "/top\xff\xfe";
  const QByteArray topic = QByteArray::fromStdString(folder + "/main_enu.top");
  writeFile(topic.toStdString(), kHeader + "include: other_enu.top\ninclude: sub/deep_enu.top\nu:(hello) hi\n");
  writeFile(folder + "/other_enu.top", kHeader);
  writeFile(folder + "/sub/deep_enu.top", kHeader);

  // Each form that takes the path's bytes: the whole parse, and the parse of
  // the bytes `readFile` gave.
  for (bool read : {false, true}) {
    SCOPED_TRACE(read ? "parseRead" : "parse");
    DialogParser parser;
    QList<ParsedCommand> records;
    QList<Error> errors;
    QList<QByteArray> includes;
    if (read) {
      QByteArray content;
      ASSERT_TRUE(DialogParser::readFile(topic, content));
      EXPECT_TRUE(parser.parseRead(topic, content, records, errors, includes));
    } else {
      EXPECT_TRUE(parser.parse(topic, records, errors, includes));
    }
    EXPECT_TRUE(errors.isEmpty()) << errorTexts(errors);
    EXPECT_EQ(includes, (QList<QByteArray>{QByteArray::fromStdString(folder + "/other_enu.top"),
                                           QByteArray::fromStdString(folder + "/sub/deep_enu.top")}));
    ASSERT_FALSE(records.isEmpty());
    // Records are text: the closing one names the path decoded.
    EXPECT_EQ(records.last().getName(), QStringLiteral("endTopic"));
    EXPECT_EQ(records.last().getArgument(0), QFile::decodeName(topic));
  }

  // A folder added by its bytes is searched too.
  writeFile(work + "/plain/main_enu.top", kHeader + "include: other_enu.top\n");
  DialogParser parser;
  parser.addSearchDirectory(QByteArray::fromStdString(folder));
  QList<ParsedCommand> records;
  QList<Error> errors;
  QList<QByteArray> includes;
  EXPECT_TRUE(parser.parse(QByteArray::fromStdString(work + "/plain/main_enu.top"), records, errors, includes));
  EXPECT_EQ(includes, QList<QByteArray>{QByteArray::fromStdString(folder + "/other_enu.top")});
}

}  // namespace
