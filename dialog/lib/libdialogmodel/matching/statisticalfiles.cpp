/*
 * Reads and writes the statistical model's plain-text files, always through streams in the classic
 * locale. It handles a dictionary numbered by line, an idf table, dense matrices stored column by
 * column, sparse matrices stored as per-column row/value pairs, a sentence file's word counts and
 * header-led vector rows. Both dense readers go through readColumns, which checks the announced
 * value count against the bytes left in the file before reserving anything. Both writers format
 * the whole text in memory and hand it to xu::replaceFile in one call.
 */
#include "matching/statisticalfiles.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "matching/classiclocale.h"
#include "xu/filereplacement.h"
#include "xu/logstream.h"

namespace ZE {
namespace Dialog {
namespace {

xu::log::CategoryHandle kLog = xu::log::addCategory("LibStatisticalSim.Corpus");

// Reads "columns rows" and then columns × rows values column by column.
// Every value takes at least one byte of the file, so a header whose count
// overflows or exceeds the file's size is refused before anything is sized
// from it; storage then grows with what the file really holds.
template <typename Value>
bool readColumns(std::istream& in, const std::string& path, long& columns, long& rows, std::vector<Value>& values) {
  // The counts are signed longs, so a negative header value is refused here instead of wrapping
  // when it is cast to unsigned below.
  if (!(in >> columns >> rows) || columns < 0 || rows < 0) {
    XU_LOG_ERROR(kLog) << "read_mat_data() Malformed header in " << path;
    return false;
  }
  // The number of bytes after the header bounds the number of values, since each value needs at
  // least one byte; the stream is then put back on the first value.
  const std::streampos start = in.tellg();
  in.seekg(0, std::ios::end);
  const std::streamoff room = in.tellg() - start;
  in.seekg(start);
  unsigned long long total = 0;
  // Example: the header "1000 1000" in a 500-byte file gives a total of 1000000, which exceeds
  // room, so the file is refused. Clamping room to 0 keeps the unsigned comparison from seeing a
  // negative offset.
  if (__builtin_mul_overflow(static_cast<unsigned long long>(columns), static_cast<unsigned long long>(rows), &total) ||
      total > static_cast<unsigned long long>(std::max<std::streamoff>(room, 0))) {
    XU_LOG_ERROR(kLog) << "read_mat_data() The header of " << path << " announces " << columns << " x " << rows
                       << " values, more than the file holds";
    return false;
  }
  // At most 2^20 values are reserved up front; a bigger matrix grows through push_back only as
  // values are actually read.
  values.reserve(static_cast<size_t>(std::min<unsigned long long>(total, 1u << 20)));
  double value;
  for (unsigned long long i = 0; i < total; ++i) {
    if (!(in >> value)) {
      XU_LOG_ERROR(kLog) << "read_mat_data() " << path << " ends after " << i << " of " << total << " values";
      return false;
    }
    // Every value is parsed as a double, so for the int overload the cast truncates toward zero:
    // "2.7" becomes 2.
    values.push_back(static_cast<Value>(value));
  }
  return true;
}

// The outer loop runs over columns, which produces the column-major order that readColumns
// expects.
template <typename Matrix>
void writeColumns(std::ostream& out, const Matrix& matrix) {
  out << matrix.cols() << " " << matrix.rows() << "\n";
  for (Eigen::Index c = 0; c < matrix.cols(); ++c) {
    for (Eigen::Index r = 0; r < matrix.rows(); ++r) out << matrix(r, c) << " ";
    out << "\n";
  }
}

}  // namespace

// Each word's index is its line position. A repeated word keeps its last line's index and leaves
// the earlier index unused. The first line without a token ends reading.
std::map<std::string, int> read_dictionary(const std::string& path) {
  std::map<std::string, int> vocabulary;
  std::ifstream in(path);
  inClassicLocale(in);
  std::string line, word;
  int index = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    inClassicLocale(fields);
    if (!(fields >> word)) break;
    vocabulary[word] = index++;
  }
  return vocabulary;
}

// A repeated index keeps its last value.
std::map<int, double> read_idf(const std::string& path) {
  std::map<int, double> idf;
  std::ifstream in(path);
  inClassicLocale(in);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    inClassicLocale(fields);
    int index;
    double value;
    if (!(fields >> index >> value)) break;
    idf[index] = value;
  }
  return idf;
}

bool read_mat_data(const char* path, Eigen::MatrixXd& matrix) {
  std::ifstream in(path);
  inClassicLocale(in);
  if (!in) {
    XU_LOG_ERROR(kLog) << "read_mat_data() Cannot open file " << path;
    return false;
  }
  long columns = 0, rows = 0;
  std::vector<double> values;
  if (!readColumns(in, path, columns, rows, values)) return false;
  // The Map views the local buffer as rows × columns in column-major order, matching the file, and
  // the assignment copies it. On any failure the matrix is never assigned.
  matrix = Eigen::Map<Eigen::MatrixXd>(values.data(), rows, columns);
  return true;
}

