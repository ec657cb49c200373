/*
 * Turns texts into vectors of the word sense model and compares them. Words are mapped to
 * vocabulary ids, weighted by count times idf, and packed as columns of a sparse word-by-text
 * matrix. Each column is then folded into the model space by a regularized least-squares solve.
 * The vectors are compared by cosine similarity, either to rank active rules or to group vector
 * indices by score, and compute_pair_similarities applies the same cosine to vector pairs read
 * from a file.
 */
#include "matching/semanticprojection.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <limits>
#include <sstream>

#include "matching/classiclocale.h"
#include "xu/filereplacement.h"
#include "xu/logstream.h"

namespace ZE {
namespace Dialog {
namespace {

xu::log::CategoryHandle kQueryLog = xu::log::addCategory("LibStatisticalSim.Query");
xu::log::CategoryHandle kSimilarityLog = xu::log::addCategory("LibStatisticalSim.SimilarityMeasure");

std::vector<double> parseVector(const std::string& line) {
  std::vector<double> values;
  std::istringstream fields(line);
  inClassicLocale(fields);
  double value;
  while (fields >> value) values.push_back(value);
  return values;
}

}  // namespace

// Drops words absent from the vocabulary, so a text of unknown words gets an empty list; an
// existing entry for the same key is overwritten.
void words_to_ids(const TextTable& texts, const std::map<std::string, int>& vocabulary, WordIndexTable& ids) {
  for (const auto& text : texts) {
    std::vector<int> indices;
    indices.reserve(text.second.size());
    for (const std::string& word : text.second) {
      auto found = vocabulary.find(word);
      if (found != vocabulary.end()) indices.push_back(found->second);
    }
    ids[text.first] = std::move(indices);
  }
}

void tfidf(const WordIndexTable& ids, const std::map<int, double>& idf, WeightTable& weights) {
  for (const auto& text : ids) {
    std::map<int, double> counts;
    // Example: ids {4, 4, 9} with an idf of 0.5 for word 4 give it weight 1.0. A word with no idf
    // keeps its raw count.
    for (int index : text.second) counts[index] += 1.0;
    for (auto& entry : counts) {
      auto found = idf.find(entry.first);
      if (found != idf.end()) {
        entry.second *= found->second;
      } else {
        XU_LOG_INFO(kQueryLog) << entry.first << " does not exist";
      }
    }
    weights[text.first] = std::move(counts);
  }
}

void read_smat_data_OPTIM(const WeightTable& weights, Eigen::SparseMatrix<double>& query) {
  // A compressed matrix is given room for two entries per column before inserting.
  if (query.isCompressed()) query.reserve(Eigen::VectorXi::Constant(query.cols(), 2));
  int column = 0;
  for (const auto& text : weights) {
    // Texts fill columns in the table's key order; texts beyond the matrix's columns are ignored.
    if (column >= query.cols()) break;
    int previous = -1;
    for (const auto& weight : text.second) {
      // A word weighted 0 or below (an idf of 0 or less) counts as absent, so
      // every stored entry is an observed word of the fold-in.
      if (!(weight.second > 0.0) || !std::isfinite(weight.second)) continue;
      if (weight.first < 0 || weight.first >= query.rows()) {
        XU_LOG_ERROR(kQueryLog) << "Word index " << weight.first << " outside the vocabulary";
        continue;
      }
      if (weight.first <= previous) {
        XU_LOG_ERROR(kQueryLog) << "The word index should be in ascending order";
        continue;
      }
      query.insert(weight.first, column) = weight.second;
      previous = weight.first;
    }
    ++column;
  }
}

bool prepare_query(QueryMatrices& matrices, const Eigen::SparseMatrix<double>& query) {
  matrices.W = query;
  matrices.W.makeCompressed();
  // P keeps W's pattern with every value set to 1, marking which words each text holds.
  matrices.P = matrices.W;
  for (Eigen::Index k = 0; k < matrices.P.nonZeros(); ++k) matrices.P.valuePtr()[k] = 1.0;
  return true;
}

void project_queries(const QueryMatrices& matrices, const WordSenseModel& model, Eigen::MatrixXd& result,
                     const Eigen::MatrixXd& gram) {
  const Eigen::SparseMatrix<double>& W = matrices.W;
  const int dim = model.dim;
  // Columns stay zero for texts with no usable word, for a failed solve, or when C does not have
  // dim rows.
  result = Eigen::MatrixXd::Zero(dim, W.cols());
  if (dim <= 0 || model.C.rows() != dim) return;
  const bool gramFits = gram.rows() == dim && gram.cols() == dim;
  std::vector<Eigen::Index> rows;
  std::vector<double> weights;
  for (Eigen::Index t = 0; t < W.cols(); ++t) {
    rows.clear();
    weights.clear();
    for (Eigen::SparseMatrix<double>::InnerIterator it(W, t); it; ++it) {
      if (it.value() > 0.0 && it.row() < model.C.cols()) {
        rows.push_back(it.row());
        weights.push_back(it.value());
      }
    }
    if (rows.empty()) continue;
    const Eigen::Index n = static_cast<Eigen::Index>(rows.size());
    Eigen::MatrixXd S(dim, n);
    // S gathers the model columns of the text's observed words, one per word.
    for (Eigen::Index i = 0; i < n; ++i) S.col(i) = model.C.col(rows[i]);
    const Eigen::Map<const Eigen::VectorXd> x(weights.data(), n);
    // Solves ((1 − missingWeight)·S·Sᵀ + gram + lambda·I) z = S·x, where x holds the word weights;
    // gram is added only when it is dim × dim.
    Eigen::MatrixXd A = (1.0 - model.missingWeight) * (S * S.transpose());
    if (gramFits) A += gram;
    A.diagonal().array() += model.lambda;
    Eigen::PartialPivLU<Eigen::MatrixXd> lu(A);
    // A pivot that vanishes next to the largest one means a singular system;
    // the solver would quietly answer with whatever the zero pivots leave.
    const Eigen::ArrayXd pivots = lu.matrixLU().diagonal().array().abs();
    // Example: with dim 100, a pivot below about 2.2e-14 times the largest counts as zero.
    const bool singular = !(pivots.minCoeff() > pivots.maxCoeff() * dim * std::numeric_limits<double>::epsilon());
    Eigen::VectorXd z;
    if (!singular) z = lu.solve(S * x);
    if (singular || !z.allFinite()) {
      XU_LOG_WARNING(kQueryLog) << "Singular fold-in system for text " << t << ": zero vector";
      continue;
    }
    result.col(t) = z;
  }
}

void matrix_to_columns(const Eigen::MatrixXd& matrix, RuleVectors& columns) {
  // Appends without clearing. A column's values are contiguous because MatrixXd is column-major.
  for (Eigen::Index c = 0; c < matrix.cols(); ++c)
    columns.emplace_back(matrix.col(c).data(), matrix.col(c).data() + matrix.rows());
}

double cosineSimilarity(const std::vector<double>& a, const std::vector<double>& b) {
  // Only the common prefix is compared. Example: a = (1, 0) and b = (1, 0, 5) give 1.0.
  const size_t n = std::min(a.size(), b.size());
  if (n == 0) return 0.0;
  double dot = 0.0, aa = 0.0, bb = 0.0;
  for (size_t i = 0; i < n; ++i) {
    dot += a[i] * b[i];
    aa += a[i] * a[i];
    bb += b[i] * b[i];
  }
  // A zero dot product, which includes any zero vector, returns 0 before dividing; a non-finite
  // quotient also gives 0.
  if (dot == 0.0) return 0.0;
  const double similarity = dot / std::sqrt(aa) / std::sqrt(bb);
  return std::isfinite(similarity) ? similarity : 0.0;
}

void rank_active_rules(const RuleVectors& vectors, const std::vector<double>& query, std::vector<ScoredId>& ranking,
                       const std::set<int>& activeRules, const std::map<int, int>& ruleIndex) {
  ranking.clear();
  ranking.reserve(activeRules.size());
  // Both tables are ordered by rule id: walk them side by side.
  auto index = ruleIndex.begin();
  for (int rule : activeRules) {
    while (index != ruleIndex.end() && index->first < rule) ++index;
    // Active rules without an index entry are skipped. Once ruleIndex is used up, no later rule
    // can match.
    if (index == ruleIndex.end()) break;
    if (index->first != rule) continue;
    if (index->second < 0 || static_cast<size_t>(index->second) >= vectors.size()) continue;
    ranking.emplace_back(cosineSimilarity(vectors[index->second], query), rule);
  }
  // The stable sort keeps equal scores in ascending rule id.
  std::stable_sort(ranking.begin(), ranking.end(),
                   [](const ScoredId& a, const ScoredId& b) { return a.first > b.first; });
}

RankingTable group_by_similarity(const RuleVectors& vectors, const std::vector<double>& query,
                                 const std::set<int>& vectorIndices) {
  RankingTable table;
  for (int index : vectorIndices) {
    if (index < 0 || static_cast<size_t>(index) >= vectors.size()) continue;
    const double similarity = cosineSimilarity(vectors[index], query);
    table[similarity].push_back(index);
    // Stops at the first index scoring 1.0 or more, so the higher indices are left unscored.
    if (similarity >= 1.0) break;
  }
  return table;
}

void compute_pair_similarities(std::string inputPath, std::string outputPath) {
  std::cout << "\n caclulating similarities \n";
  std::ifstream in(inputPath);
  if (!in) return;
  std::ostringstream out;
  inClassicLocale(in);
  inClassicLocale(out);
  std::string first, second;
  // The first line is read and discarded, and the rest is read as pairs.
  if (std::getline(in, first)) {
    while (std::getline(in, first)) {
      // An unpaired last line is compared with an empty vector, giving 0.
      if (!std::getline(in, second)) second.clear();
      out << std::setprecision(15) << cosineSimilarity(parseVector(first), parseVector(second)) << "\n";
    }
  }
  std::string reason;
  if (!xu::replaceFile(outputPath, out.str(), &reason))
    XU_LOG_ERROR(kSimilarityLog) << "Cannot write the similarities to " << outputPath << ": " << reason;
}

}  // namespace Dialog
}  // namespace ZE
