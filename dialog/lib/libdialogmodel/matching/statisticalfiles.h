#pragma once
// Readers and writers of the statistical model's plain-text files.
//
// Dictionary: one word per line (its first token); the word's index is its
// line number from 0; reading stops at the first blank line. Idf: "index
// value" per line; reading stops at the first malformed line. Both answer an
// empty table for a missing file, without a message.
//
// Dense matrix: "columns rows", then the values column by column (the writer
// puts each column on its own line, every value followed by a space, six
// significant digits). Sparse matrix: "columns unused", then per column its
// entry count and that many "row value" pairs with rising rows. Readers log a
// file they cannot open or a malformed, short or out-of-range content (a
// dense header announcing more values than the file has bytes included) at
// level 2 and answer false, leaving a dense matrix untouched.
#include <Eigen/Dense>
#include <Eigen/Sparse>
#include <map>
#include <string>
#include <vector>

namespace ZE {
namespace Dialog {

std::map<std::string, int> read_dictionary(const std::string& path);
std::map<int, double> read_idf(const std::string& path);

bool read_mat_data(const char* path, Eigen::MatrixXd& matrix);
// The matrix must already have the file's shape.
bool read_mat_data(const char* path, Eigen::MatrixXi& matrix);
bool write_mat_data(std::string path, const Eigen::MatrixXd& matrix);
bool write_mat_data(const char* path, const Eigen::MatrixXi& matrix);

// The matrix must be empty and already sized for the file's rows and columns.
bool read_smat_data(std::string path, Eigen::SparseMatrix<double>& matrix);

// Counts the space-separated words of a sentence file and stores each line
// under its line number.
std::map<std::string, int> read_corpus_counts(const std::string& path, std::map<int, std::string>& lines);
// One vector per line after a header line; each line starts with an ignored int.
std::vector<std::vector<double>> read_vector_rows(const std::string& path);

}  // namespace Dialog
}  // namespace ZE
