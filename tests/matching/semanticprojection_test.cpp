/*
 * Checks the chain that turns texts into latent vectors: words become ids, ids become idf-weighted
 * entries, the entries fill a sparse query matrix, and that matrix is folded through a word-sense
 * model into one vector per text. The vectors are then compared by cosine, ranked over rule
 * indexes and grouped by similarity. The helper model builds a WordSenseModel from a ModelSpec.
 * The helper fold drives a weight table through prepare_query and project_queries as a query
 * would. closedForm recomputes one fold densely, so the sparse road can be checked against plain
 * linear algebra.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <fstream>

#include "commalocale.h"
#include "matching/semanticprojection.h"
#include "modelfolder.h"
#include "xu/log.h"

using namespace ZE::Dialog;

namespace {

// dim is taken from the row count of C, so the model's dimension always agrees with its matrix.
WordSenseModel model(const ModelSpec& spec) {
  WordSenseModel m;
  m.C = spec.C;
  m.dim = static_cast<int>(spec.C.rows());
  m.lambda = spec.lambda;
  m.missingWeight = spec.missingWeight;
  return m;
}

// Folds a weight table through the whole chain (as a query does).
RuleVectors fold(const WeightTable& weights, const WordSenseModel& m, int rows) {
  // One row per vocabulary word and one column per text, in the weight table's key order.
  Eigen::SparseMatrix<double> query(rows, static_cast<Eigen::Index>(weights.size()));
  read_smat_data_OPTIM(weights, query);
  QueryMatrices matrices;
  EXPECT_TRUE(prepare_query(matrices, query));
  Eigen::MatrixXd result;
  const Eigen::MatrixXd gram = m.missingWeight * m.C * m.C.transpose();
  project_queries(matrices, m, result, gram);
  RuleVectors columns;
  matrix_to_columns(result, columns);
  return columns;
}

// The closed form written out densely, independent of the sparse road.
Eigen::VectorXd closedForm(const WordSenseModel& m, const std::map<int, double>& weights) {
  const int n = m.C.cols();
  Eigen::VectorXd observed = Eigen::VectorXd::Zero(n), x = Eigen::VectorXd::Zero(n);
  for (const auto& w : weights) {
    observed[w.first] = 1.0;
    x[w.first] = w.second;
  }
  Eigen::VectorXd confidence = Eigen::VectorXd::Constant(n, m.missingWeight);
  for (int i = 0; i < n; ++i)
    if (observed[i] > 0) confidence[i] = 1.0;
  // A = C·diag(c)·Cᵀ + λ·I, where c is 1 for words that carry a weight and missingWeight for the
  // rest; the fold is A⁻¹·C·x.
  Eigen::MatrixXd A = m.C * confidence.asDiagonal() * m.C.transpose() +
                      m.lambda * Eigen::MatrixXd::Identity(m.dim, m.dim);
  return A.inverse() * (m.C * x);
}

}  // namespace

TEST(SemanticProjection, WordsToIdsAndTfidf) {
  const std::map<std::string, int> vocabulary = {{"a", 0}, {"b", 1}, {"c", 2}};
  WordIndexTable ids;
  // Unknown words ("zz") are dropped and repeated ids are kept. Text 7 keeps an entry even though
  // nothing is left of it.
  words_to_ids({{9, {"c", "zz", "a"}}, {5, {"b", "b", "b"}}, {7, {"zz"}}}, vocabulary, ids);
  EXPECT_EQ(ids, (WordIndexTable{{5, {1, 1, 1}}, {7, {}}, {9, {2, 0}}}));

  xu::log::CapturingSink sink;
  WeightTable weights;
  // Idf weights are summed over repeats: text 5 gives 3 × 0.5 = 1.5. Word 2 has no idf entry and
  // counts as 1.0; the missing id is logged at level 4.
  tfidf(ids, {{0, 2.0}, {1, 0.5}}, weights);
  EXPECT_EQ(weights, (WeightTable{{5, {{1, 1.5}}}, {7, {}}, {9, {{0, 2.0}, {2, 1.0}}}}));
  bool logged = false;
  for (const auto& record : sink.records()) logged |= record.level == 4 && record.text == "2 does not exist";
  EXPECT_TRUE(logged);

  // Texts 5, 7 and 9 become columns 0, 1 and 2; the empty text an empty column.
  Eigen::SparseMatrix<double> query(3, 3);
  // Each text's word id gives the row and its position among the texts gives the column.
  read_smat_data_OPTIM(weights, query);
  EXPECT_EQ(query.coeff(1, 0), 1.5);
  EXPECT_EQ(query.col(1).nonZeros(), 0);
  EXPECT_EQ(query.coeff(0, 2), 2.0);
  EXPECT_EQ(query.coeff(2, 2), 1.0);
}

TEST(SemanticProjection, HandCheckedDimensionTwoExample) {
  const WordSenseModel m = model(handModel());
  // Text 1 holds words 0 and 2, and text 2 holds no words at all.
  const RuleVectors z = fold({{0, {{0, 2.0}}}, {1, {{0, 2.0}, {2, 1.0}}}, {2, {}}}, m, 3);
  ASSERT_EQ(z.size(), 3u);
  EXPECT_NEAR(z[0][0], 1.80316, 1e-5);
  EXPECT_NEAR(z[0][1], -0.150263, 1e-6);
  EXPECT_NEAR(z[1][0], 1.75056, 1e-5);
  EXPECT_NEAR(z[1][1], -0.676183, 1e-6);
  EXPECT_NEAR(cosineSimilarity(z[0], z[1]), 0.959529, 1e-6);
  EXPECT_EQ(z[2], (std::vector<double>{0, 0})) << "a text without known words folds to zero";
  EXPECT_EQ(cosineSimilarity(z[2], z[0]), 0.0);

  // The sparse road must agree with the dense formula to 1e-9.
  const Eigen::VectorXd expected = closedForm(m, {{0, 2.0}, {2, 1.0}});
  EXPECT_NEAR(z[1][0], expected[0], 1e-9);
  EXPECT_NEAR(z[1][1], expected[1], 1e-9);
}

// Weights of zero and below must fold exactly as if the word were absent.
TEST(SemanticProjection, NonPositiveWeightsCountAsUnobserved) {
  const WordSenseModel m = model(handModel());
  const RuleVectors withZero = fold({{0, {{0, 2.0}, {1, 0.0}, {2, -1.0}}}}, m, 3);
  const RuleVectors without = fold({{0, {{0, 2.0}}}}, m, 3);
  EXPECT_EQ(withZero, without);
}

// With λ = 0 and missingWeight = 0, A reduces to c₀·C₀·C₀ᵀ for the single observed word. That
// matrix has rank at most 1 in two dimensions, so it is singular. The fold gives the zero vector
// and logs at level 3.
TEST(SemanticProjection, SingularSystemGivesZeroVector) {
  WordSenseModel m = model(handModel());
  m.lambda = 0.0;
  m.missingWeight = 0.0;
  xu::log::CapturingSink sink;
  const RuleVectors z = fold({{0, {{0, 1.0}}}}, m, 3);
  EXPECT_EQ(z[0], (std::vector<double>{0, 0}));
  bool warned = false;
  for (const auto& record : sink.records()) warned |= record.level == 3;
  EXPECT_TRUE(warned);
}

// Each case is one cosine rule. An empty vector gives 0. Orthogonal vectors give 0 and parallel
// ones give 1. Unequal lengths are cut to the shorter. A NaN gives 0. 1e308 squared overflows, and
// the result is 0.
TEST(SemanticProjection, CosineCases) {
  struct Case { std::vector<double> a, b; double expected; };
  const double nan = std::nan("");
  const Case cases[] = {
      {{}, {1, 2}, 0.0},
      {{1, 0}, {0, 1}, 0.0},
      {{1, 2}, {2, 4}, 1.0},
      {{1, 2, 3}, {2, 4}, 1.0},  // the shorter length is compared
      {{1, nan}, {1, 1}, 0.0},
      {{1e308, 1e308}, {1e308, 1e308}, 0.0},  // overflow is not a similarity
  };
  for (const Case& c : cases) EXPECT_NEAR(cosineSimilarity(c.a, c.b), c.expected, 1e-12);
}

TEST(SemanticProjection, RankingSkipsRulesWithoutVector) {
  const RuleVectors vectors = {{1, 0}, {1, 1}};
  const std::map<int, int> ruleIndex = {{2, 0}, {4, 1}, {6, 0}, {8, 7}};
  std::vector<ScoredId> ranking;
  // ruleIndex maps a rule to a vector row. Rule 8 points at row 7, which does not exist, and rules
  // 1 and 10 have no entry, so only 2, 6 and 4 are ranked. Rules 2 and 6 share row 0 with cosine
  // 1, and rule 4 scores about 0.707.
  rank_active_rules(vectors, {1, 0}, ranking, {1, 2, 4, 6, 8, 10}, ruleIndex);
  ASSERT_EQ(ranking.size(), 3u);
  EXPECT_EQ(ranking[0], ScoredId(1.0, 2));
  EXPECT_EQ(ranking[1], ScoredId(1.0, 6));
  EXPECT_EQ(ranking[2].second, 4);
  EXPECT_EQ(ruleIndex.size(), 4u);

  // Against {1, 1}, row 0 scores about 0.707 and row 1 scores 1. Id 5 has no vector and is left
  // out. The highest key holds id 1.
  const RankingTable groups = group_by_similarity(vectors, {1, 1}, {0, 1, 5});
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups.rbegin()->second, std::vector<int>{1});
}

TEST(SemanticProjection, PairSimilaritiesFileIsTheSameWhateverTheProcessLocale) {
  QTemporaryDir dir;
  const std::string input = dir.path().toStdString() + "/pairs";
  const std::string output = dir.path().toStdString() + "/similarities";
  // After the header, each two lines form a pair. (0.5, 0.25) and (1, 0.5) are parallel, giving 1;
  // (1, 0) and (1, 1) give 1/√2.
  std::ofstream(input) << "header\n0.5 0.25\n1 0.5\n1 0\n1 1\n";
  const CommaLocale comma;
  compute_pair_similarities(input, output);
  // The output keeps a '.' decimal point under the comma locale and is written to 15 significant
  // digits.
  EXPECT_EQ(readFile(output), "1\n0.707106781186547\n");
}
