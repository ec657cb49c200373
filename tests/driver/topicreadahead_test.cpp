// The driver's read-ahead of topic files: records handed out in file order,
// few files ahead, a failing parse answered as a file without records.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "topicreadahead.h"

using namespace ZE::Dialog;

namespace {

// One record naming the file, so the order can be read back.
QList<ParsedCommand> recordOf(const QByteArray& path) {
  QList<ParsedCommand> records;
  // The file's name is the record's only argument, so later checks read it back with argumentAt(0)
  // to see which file a record came from.
  records.append(ParsedCommand(QStringLiteral("topic"), QString::fromUtf8(path), 1, 0));
  return records;
}

// `count` file names, "f0", "f1"...
QList<QByteArray> fileNames(size_t count) {
  QList<QByteArray> files;
  // For a count of 3 this yields "f0", "f1" and "f2".
  for (size_t i = 0; i < count; ++i) files.append("f" + QByteArray::number(static_cast<qulonglong>(i)));
  return files;
}

TEST(TopicReadAheadTest, RecordsComeInFileOrderAFewFilesAhead) {
  // kAhead + 2 files, the third renamed "broken", so a parse that throws falls among the files
  // read ahead before anything is asked.
  QList<QByteArray> files = fileNames(TopicReadAhead::kAhead + 2);
  files[2] = "broken";
  std::atomic<int> parsed{0};
  TopicReadAhead reader(files, [&](const QByteArray& path) {
    ++parsed;
    if (path == "broken") throw std::runtime_error("no room");
    return recordOf(path);
  });
  // Nothing asked yet: the reader stops once `kAhead` files wait.
  for (int i = 0; i < 100 && parsed < static_cast<int>(TopicReadAhead::kAhead); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // An extra wait after the count reaches kAhead, so a reader that went past its bound would show
  // it in the count checked next.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(parsed, static_cast<int>(TopicReadAhead::kAhead));

  for (const QByteArray& file : files) {
    const QList<ParsedCommand> records = reader.next();
    // The throwing parse comes back as an empty list in its own place, and the files after it
    // still arrive in order.
    if (file == "broken") {
      EXPECT_TRUE(records.isEmpty());
      continue;
    }
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.first().argumentAt(0), QString::fromUtf8(file));
  }
  // Every file was parsed exactly once, the broken one included.
  EXPECT_EQ(parsed, files.size());
}

TEST(TopicReadAheadTest, ALoadStoppedHalfWayLeavesTheRestUnparsed) {
  std::atomic<int> parsed{0};
  {
    TopicReadAhead reader(fileNames(2 * TopicReadAhead::kAhead), [&](const QByteArray& path) {
      ++parsed;
      return recordOf(path);
    });
    // Only one record is taken before the reader is destroyed at the end of this scope.
    EXPECT_EQ(reader.next().first().argumentAt(0), QStringLiteral("f0"));
  }
  // The bound allows the file taken, kAhead waiting and one caught mid-parse at destruction, so
  // most of the 2 * kAhead files stay unparsed.
  EXPECT_LE(parsed, 1 + static_cast<int>(TopicReadAhead::kAhead) + 1);
}

TEST(TopicReadAheadTest, AFewFilesAreParsedOnTheCallersThreadMoreOnTheReaders) {
  // Counts run from 1 to kFewFiles + 1, so only the last pass has enough files for a reader
  // thread.
  for (int count = 1; count <= TopicReadAhead::kFewFiles + 1; ++count) {
    QList<QByteArray> files;
    for (int i = 0; i < count; ++i) files.append(QByteArray::number(i));
    std::vector<std::thread::id> parsedOn;
    TopicReadAhead reader(files, [&](const QByteArray& path) {
      parsedOn.push_back(std::this_thread::get_id());
      return recordOf(path);
    });
    const bool few = count <= TopicReadAhead::kFewFiles;
    EXPECT_EQ(reader.readsAhead(), !few) << count;
    for (const QByteArray& file : files) EXPECT_EQ(reader.next().first().argumentAt(0), QString::fromUtf8(file));
    ASSERT_EQ(parsedOn.size(), static_cast<size_t>(count));
    // A parse ran on the caller's thread exactly when the count was few.
    for (const std::thread::id& thread : parsedOn) EXPECT_EQ(thread == std::this_thread::get_id(), few) << count;
  }
}

TEST(TopicReadAheadTest, RecordsGivenBackAreFreedByTheReader) {
  const QList<QByteArray> files{"a", "b", "c", "d", "e", "f", "g", "h"};
  // One text per file, held here too: the records share it while they live.
  std::vector<QString> texts;
  std::vector<std::thread::id> madeOn;
  {
    TopicReadAhead reader(files, [&](const QByteArray& path) {
      // The record built below refers to this same text, so its sharing shows whether any record
      // still lives.
      texts.push_back(QString::fromUtf8(path) + QStringLiteral("!"));
      madeOn.push_back(std::this_thread::get_id());
      QList<ParsedCommand> records;
      records.append(ParsedCommand(QStringLiteral("topic"), texts.back(), 1, 0));
      return records;
    });
    for (const QByteArray& file : files) {
      QList<ParsedCommand> records = reader.next();
      ASSERT_EQ(records.size(), 1);
      EXPECT_EQ(records.first().argumentAt(0), QString::fromUtf8(file) + QStringLiteral("!"));
      reader.giveBack(std::move(records));
      // giveBack takes the list by move, leaving the caller's list empty.
      EXPECT_TRUE(records.isEmpty());
    }
  }
  ASSERT_EQ(texts.size(), static_cast<size_t>(files.size()));
  for (size_t i = 0; i < texts.size(); ++i) {
    // Once the reader is gone, a detached text means no record still refers to it.
    EXPECT_TRUE(texts[i].isDetached()) << i;  // no record holds it any more
    EXPECT_NE(madeOn[i], std::this_thread::get_id());
  }
}

}  // namespace
