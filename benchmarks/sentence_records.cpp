// sentence_records: writes the sentence files of the topic folders as the tool
// does, but with the walkers' randomness under a fixed seed, so two builds can
// be compared file by file. Compare them as sorted sets of lines: two builds
// write the same sentences, but not always in the same order (a subtree one
// walk skips, found to give nothing, skips its random draws and shifts those
// after it), and under the per-rule limit ("jpj": 2000) a different subset
// may be written.
//
//   sentence_records SEED LANGUAGE OUTPUT_ROOT FOLDER...
//
// The files go where the tool puts them (<output root><language>/, which must
// exist); `sort` each file of the two trees, then `cmp`. The exit status is
// the tool's.
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "contenttester.h"
#include "generation/walkrandom.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: sentence_records SEED LANGUAGE OUTPUT_ROOT FOLDER...\n");
    return 2;
  }
  using ZE::Dialog::ContentTester;
  ZE::Dialog::WalkRandom::setFixedSeed(static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)));
  ContentTester tester(false);
  const QString language = QString::fromUtf8(argv[2]);
  // Folders are the bytes given, as the tool takes them.
  for (int i = 4; i < argc; ++i) ContentTester::rootDirs().append(QByteArray(argv[i]));
  tester.generateSentences(language, QByteArray(argv[3]), language == QLatin1String("jpj") ? 2000 : -1);
  return tester.hasFailures() ? 1 : 0;
}