bool read_mat_data(const char* path, Eigen::MatrixXi& matrix) {
  XU_LOG_INFO(kLog) << " read_mat_data()reading " << path;
  std::ifstream in(path);
  inClassicLocale(in);
  if (!in) {
    XU_LOG_ERROR(kLog) << " read_mat_data() Cannot open file " << path;
    return false;
  }
  long columns = 0, rows = 0;
  std::vector<int> values;
  if (!readColumns(in, path, columns, rows, values)) return false;
  // Unlike the double overload, this one refuses a shape mismatch, but only after all values have
  // been read.
  if (columns != matrix.cols() || rows != matrix.rows()) {
    XU_LOG_ERROR(kLog) << " read_mat_data() " << path << " holds " << rows << " x " << columns
                       << " values, not " << matrix.rows() << " x " << matrix.cols();
    return false;
  }
  matrix = Eigen::Map<Eigen::MatrixXi>(values.data(), rows, columns);
  return true;
}

bool write_mat_data(std::string path, const Eigen::MatrixXd& matrix) {
  XU_LOG_INFO(kLog) << "[wordsense-corpus write_mat_data()]: writing " << path;
  std::ostringstream out;
  inClassicLocale(out);
  writeColumns(out, matrix);
  std::string reason;
  if (!xu::replaceFile(path, out.str(), &reason)) {
    XU_LOG_ERROR(kLog) << "write_mat_data() Cannot write file " << path << ": " << reason;
    return false;
  }
  return true;
}

bool write_mat_data(const char* path, const Eigen::MatrixXi& matrix) {
  XU_LOG_INFO(kLog) << "write_mat_data() writing " << path;
  std::ostringstream out;
  inClassicLocale(out);
  writeColumns(out, matrix);
  std::string reason;
  if (!xu::replaceFile(std::string(path), out.str(), &reason)) {
    XU_LOG_ERROR(kLog) << " write_mat_data() Cannot write file " << path << ": " << reason;
    return false;
  }
  return true;
}

// The header's second field is ignored; the row bound comes from matrix.rows(). A file with fewer
// columns than the matrix leaves the trailing columns empty.
bool read_smat_data(std::string path, Eigen::SparseMatrix<double>& matrix) {
  std::ifstream in(path);
  inClassicLocale(in);
  if (!in) {
    XU_LOG_ERROR(kLog) << "read_sparse_data() Cannot open file " << path;
    return false;
  }
  long columns = 0, unused = 0;
  if (!(in >> columns >> unused) || columns < 0 || columns > matrix.cols()) {
    XU_LOG_ERROR(kLog) << "read_sparse_data() Malformed header in " << path;
    return false;
  }
  // Two slots per column are reserved so that insert does not reallocate on every entry; a matrix
  // that is already uncompressed keeps its own reservation.
  if (matrix.isCompressed()) matrix.reserve(Eigen::VectorXi::Constant(matrix.cols(), 2));
  long inserted = 0;
  for (long c = 0; c < columns; ++c) {
    long count = 0;
    if (!(in >> count) || count < 0) {
      XU_LOG_ERROR(kLog) << "read_sparse_data() Malformed column " << c << " in " << path;
      return false;
    }
    long previous = -1;
    for (long i = 0; i < count; ++i) {
      long row = 0;
      double value = 0.0;
      if (!(in >> row >> value)) {
        XU_LOG_ERROR(kLog) << "read_sparse_data() " << path << " ends in column " << c;
        return false;
      }
      // Because previous starts at -1, row 0 is accepted first. Strictly rising rows mean the same
      // coefficient is never inserted twice.
      if (row <= previous) {
        XU_LOG_ERROR(kLog) << "read_sparse_data() The word index should be in ascending order";
        return false;
      }
      if (row >= matrix.rows()) {
        XU_LOG_ERROR(kLog) << "read_sparse_data() Row " << row << " outside the matrix in " << path;
        return false;
      }
      matrix.insert(row, c) = value;
      previous = row;
      ++inserted;
    }
  }
  in.close();
  matrix.makeCompressed();
  // The inserted count covers every pair, zeros included. It equals nonZeros only if the matrix
  // held no entries beforehand.
  if (inserted == matrix.nonZeros()) return true;
  XU_LOG_ERROR(kLog) << "read_sparse_data() no_values does not match with data_mat.nnz()";
  XU_LOG_ERROR(kLog) << inserted << " " << matrix.nonZeros();
  return false;
}

std::map<std::string, int> read_corpus_counts(const std::string& path, std::map<int, std::string>& lines) {
  std::map<std::string, int> counts;
  std::ifstream in(path);
  inClassicLocale(in);
  std::string line;
  int index = 0;
  while (std::getline(in, line)) {
    size_t start = 0;
    while (start < line.size()) {
      size_t end = line.find(' ', start);
      if (end == std::string::npos) end = line.size();
      // Splitting is on single spaces, and empty pieces are skipped. Example: "a  b a" counts a →
      // 2 and b → 1. Counts add up across all lines.
      if (end > start) ++counts[line.substr(start, end - start)];
      start = end + 1;
    }
    lines[index++] = line;
  }
  return counts;
}

std::vector<std::vector<double>> read_vector_rows(const std::string& path) {
  std::vector<std::vector<double>> rows;
  std::ifstream in(path);
  inClassicLocale(in);
  std::string line;
  // An empty file gives no rows. Each later line gives one row, which is empty when its leading
  // int does not parse; values stop at the first non-number.
  if (!std::getline(in, line)) return rows;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    inClassicLocale(fields);
    std::vector<double> row;
    int ignored;
    double value;
    if (fields >> ignored)
      while (fields >> value) row.push_back(value);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace Dialog
}  // namespace ZE
