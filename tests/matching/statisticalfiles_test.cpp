/*
 * Exercises the readers and writers of the statistical model's text files: the dictionary, the idf
 * table, dense and sparse matrices, the word-sense header with its .conf matrix, corpus counts,
 * vector rows, and the rule-vector snapshot. The fixture writes each input into a temporary
 * directory. hasError scans captured log records at level 2 for a fragment. Each test pins the
 * exact bytes written, or how a reader reacts to blank, malformed, duplicate, truncated or
 * oversized input. Some tests also check that a refused read leaves its target as it was.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "matching/rulevectorindex.h"
#include "matching/statisticalfiles.h"
#include "matching/wordsensemodel.h"
#include "modelfolder.h"
#include "xu/log.h"

using namespace ZE::Dialog;

namespace {

class StatisticalFiles : public ::testing::Test {
protected:
  // Writes content into the test's temporary directory and returns the full path, ready to pass to
  // a reader.
  std::string file(const std::string& name, const std::string& content) {
    std::string path = dir.path().toStdString() + "/" + name;
    std::ofstream(path) << content;
    return path;
  }
  QTemporaryDir dir;
};

// Level 2 is the level these tests treat as an error; the fragment is matched anywhere in the
// text.
bool hasError(const xu::log::CapturingSink& sink, const std::string& fragment) {
  for (const auto& record : sink.records())
    if (record.level == 2 && record.text.find(fragment) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST_F(StatisticalFiles, DictionaryStopsAtBlankLineAndNumbersByLine) {
  // Only the first token of a line is kept ("hello there" becomes "hello"), its number is the line
  // index, and the blank line ends the read.
  EXPECT_EQ(read_dictionary(file("d1", "hello there\nworld\n\nafter\n")),
            (std::map<std::string, int>{{"hello", 0}, {"world", 1}}));
  // A repeated word takes the number of its later line, so "a" is 2 here.
  EXPECT_EQ(read_dictionary(file("d2", "a\nb\na\nc\n")), (std::map<std::string, int>{{"a", 2}, {"b", 1}, {"c", 3}}));
  // A file that cannot be opened yields an empty table, not a failure.
  EXPECT_TRUE(read_dictionary(dir.path().toStdString() + "/missing").empty());
}

TEST_F(StatisticalFiles, IdfStopsAtFirstMalformedLine) {
  // "2 word" does not parse, so reading stops there and "3 4" is never seen.
  EXPECT_EQ(read_idf(file("idf", "0 1.5\n1 2\n2 word\n3 4\n")), (std::map<int, double>{{0, 1.5}, {1, 2.0}}));
  // A repeated id keeps its later value.
  EXPECT_EQ(read_idf(file("idf2", "4 1\n4 3\n")), (std::map<int, double>{{4, 3.0}}));
}

TEST_F(StatisticalFiles, DenseMatrixLayoutAndRoundTrip) {
  Eigen::MatrixXd m(2, 3);
  m << 1, 2.5, 1.0 / 3,
       -4, 0, 1234567.0;
  const std::string path = dir.path().toStdString() + "/m";
  ASSERT_TRUE(write_mat_data(path, m));
  // The header is "columns rows", and each following line holds one column, each value followed by
  // a space. Values go out at six significant digits: 1/3 becomes 0.333333 and 1234567 becomes
  // 1.23457e+06.
  EXPECT_EQ(readFile(path), "3 2\n1 -4 \n2.5 0 \n0.333333 1.23457e+06 \n");
  Eigen::MatrixXd back;
  ASSERT_TRUE(read_mat_data(path.c_str(), back));
  ASSERT_EQ(back.rows(), 2);
  ASSERT_EQ(back.cols(), 3);
  EXPECT_NEAR(back(0, 2), 1.0 / 3, 1e-6);
  // The six-digit text reads back as 1234570, not the original value.
  EXPECT_EQ(back(1, 2), 1234570.0);

  Eigen::MatrixXi ints(2, 2);
  ints << 1, 2, 3, 4;
  ASSERT_TRUE(write_mat_data((path + "i").c_str(), ints));
  Eigen::MatrixXi intsBack(2, 2);
  ASSERT_TRUE(read_mat_data((path + "i").c_str(), intsBack));
  EXPECT_EQ(intsBack, ints);
  // For integer matrices the target's shape is checked: a 3×2 target refuses a 2×2 file.
  Eigen::MatrixXi wrongShape(3, 2);
  EXPECT_FALSE(read_mat_data((path + "i").c_str(), wrongShape));
}

TEST_F(StatisticalFiles, MalformedDenseMatricesAreRefused) {
  xu::log::CapturingSink sink;
  Eigen::MatrixXd m = Eigen::MatrixXd::Constant(1, 1, 7.0);
  // In order: a column with too few values, non-numbers, a negative size, 2e9 × 2e9, sizes whose
  // 64-bit product wraps (2³² · 2³² = 2⁶⁴ → 0, and 2³² · (2³² + 1) → 2³²), and 36 values promised
  // with only 4 given.
  for (const char* content : {"3 2\n1 2 \n3 4 \n5 \n", "x y\n", "-1 2\n", "2000000000 2000000000\n1 2\n",
                              // Sizes whose product wraps around, or exceeds the file.
                              "4294967296 4294967296\n", "4294967296 4294967297\n1 2\n", "6 6\n1 2 3 4\n"})
    EXPECT_FALSE(read_mat_data(file("bad", content).c_str(), m)) << content;
  Eigen::MatrixXi ints(1, 1);
  EXPECT_FALSE(read_mat_data(file("badi", "4294967296 4294967296\n").c_str(), ints));
  EXPECT_EQ(m(0, 0), 7.0) << "a refused file leaves the matrix as it was";
  // A file that does not exist is refused and logged as "Cannot open file".
  EXPECT_FALSE(read_mat_data((dir.path().toStdString() + "/none").c_str(), m));
  EXPECT_TRUE(hasError(sink, "Cannot open file"));
}

TEST_F(StatisticalFiles, SparseMatrixRowsMustRise) {
  Eigen::SparseMatrix<double> good(5, 2);
  // After the first line, each line is one column: a count followed by (row, value) pairs. "2 0
  // 1.5 3 2" puts 1.5 at row 0 and 2 at row 3 of column 0.
  ASSERT_TRUE(read_smat_data(file("s", "2 0\n2 0 1.5 3 2\n1 4 1\n"), good));
  EXPECT_EQ(good.nonZeros(), 3);
  EXPECT_EQ(good.coeff(3, 0), 2.0);
  EXPECT_EQ(good.coeff(4, 1), 1.0);

  xu::log::CapturingSink sink;
  Eigen::SparseMatrix<double> bad(5, 1);
  // Row 4 followed by row 2 descends, so the read fails. The entry at row 4, read before the
  // fault, remains in the matrix.
  EXPECT_FALSE(read_smat_data(file("s2", "1 0\n2 4 1 2 1\n"), bad));
  EXPECT_TRUE(hasError(sink, "The word index should be in ascending order"));
  EXPECT_EQ(bad.coeff(4, 0), 1.0) << "entries read before the fault stay";
  Eigen::SparseMatrix<double> outside(5, 1);
  // Row 9 lies outside a matrix of 5 rows.
  EXPECT_FALSE(read_smat_data(file("s3", "1 0\n1 9 1\n"), outside));
}

TEST_F(StatisticalFiles, WordSenseModelNeedsItsMatrix) {
  const std::string header = dir.path().toStdString() + "/model";
  WordSenseModel written;
  written.dim = 2;
  written.lambda = 0.1;
  written.missingWeight = 0.01;
  // The header holds dim, lambda and missingWeight, one per line. The matrix itself lives beside
  // the header under the header's path plus ".conf".
  ASSERT_TRUE(write_wordsense_model(header.c_str(), written));
  EXPECT_EQ(readFile(header), "2\n0.1\n0.01\n");
  xu::log::CapturingSink sink;
  WordSenseModel read;
  EXPECT_FALSE(read_wordsense_model(header, read)) << "no .conf matrix";
  file("model.conf", "2 2\n1 0 \n0 ");
  EXPECT_FALSE(read_wordsense_model(header, read)) << "a truncated matrix";
  file("model.conf", "2 2\n1 0 \n0 1 \n");
  ASSERT_TRUE(read_wordsense_model(header, read));
  EXPECT_EQ(read.dim, 2);
  EXPECT_DOUBLE_EQ(read.lambda, 0.1);
  EXPECT_EQ(read.C, Eigen::MatrixXd::Identity(2, 2));
  // A header whose second field is not a number is refused even though a valid .conf now exists.
  EXPECT_FALSE(read_wordsense_model(file("h", "2 oops"), read));
}

TEST_F(StatisticalFiles, CorpusCountsAndVectorRows) {
  std::map<int, std::string> lines;
  // Counts run over the whole file, and a double space adds no empty word. Lines are kept verbatim
  // under 0-based numbers.
  auto counts = read_corpus_counts(file("c", "a b  a\nb\n"), lines);
  EXPECT_EQ(counts, (std::map<std::string, int>{{"a", 2}, {"b", 2}}));
  EXPECT_EQ(lines, (std::map<int, std::string>{{0, "a b  a"}, {1, "b"}}));
  // The first line is skipped and each later line drops its first value: "1 0.5 2" becomes {0.5,
  // 2}, "x" becomes {}, and "3 1" becomes {1}.
  auto rows = read_vector_rows(file("v", "header\n1 0.5 2\nx\n3 1\n"));
  EXPECT_EQ(rows, (std::vector<std::vector<double>>{{0.5, 2}, {}, {1}}));
}

TEST_F(StatisticalFiles, SnapshotRoundTripsToSixDigits) {
  const std::vector<std::vector<double>> vectors = {{0.123456789, -2}, {3e-7, 1}};
  const RuleWordTable words = {{2, {"a", "b"}}, {5, {"c"}}, {9, {"a", "b"}}};
  const std::map<int, int> index = {{2, 0}, {5, 1}, {9, 0}};
  const std::string path = dir.path().toStdString() + "/index";
  // Each record is written as four lines: the vector row, the rules sharing it, their words, and
  // the values at six digits. Rules 2 and 9 share row 0 and so form one record.
  ASSERT_TRUE(save_index(vectors, words, index, path));
  EXPECT_EQ(readFile(path), "0\n2 9\na b\n0.123457 -2\n1\n5\nc\n3e-07 1\n");
  // The reader keys records by word set, so it never sees rule ids.
  SnapshotTable read = read_snapshot(path);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[(WordSet{"a", "b"})], (std::vector<double>{0.123457, -2}));
  EXPECT_EQ(read[WordSet{"c"}], (std::vector<double>{3e-7, 1}));
}

TEST_F(StatisticalFiles, SnapshotReaderStopsAtBadOrShortRecord) {
  // "b a a" is read as the set {a, b}. The second record's index "x" stops the read, leaving one
  // record.
  EXPECT_EQ(read_snapshot(file("i1", "0\n1\nb a a\n1 2\nx\n2\nc\n3 4\n")).size(), 1u);
  // The second record lacks its vector line and is dropped.
  EXPECT_EQ(read_snapshot(file("i2", "0\n1\na\n1 2\n1\n2\nc\n")).size(), 1u) << "an incomplete record is dropped";
  auto table = read_snapshot(file("i3", "0\n1\nb a a\n1 2\n1\n2\na b\n5\n"));
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table.begin()->first, (WordSet{"a", "b"}));
  // Both records hold the set {a, b}; the later one's vector {5} replaces the first.
  EXPECT_EQ(table.begin()->second, std::vector<double>{5}) << "a later record of the same set wins";
}

TEST_F(StatisticalFiles, SaveIndexSkipsStaleEntries) {
  // Rule 7 points past the vectors, rule 3 has no words of its own.
  const std::map<int, int> index = {{3, 0}, {4, 0}, {7, 4}};
  const RuleWordTable words = {{4, {"x"}}};
  const std::string path = dir.path().toStdString() + "/stale";
  // Rule 7 points past the single vector and is left out. Rule 3 shares row 0 with rule 4, so it
  // is listed in that record, and the words written come from rule 4.
  ASSERT_TRUE(save_index({{1.0}}, words, index, path));
  EXPECT_EQ(readFile(path), "0\n3 4\nx\n1\n");
  xu::log::CapturingSink sink;
  // A folder that does not exist makes the write fail and logs "Cannot write".
  EXPECT_FALSE(save_index({{1.0}}, words, index, dir.path().toStdString() + "/no/such/folder/index"));
  EXPECT_TRUE(hasError(sink, "Cannot write"));
}

// A model folder whose name is bytes of no encoding is written and read by
// those bytes, not by what a decoding made of them.
TEST_F(StatisticalFiles, AModelFolderIsNamedByItsBytes) {
  // The folder name is raw bytes passed straight to mkdir. Every write and read below uses the
  // same std::string path.
  const std::string folder = dir.path().toStdString() + "/std\xff\xfe";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  WordSenseModel written;
  written.dim = 1;
  written.lambda = 0.5;
  written.missingWeight = 0.25;
  written.C = Eigen::MatrixXd::Constant(1, 2, 2.0);
  const std::string header = folder + "/model";
  ASSERT_TRUE(write_wordsense_model(header.c_str(), written));
  ASSERT_TRUE(write_mat_data(header + ".conf", written.C));
  ASSERT_TRUE(save_index({{1.0}}, {{4, {"x"}}}, {{4, 0}}, folder + "/index"));
  WordSenseModel read;
  ASSERT_TRUE(read_wordsense_model(header, read));
  EXPECT_EQ(read.C, written.C);
  EXPECT_EQ(read_snapshot(folder + "/index").size(), 1u);
  EXPECT_EQ(readFile(folder + "/model"), "1\n0.5\n0.25\n");
  // Qt, which names files by text, could not remove them.
  std::filesystem::remove_all(folder);
}
