#pragma once
// WordSenseModel: the latent model of the statistical similarity model.
//
// `C` has `dim` rows and one column per vocabulary word (column i belongs to
// word index i); `lambda` is added on the diagonal of every fold-in system and
// `missingWeight` weighs the vocabulary words a text lacks.
//
// On disk: a header file holding dim, lambda and missingWeight (one per line
// when written) and, beside it, "<header>.conf", the dense matrix file of C.
// Reading refuses a header without its three numbers or a matrix that cannot
// be read whole; checking C's shape against the vocabulary is the caller's.
#include <Eigen/Dense>
#include <string>

namespace ZE {
namespace Dialog {

struct WordSenseModel {
  Eigen::MatrixXd C;
  int dim = 0;
  double lambda = 0.0;
  double missingWeight = 0.0;
};

bool read_wordsense_model(std::string path, WordSenseModel& model);
// Writes the header only; the matrix goes through write_mat_data.
bool write_wordsense_model(const char* path, const WordSenseModel& model);

}  // namespace Dialog
}  // namespace ZE
