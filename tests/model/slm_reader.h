#pragma once
// Test support: a sentence file read back as blocks of lines per rule. The
// order of rule blocks is fixed, the order of sentences within a block is
// random, so a block is a set.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QSet>
#include <QString>
#include <utility>
#include <vector>

namespace ZE {
namespace Dialog {
namespace test {

// The rule description and its sentences.
using SentenceBlock = std::pair<QString, QSet<QString>>;

// The blocks of a sentence file in file order; a description that comes back
// after another one, a repeated sentence or an unended line fails the test.
inline std::vector<SentenceBlock> readSentenceBlocks(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  std::vector<SentenceBlock> blocks;
  const QList<QByteArray> lines = file.readAll().split('\n');
  EXPECT_TRUE(lines.last().isEmpty()) << "last line not ended in " << path.toStdString();
  for (const QByteArray& bytes : lines) {
    if (bytes.isEmpty()) continue;
    const QString line = QString::fromUtf8(bytes);
    const int close = line.indexOf(QStringLiteral(") "));
    EXPECT_TRUE(line.startsWith(QLatin1Char('(')) && close > 0) << line.toStdString();
    const QString description = line.mid(1, close - 1);
    const QString sentence = line.mid(close + 2);
    if (blocks.empty() || blocks.back().first != description) {
      for (const SentenceBlock& block : blocks)
        EXPECT_NE(block.first, description) << "rule block split in two";
      blocks.emplace_back(description, QSet<QString>());
    }
    EXPECT_FALSE(blocks.back().second.contains(sentence)) << "repeated: " << line.toStdString();
    blocks.back().second.insert(sentence);
  }
  return blocks;
}

}  // namespace test
}  // namespace Dialog
}  // namespace ZE
