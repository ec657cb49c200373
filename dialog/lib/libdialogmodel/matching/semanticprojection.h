#pragma once
// The numerical core of the statistical similarity model: texts (word lists)
// become tf-idf weighted sparse columns over the vocabulary, are folded into
// the latent space of a WordSenseModel, and latent vectors are compared by
// cosine similarity.
//
// Fold-in of one text with observed words o and weights x:
//   z = (gram + (1 - missingWeight) C_o C_o^T + lambda I)^-1 C_o x,
// gram = missingWeight C C^T being precomputed once per model. Only positive
// weights take part: a word weighted 0 or below counts as unobserved. A text
// without observed word, or whose system is singular, folds to the zero
// vector. Stateless free functions; the callers own every table.
#include <Eigen/Dense>
#include <Eigen/Sparse>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "matching/wordsensemodel.h"

namespace ZE {
namespace Dialog {

using TextTable = std::map<int, std::vector<std::string>>;
using WordIndexTable = std::map<int, std::vector<int>>;
using WeightTable = std::map<int, std::map<int, double>>;
using RankingTable = std::map<double, std::vector<int>>;
using RuleVectors = std::vector<std::vector<double>>;
// A similarity and the id it belongs to.
using ScoredId = std::pair<double, int>;

// Word indices of every text, in word order; unknown words are skipped.
void words_to_ids(const TextTable& texts, const std::map<std::string, int>& vocabulary, WordIndexTable& ids);
// Weight = idf × count per distinct index; an index without idf keeps its count.
void tfidf(const WordIndexTable& ids, const std::map<int, double>& idf, WeightTable& weights);
// Texts become columns 0, 1, ... in ascending id. Weights that are not
// positive, and indices outside the matrix's rows, are left out.
void read_smat_data_OPTIM(const WeightTable& weights, Eigen::SparseMatrix<double>& query);

// A query matrix W and its 0/1 pattern P.
struct QueryMatrices {
  Eigen::SparseMatrix<double> W;
  Eigen::SparseMatrix<double> P;
};
bool prepare_query(QueryMatrices& matrices, const Eigen::SparseMatrix<double>& query);
// One latent column (dim rows) per column of W. Word indices must be columns of C.
void project_queries(const QueryMatrices& matrices, const WordSenseModel& model, Eigen::MatrixXd& result,
                     const Eigen::MatrixXd& gram);
void matrix_to_columns(const Eigen::MatrixXd& matrix, RuleVectors& columns);

// Cosine over the shorter length; 0 for an empty or zero vector and for any
// result that is not finite.
double cosineSimilarity(const std::vector<double>& a, const std::vector<double>& b);

// Similarity of every active rule that has a vector, best first (equal
// similarities by ascending id). Rules without an entry in `ruleIndex`, or
// whose entry is not a position of `vectors`, are skipped; nothing is inserted.
void rank_active_rules(const RuleVectors& vectors, const std::vector<double>& query, std::vector<ScoredId>& ranking,
                       const std::set<int>& activeRules, const std::map<int, int>& ruleIndex);
// Similarity → vector indices, in ascending index; stops after the first
// similarity of at least 1.
RankingTable group_by_similarity(const RuleVectors& vectors, const std::vector<double>& query,
                                 const std::set<int>& vectorIndices);
// File tool: skips a header line, then writes the cosine of each following
// pair of vector lines, one per line.
void compute_pair_similarities(std::string inputPath, std::string outputPath);

}  // namespace Dialog
}  // namespace ZE
