/*
 * Drives StatisticalSim end to end over model folders written into a temporary directory. setModel
 * reads a model, and loadDialogVectorsFromFile with true computes rule vectors and writes a
 * snapshot, while false reads them back. enableRules, disableRules and activateAllRules choose the
 * active rules, and matchInput returns groups of active rules by falling similarity. The fixture
 * points the installed data folder at an empty place so no shipped model answers instead, and priv
 * exposes StatisticalSimPrivate so tests can inspect fRuleIndex, fVectors, fRuleWords and fModel.
 * The tests pin the order the calls need and what refused loads, model changes, archives and a
 * comma locale do to the state.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <cmath>
#include <fstream>
#include <functional>
#include <locale>
#include <sstream>

#include "commalocale.h"
#include "datafolder.h"
#include "matching/statisticalsim.h"
#include "matching/statisticalsimarchive.h"
#include "matching/statisticalsimprivate.h"
#include "modelfolder.h"
#include "xu/log.h"

using namespace ZE::Dialog;
using Sentences = std::map<int, std::vector<std::string>>;

namespace {

// Matches the whole text at one level; a record that only contains the text does not count.
bool logged(const xu::log::CapturingSink& sink, int level, const std::string& text) {
  for (const auto& record : sink.records())
    if (record.level == level && record.text == text) return true;
  return false;
}

// A model folder in a temporary directory, the data paths pointing at an
// empty installed folder (so no shipped model answers in its place).
class StatisticalSimTest : public ::testing::Test {
protected:
  std::string root() const { return dir.path().toStdString(); }
  // Gives tests direct access to the private state, so they can compare it before and after a
  // call.
  StatisticalSimPrivate& priv(StatisticalSim& sim) { return *sim.privatePart(); }

  QTemporaryDir dir;
  TemporaryDataFolder data;
};

// 25 words whose latent vectors are spread over a half circle, one rule per
// word (rule id = 100 + word number).
ModelSpec fanModel(Sentences& rules) {
  // Word i sits at angle 0.12·i radians, so the cosine between w00 and wi is cos(0.12·i). The
  // angles rise from 0 to 2.88, every idf is 1, and rule 100 + i holds only word i.
  ModelSpec spec;
  spec.C.resize(2, 25);
  for (int i = 0; i < 25; ++i) {
    char word[8];
    std::snprintf(word, sizeof word, "w%02d", i);
    spec.words.push_back(word);
    spec.idf.push_back(1.0);
    spec.C(0, i) = std::cos(i * 0.12);
    spec.C(1, i) = std::sin(i * 0.12);
    rules[100 + i] = {word};
  }
  return spec;
}

}  // namespace

TEST_F(StatisticalSimTest, HandExampleMatchesThroughTheModel) {
  writeModelFolder(root(), "xxx", handModel());
  StatisticalSim sim;
  ASSERT_TRUE(sim.setModel(root(), "xxx"));
  // The hand model has two dimensions and the words a, b and c.
  ASSERT_TRUE(sim.loadDialogVectorsFromFile("index", {{1, {"a", "c"}}, {2, {"a"}}}, "xxx", true));
  sim.enableRules({1, 2}, "xxx");
  std::vector<SimilarityGroup> groups;
  // The input "a" folds to rule 2's own vector, giving similarity 1. Rule 1 {a, c} gets the
  // 0.959529 found for the same texts in the projection tests.
  ASSERT_EQ(sim.matchInput("a", groups, "xxx"), 1);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_NEAR(groups[0].similarity, 1.0, 1e-12);
  EXPECT_EQ(groups[0].rules, std::vector<int>{2});
  EXPECT_NEAR(groups[1].similarity, 0.959529, 1e-6);
  EXPECT_EQ(groups[1].rules, std::vector<int>{1});
  EXPECT_NEAR(sim.wordsSimilarity({"a"}, {"a", "c"}), 0.959529, 1e-6);
}

TEST_F(StatisticalSimTest, ComputeRoadSharesVectorsAndWritesTheSnapshot) {
  const std::string folder = writeModelFolder(root(), "xxx", handModel());
  StatisticalSim sim;
  ASSERT_TRUE(sim.setModel(root(), "xxx"));
  xu::log::CapturingSink sink;
  // The unsupported code takes a sentence whole, so each sentence is a word.
  const Sentences rules = {{2, {"a", "b", "a"}}, {5, {"c"}}, {7, {"zz"}}, {9, {"b", "a"}}};
  // The sets {a, b, a} and {b, a} are both {a, b}, so rules 2 and 9 share row 0. Rule 7's "zz" is
  // unknown, so it gets no row. That leaves three rules and two sets to compute.
  ASSERT_TRUE(sim.loadDialogVectorsFromFile("index", rules, "xxx", true));
  EXPECT_EQ(priv(sim).fRuleIndex, (std::map<int, int>{{2, 0}, {5, 1}, {9, 0}}));
  EXPECT_EQ(priv(sim).fVectors.size(), 2u);
  EXPECT_TRUE(logged(sink, 4, "Total new rules IDs: 3")) << "rule 7 has no known word";
  EXPECT_TRUE(logged(sink, 4, "rules to compile: 2"));

  const std::string snapshot = readFile(folder + "index");
  // The snapshot's first record is row 0 for rules 2 and 9, with words "a b".
  EXPECT_EQ(snapshot.substr(0, snapshot.find('\n', 6) + 1), "0\n2 9\na b\n");

  // The index road over the written snapshot: rule 9 shares rule 2's vector,
  // a set the snapshot lacks is counted and left without vector.
  sink.clear();
  StatisticalSim loaded;
  ASSERT_TRUE(loaded.setModel(root(), "xxx"));
  // Rule 6's set {b} is not in the snapshot, so it is counted as unknown and ignored. Rule 2, now
  // given as {a, b}, finds its record by set.
  ASSERT_TRUE(loaded.loadDialogVectorsFromFile("index", {{2, {"a", "b"}}, {5, {"c"}}, {6, {"b"}}, {9, {"b", "a"}}},
                                               "xxx", false));
  EXPECT_EQ(priv(loaded).fRuleIndex, (std::map<int, int>{{2, 0}, {5, 1}, {9, 0}}));
  EXPECT_EQ(priv(loaded).fRuleWords.count(9), 1u);
  for (const char* line : {"Total new rules IDs: 4", "known rules: 2", "unique unknown rules: 1", "ignored rule: 1"})
    EXPECT_TRUE(logged(sink, 4, line)) << line;
  // The relative tolerance of 1e-5 covers the snapshot's six significant digits.
  for (size_t i = 0; i < 2; ++i)
    for (size_t k = 0; k < 2; ++k)
      EXPECT_NEAR(priv(loaded).fVectors[i][k], priv(sim).fVectors[i][k], 1e-5 * std::fabs(priv(sim).fVectors[i][k]));
}

TEST_F(StatisticalSimTest, ReloadDropsEntriesOfRulesNoLongerSeen) {
  writeModelFolder(root(), "xxx", handModel());
  StatisticalSim sim;
  ASSERT_TRUE(sim.setModel(root(), "xxx"));
  ASSERT_TRUE(sim.loadDialogVectorsFromFile("index", {{1, {"a"}}, {2, {"b"}}, {3, {"c"}}}, "xxx", true));
  // The second load names only rule 1. The entries of rules 2 and 3, and the rows only they used,
  // are dropped.
  ASSERT_TRUE(sim.loadDialogVectorsFromFile("index", {{1, {"a"}}}, "xxx", false));
  EXPECT_EQ(priv(sim).fRuleIndex, (std::map<int, int>{{1, 0}}));
  EXPECT_EQ(priv(sim).fVectors.size(), 1u);
  // A missing snapshot returns false and leaves the loaded vectors in place.
  EXPECT_FALSE(sim.loadDialogVectorsFromFile("missing", {{1, {"a"}}}, "xxx", false));
  EXPECT_EQ(priv(sim).fVectors.size(), 1u) << "a missing snapshot changes nothing";
}

TEST_F(StatisticalSimTest, MatchInputGroups) {
  Sentences rules;
  writeModelFolder(root(), "xxx", fanModel(rules));
  StatisticalSim sim;
  ASSERT_TRUE(sim.setModel(root(), "xxx"));
  ASSERT_TRUE(sim.loadDialogVectorsFromFile("index", rules, "xxx", true));

  xu::log::CapturingSink sink;
  std::vector<SimilarityGroup> groups;
  // No rule is active yet, so the call returns -1. The error log lists the vocabulary size, the
  // dimension and the active count, run together.
  EXPECT_EQ(sim.matchInput("w00", groups, "xxx"), -1);
  EXPECT_TRUE(logged(sink, 2, "fVocab.size() 25fModel.dim 2fActive_rules.size() 0"));
  EXPECT_TRUE(groups.empty());

  sim.activateAllRules();
  sim.enableRules({1, 2}, "xxx");  // concept rules: active, never indexed
  const auto indexBefore = priv(sim).fRuleIndex;
  // Rules 1 and 2 are active but have no vectors, so they take no part in any group.
  ASSERT_EQ(sim.matchInput("w00", groups, "xxx"), 1);
  EXPECT_EQ(groups.size(), 21u) << "20 groups, plus the one that passes the limit";
  EXPECT_NEAR(groups[0].similarity, 1.0, 1e-9);
  EXPECT_EQ(groups[0].rules, std::vector<int>{100});
  // Similarities fall strictly, so no two groups share a value.
  for (size_t i = 1; i < groups.size(); ++i) EXPECT_LT(groups[i].similarity, groups[i - 1].similarity);
  EXPECT_EQ(priv(sim).fRuleIndex, indexBefore) << "matching inserts nothing";

  groups.clear();
  // No word is known, so the query folds to zero and every cosine is 0. All 25 indexed rules then
  // land in a single group.
  ASSERT_EQ(sim.matchInput("nothing known here", groups, "xxx"), 1);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].similarity, 0.0);
  EXPECT_EQ(groups[0].rules.size(), 25u) << "every active rule with a vector";

  // With 100 and 101 disabled, the closest remaining word is w02, at angle 0.24.
  sim.disableRules({100, 101}, "xxx");
  groups.clear();
  ASSERT_EQ(sim.matchInput("w00", groups, "xxx"), 1);
  EXPECT_EQ(groups[0].rules, std::vector<int>{102});
}

TEST_F(StatisticalSimTest, MatchInputRefusesBeforeTheRulesAreLoaded) {
  writeModelFolder(root(), "xxx", handModel());
  StatisticalSim sim;
  ASSERT_TRUE(sim.setModel(root(), "xxx"));
  // Rules are enabled but no vectors were ever loaded, and that alone is enough for a refusal.
  sim.enableRules({1}, "xxx");
  std::vector<SimilarityGroup> groups;
  EXPECT_EQ(sim.matchInput("a", groups, "xxx"), -1);
}

TEST_F(StatisticalSimTest, InvalidModelFilesAreRefused) {
  // Rules 1 {a}, 2 {b}, 3 {c} over the hand model, and a snapshot of theirs.
  const Sentences rules = {{1, {"a"}}, {2, {"b"}}, {3, {"c"}}};
  // Rows 1, 2 and 3 hold (1, 0), (0, 1) and (1, 1) for the sets {a}, {b} and {c}.
  const std::string kSnapshot = "0\n1\na\n1 0\n1\n2\nb\n0 1\n2\n3\nc\n1 1\n";
  // Each case spoils one file. A spoiled model file leaves no statistical
  // answer; a spoiled snapshot (loaded under the name "spoiled" after the
  // valid "index") is refused as a missing one is, the vectors as they were.
  struct Case {
    const char* name;
    std::function<void(ModelSpec&)> spoil;
    // When set, this replaces the contents of model.conf.
    const char* matrixFile = nullptr;
    // When set, this is written as "spoiled" beside the valid "index".
    const char* snapshot = nullptr;
    const char* place = nullptr;  // the line the error names, when checked
  };
  const Case cases[] = {
      {"matrix rows differ from dim", [](ModelSpec& s) { s.dim = 3; }},
      {"fewer columns than words", [](ModelSpec& s) { s.words.push_back("d"); s.idf.push_back(1); }},
      {"no matrix", [](ModelSpec& s) { s.C.resize(0, 0); }},
      {"matrix size wraps around", [](ModelSpec&) {}, "4294967296 4294967296\n"},
      {"more dimensions than words", [](ModelSpec& s) { s.C = Eigen::MatrixXd::Identity(4, 3); }},
      {"more dimensions than words, one word", [](ModelSpec& s) {
         s.words = {"a"};
         s.idf = {1.0};
         // Forty dimensions with only one word.
         s.C = Eigen::MatrixXd::Constant(40, 1, 0.5);
       }},
      {"snapshot cut inside its last line", [](ModelSpec&) {}, nullptr,
       "0\n1\na\n1 0\n1\n2\nb\n0 1\n2\n3\nc\n1"},
      {"snapshot of a model of 3 dimensions", [](ModelSpec&) {}, nullptr,
       "0\n1\na\n1 0 0\n1\n2\nb\n0 1 0\n2\n3\nc\n1 1 0\n"},
      {"snapshot with one vector too long", [](ModelSpec&) {}, nullptr,
       "0\n1\na\n1 0\n1\n2\nb\n0 1 5\n"},
      // A reading that stops with records left would load part of them.
      {"snapshot with a blank line between two records", [](ModelSpec&) {}, nullptr,
       "0\n1\na\n1 0\n\n1\n2\nb\n0 1\n2\n3\nc\n1 1\n", "line 5"},
      {"snapshot starting with a blank line", [](ModelSpec&) {}, nullptr,
       "\n0\n1\na\n1 0\n1\n2\nb\n0 1\n2\n3\nc\n1 1\n", "line 1"},
      {"snapshot whose second record has no index", [](ModelSpec&) {}, nullptr,
       "0\n1\na\n1 0\nx\n2\nb\n0 1\n", "line 5"},
      {"snapshot whose last record is cut short", [](ModelSpec&) {}, nullptr,
       "0\n1\na\n1 0\n1\n2\n", "line 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelSpec spec = handModel();
    c.spoil(spec);
    const std::string folder = writeModelFolder(root(), "xxx", spec, kSnapshot);
    // An emptied matrix removes model.conf, so "no matrix" means no file at all.
    if (spec.C.size() == 0) QFile::remove(QString::fromStdString(folder + "model.conf"));
    if (c.matrixFile) std::ofstream(folder + "model.conf") << c.matrixFile;
    if (c.snapshot) std::ofstream(folder + "spoiled") << c.snapshot;
    // The path an error must name: the spoiled snapshot in snapshot cases, otherwise the model
    // header.
    const std::string named = folder + (c.snapshot ? "spoiled" : "model");
    xu::log::CapturingSink sink;
    StatisticalSim sim;
    std::vector<SimilarityGroup> groups;
    if (!c.snapshot) {
      EXPECT_FALSE(sim.setModel(root(), "xxx"));
      EXPECT_EQ(priv(sim).fModel.dim, 0);
      // Loading and enabling still go through, but with no model loaded the match stays refused.
      sim.loadDialogVectorsFromFile("index", rules, "xxx", false);
      sim.enableRules({1}, "xxx");
      EXPECT_EQ(sim.matchInput("a", groups, "xxx"), -1);
    } else {
      ASSERT_TRUE(sim.setModel(root(), "xxx"));
      ASSERT_TRUE(sim.loadDialogVectorsFromFile("index", rules, "xxx", false));
      // Copies of the state taken after the valid load, to compare after the refused one.
      const RuleVectors vectors = priv(sim).fVectors;
      const std::map<int, int> ruleIndex = priv(sim).fRuleIndex;
      const RuleWordTable ruleWords = priv(sim).fRuleWords;
      EXPECT_FALSE(sim.loadDialogVectorsFromFile("spoiled", rules, "xxx", false));
      EXPECT_EQ(priv(sim).fVectors, vectors);
      EXPECT_EQ(priv(sim).fRuleIndex, ruleIndex);
      EXPECT_EQ(priv(sim).fRuleWords, ruleWords);
      sim.enableRules({1, 2, 3}, "xxx");
      ASSERT_EQ(sim.matchInput("a", groups, "xxx"), 1);
      ASSERT_FALSE(groups.empty());
      EXPECT_EQ(groups[0].rules, std::vector<int>{1}) << "the valid snapshot still answers";
    }
    bool error = false;
    for (const auto& record : sink.records())
      error |= record.level == 2 && record.text.find(named) != std::string::npos &&
               (!c.place || record.text.find(c.place) != std::string::npos);
    EXPECT_TRUE(error) << "no error naming " << named << " " << (c.place ? c.place : "");
  }
}

TEST_F(StatisticalSimTest, ARefusedSnapshotLeavesTheAnswersAsTheyWere) {
  const Sentences rules = {{1, {"a"}}, {2, {"b"}}};
  const std::string folder = writeModelFolder(root(), "xxx", handModel());
  // The only vector line holds one value where two are needed.
  std::ofstream(folder + "short") << "0\n1\na\n1\n";
  // A blank line splits the two records.
  std::ofstream(folder + "gap") << "0\n1\na\n1 0\n\n1\n2\nb\n0 1\n";
  // An object that never loaded vectors refuses to match: so does one whose
  // only load was refused.
  for (const char* name : {"short", "gap", "missing"}) {
    StatisticalSim sim;
    ASSERT_TRUE(sim.setModel(root(), "xxx"));
    sim.enableRules({1, 2}, "xxx");
    EXPECT_FALSE(sim.loadDialogVectorsFromFile(name, rules, "xxx", false)) << name;
    std::vector<SimilarityGroup> groups;
    EXPECT_EQ(sim.matchInput("b", groups, "xxx"), -1) << name;
    EXPECT_TRUE(groups.empty()) << name;
  }
  // Blank lines after the last record leave no record unread.
  std::ofstream(folder + "trailing") << "0\n1\na\n1 0\n1\n2\nb\n0 1\n\n \n";
  StatisticalSim sim;
  ASSERT_TRUE(sim.setModel(root(), "xxx"));
  sim.enableRules({1, 2}, "xxx");
  ASSERT_TRUE(sim.loadDialogVectorsFromFile("trailing", rules, "xxx", false));
  std::vector<SimilarityGroup> groups;
  ASSERT_EQ(sim.matchInput("b", groups, "xxx"), 1);
  ASSERT_EQ(groups.size(), 2u) << "both records read";
  EXPECT_EQ(groups[0].rules, std::vector<int>{2});
  EXPECT_EQ(groups[1].rules, std::vector<int>{1});
}

TEST_F(StatisticalSimTest, RuleVectorsBelongToTheModelTheyWereLoadedFor) {
  // Model "swapped" is the hand model with the words a and b swapped: the
  // hand model's vectors ranked against its queries put rule 2 first for "a".
  ModelSpec swapped = handModel();
  // With a and b swapped, a vector computed for {a} under the hand model is the vector of {b}
  // under this model. Stale vectors would therefore rank rule 2 first for "a".
  swapped.words = {"b", "a", "c"};
  const std::string other = root() + "/other";
  writeModelFolder(other, "xxx", swapped);
  const Sentences rules = {{1, {"a"}}, {2, {"b"}}};
  struct Case {
    const char* name;
    std::function<bool(StatisticalSim&)> change;
    bool keepsVectors;
  };
  const Case cases[] = {
      {"setModel to another model", [&](StatisticalSim& sim) { return sim.setModel(other, "xxx"); }, false},
      {"loadModel over changed files",
       [&](StatisticalSim& sim) {
         writeModelFolder(root(), "xxx", swapped);
         return sim.loadModel();
       },
       false},
      {"setModel to a model that is refused",
       [&](StatisticalSim& sim) {
         ModelSpec refused = handModel();
         refused.dim = 3;
         writeModelFolder(root(), "xxx", refused);
         // Returns true when setModel refuses, so the assertion below checks for the refusal.
         return !sim.setModel(root(), "xxx");
       },
       false},
      {"setModel to the same model again", [&](StatisticalSim& sim) { return sim.setModel(root(), "xxx"); }, true},
      {"loadModel over unchanged files", [&](StatisticalSim& sim) { return sim.loadModel(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeModelFolder(root(), "xxx", handModel());
    StatisticalSim sim;
    ASSERT_TRUE(sim.setModel(root(), "xxx"));
    ASSERT_TRUE(sim.loadDialogVectorsFromFile("index", rules, "xxx", true));
    sim.enableRules({1, 2}, "xxx");
    // Each change either leaves the vectors in place or drops them, as keepsVectors says.
    ASSERT_TRUE(c.change(sim));
    std::vector<SimilarityGroup> groups;
    if (c.keepsVectors) {
      ASSERT_EQ(sim.matchInput("a", groups, "xxx"), 1);
      ASSERT_FALSE(groups.empty());
      EXPECT_EQ(groups[0].rules, std::vector<int>{1});
      continue;
    }
    EXPECT_EQ(sim.matchInput("a", groups, "xxx"), -1) << "no answer until the vectors are loaded again";
    EXPECT_TRUE(groups.empty());
    EXPECT_TRUE(priv(sim).fRuleIndex.empty());
    // The rule words are kept while the vectors are dropped.
    EXPECT_EQ(priv(sim).fRuleWords.size(), 2u) << "the rule words stay: an archive indexes them again";
  }
  // Loaded again, the vectors are those of the new model.
  StatisticalSim sim;
  ASSERT_TRUE(sim.setModel(root(), "xxx"));
  ASSERT_TRUE(sim.loadDialogVectorsFromFile("index", rules, "xxx", true));
  sim.enableRules({1, 2}, "xxx");
  ASSERT_TRUE(sim.setModel(other, "xxx"));
  // Recomputed under the swapped model, rule 1's vector matches the query for "a" exactly.
  ASSERT_TRUE(sim.loadDialogVectorsFromFile("index", rules, "xxx", true));
  std::vector<SimilarityGroup> groups;
  ASSERT_EQ(sim.matchInput("a", groups, "xxx"), 1);
  ASSERT_FALSE(groups.empty());
  EXPECT_EQ(groups[0].rules, std::vector<int>{1});
  EXPECT_NEAR(groups[0].similarity, 1.0, 1e-6);
}

// A reload over damaged files is refused and changes nothing: the model and
// its rule vectors answer as before, and once the files are repaired (the
// same model again) a reload keeps them answering.
TEST_F(StatisticalSimTest, ARefusedModelReloadLeavesTheMatcherAnswering) {
  const Sentences rules = {{1, {"a"}}, {2, {"b"}}};
  struct Case {
    const char* name;
    std::function<void(const std::string& folder)> damage;
  };
  // Builds a damage step that rewrites the whole folder from a hand model altered by spoil.
  const auto spoiled = [this](std::function<void(ModelSpec&)> spoil) {
    return [this, spoil](const std::string&) {
      ModelSpec spec = handModel();
      spoil(spec);
      writeModelFolder(root(), "xxx", spec);
    };
  };
  const Case cases[] = {
      {"matrix rows differ from dim", spoiled([](ModelSpec& s) { s.dim = 3; })},
      {"fewer columns than words", spoiled([](ModelSpec& s) { s.words.push_back("d"); s.idf.push_back(1); })},
      {"model header missing", [](const std::string& folder) { QFile::remove(QString::fromStdString(folder + "model")); }},
      {"matrix cut short", [](const std::string& folder) { std::ofstream(folder + "model.conf") << "2 3\n1 0\n"; }},
  };
  const auto answer = [](StatisticalSim& sim, const std::string& input) {
    std::vector<SimilarityGroup> groups;
    const int status = sim.matchInput(input, groups, "xxx");
    // On failure this yields {status}, so a refusal never equals a list of rules.
    return status == 1 && !groups.empty() ? groups[0].rules : std::vector<int>{status};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = writeModelFolder(root(), "xxx", handModel());
    StatisticalSim sim;
    ASSERT_TRUE(sim.setModel(root(), "xxx"));
    ASSERT_TRUE(sim.loadDialogVectorsFromFile("index", rules, "xxx", true));
    sim.enableRules({1, 2}, "xxx");
    ASSERT_EQ(answer(sim, "a"), std::vector<int>{1});
    const RuleVectors vectors = priv(sim).fVectors;

    c.damage(folder);
    // The refused reload must leave the dimension, the vectors and both answers untouched.
    EXPECT_FALSE(sim.loadModel());
    EXPECT_EQ(answer(sim, "a"), std::vector<int>{1}) << "answers as before the refused reload";
    EXPECT_EQ(answer(sim, "b"), std::vector<int>{2});
    EXPECT_EQ(priv(sim).fModel.dim, 2);
    EXPECT_EQ(priv(sim).fVectors, vectors);

    writeModelFolder(root(), "xxx", handModel());
    // The repaired files hold the same model, so the reload keeps the vectors rather than dropping
    // them.
    EXPECT_TRUE(sim.loadModel());
    EXPECT_EQ(answer(sim, "a"), std::vector<int>{1}) << "the repaired files are the model that answered";
    EXPECT_EQ(priv(sim).fVectors, vectors);
  }
}

TEST_F(StatisticalSimTest, RuleVectorsOfAnotherModelAreNotCompared) {
  writeModelFolder(root(), "xxx", handModel());
  ModelSpec wider = handModel();
  // The "yyy" model has three dimensions against the two of "xxx".
  wider.C = Eigen::MatrixXd::Identity(3, 3);
  writeModelFolder(root(), "yyy", wider);
  StatisticalSim sim;
  ASSERT_TRUE(sim.setModel(root(), "xxx"));
  ASSERT_TRUE(sim.loadDialogVectorsFromFile("index", {{1, {"a"}}, {2, {"b"}}}, "xxx", true));
  sim.enableRules({1, 2}, "xxx");
  ASSERT_TRUE(sim.setModel(root(), "yyy"));
  xu::log::CapturingSink sink;
  std::vector<SimilarityGroup> groups;
  // The vectors still hold two values while the query has three. The match returns -1 and logs an
  // error instead of comparing them.
  EXPECT_EQ(sim.matchInput("a", groups, "yyy"), -1) << "2 values against a 3-dimension query";
  EXPECT_TRUE(groups.empty());
  bool error = false;
  for (const auto& record : sink.records()) error |= record.level == 2;
  EXPECT_TRUE(error);
  // Recomputing under "yyy" gives vectors of the right size, and matching answers again.
  ASSERT_TRUE(sim.loadDialogVectorsFromFile("index", {{1, {"a"}}, {2, {"b"}}}, "yyy", true));
  EXPECT_EQ(sim.matchInput("a", groups, "yyy"), 1) << "vectors of the new model";
}

TEST_F(StatisticalSimTest, ModelFolderChoiceAndPathSafety) {
  writeModelFolder(data.dialogPath("statisticalsim/data").toStdString(), "xxx", handModel());
  xu::log::CapturingSink sink;
  StatisticalSim sim;
  // No "xxx" under the configured folder: the installed model is used.
  ASSERT_TRUE(sim.setModel(root(), "xxx"));
  const std::string installed = data.dialogPath("statisticalsim/data/xxx/").toStdString();
  EXPECT_EQ(priv(sim).fModelFolder, installed + "model/");
  EXPECT_TRUE(logged(sink, 4, "SetModel(): " + root() + "/xxx/ not found  using default model " + installed));

  // An empty or root folder is "none configured": "/tmp/" exists but is
  // never taken as the model folder of a language "tmp".
  for (const char* folder : {"", "/", "//"}) {
    sink.clear();
    // "", "/" and "//" all count as no folder configured. The lookup then goes to the installed
    // path, where "tmp" has no model.
    EXPECT_FALSE(sim.setModel(folder, "tmp")) << folder;
    EXPECT_TRUE(logged(sink, 2, "SetModel(): Semantic model file not found: statisticalsim/data/tmp/")) << folder;
  }
  // In order: path parts, an empty code, a space, 17 characters, and a backslash.
  for (const char* language : {"../xxx", "xxx/..", "", "a b", "abcdefghijklmnopq", "x\\y"}) {
    EXPECT_FALSE(sim.setModel(root(), language)) << language;
    // "tmp" was stored by the loop above, whose calls failed only for want of a model folder.
    EXPECT_EQ(priv(sim).fLanguage, "tmp") << "a refused code is not kept";
  }
}

TEST_F(StatisticalSimTest, ArchiveRoundTripRebuildsFromTheModelFolder) {
  Sentences rules;
  writeModelFolder(root(), "xxx", fanModel(rules));
  StatisticalSim sim;
  ASSERT_TRUE(sim.setModel(root(), "xxx"));
  ASSERT_TRUE(sim.loadDialogVectorsFromFile("index", rules, "xxx", true));
  // Rule 7 has no vector, but the archive must still carry it among the active rules.
  sim.enableRules({100, 103, 7}, "xxx");

  std::stringstream stream;
  {
    boost::archive::text_oarchive out(stream);
    out << sim;
  }
  xu::log::CapturingSink sink;
  StatisticalSim loaded;
  {
    boost::archive::text_iarchive in(stream);
    in >> loaded;
  }
  // The loaded object rebuilds from the model folder and logs the language and root it found.
  EXPECT_TRUE(logged(sink, 4, "xxx at " + root()));
  EXPECT_EQ(priv(loaded).fActive_rules, (std::set<int>{7, 100, 103}));
  std::vector<SimilarityGroup> before, after;
  ASSERT_EQ(sim.matchInput("w03", before, "xxx"), 1);
  ASSERT_EQ(loaded.matchInput("w03", after, "xxx"), 1);
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(before[i].rules, after[i].rules);
    // The tolerance of 1e-5 allows for the rebuilt vectors differing slightly from those computed
    // in memory.
    EXPECT_NEAR(before[i].similarity, after[i].similarity, 1e-5);
  }
}

TEST_F(StatisticalSimTest, ArchiveRebuildStripsLanguageAndModelFolder) {
  xu::log::CapturingSink sink;
  struct Case { const char* folder; const char* dir; };
  for (const Case& c : {Case{"/data/enu/model/", "/data"}, Case{"/enu/model/", ""}}) {
    StatisticalSimPrivate sim("enu");
    // The trailing "enu/model/" is stripped to get the root: "/data/enu/model/" becomes "/data",
    // and "/enu/model/" becomes "".
    sim.fModelFolder = c.folder;
    sim.xRebuildAfterArchiveLoad();
    EXPECT_TRUE(logged(sink, 4, std::string("enu at ") + c.dir)) << c.folder;
  }
}

TEST_F(StatisticalSimTest, ArchiveRoundTripKeepsTheModelOfEveryLanguageCode) {
  // From one character to the 16 that setModel accepts; "enu" is the form
  // every archive written so far has.
  for (const char* code : {"e", "en", "enu", "engb", "en_GB_variant_16"}) {
    SCOPED_TRACE(code);
    writeModelFolder(root(), code, handModel());
    StatisticalSim sim;
    ASSERT_TRUE(sim.setModel(root(), code));
    ASSERT_TRUE(sim.loadDialogVectorsFromFile("index", {{1, {"a", "c"}}, {2, {"a"}}}, code, true));
    sim.enableRules({1, 2}, code);
    std::stringstream stream;
    {
      boost::archive::text_oarchive out(stream);
      out << sim;
    }
    StatisticalSim loaded;
    {
      boost::archive::text_iarchive in(stream);
      in >> loaded;
    }
    // Codes of every length from 1 to 16 must give back the same model folder after the round
    // trip.
    EXPECT_EQ(priv(loaded).fModelFolder, priv(sim).fModelFolder);
    std::vector<SimilarityGroup> groups;
    ASSERT_EQ(loaded.matchInput("a", groups, code), 1);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].rules, std::vector<int>{2});
    EXPECT_NEAR(groups[1].similarity, 0.959529, 1e-6);
  }
}

TEST_F(StatisticalSimTest, ModelFilesAreTheSameWhateverTheProcessLocale) {
  // Files written before the host changed its locale are read the same.
  writeModelFolder(root(), "xxx", handModel());
  // While comma lives, the process runs under a comma-decimal locale; the files were written
  // before it took effect.
  const CommaLocale comma;
  StatisticalSim sim;
  ASSERT_TRUE(sim.setModel(root(), "xxx"));
  ASSERT_TRUE(sim.loadDialogVectorsFromFile("index", {{1, {"a", "c"}}, {2, {"a"}}}, "xxx", true));
  sim.enableRules({1, 2}, "xxx");
  std::vector<SimilarityGroup> groups;
  ASSERT_EQ(sim.matchInput("a", groups, "xxx"), 1);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_NEAR(groups[1].similarity, 0.959529, 1e-6);

  // Files written under it are those written under the classic locale.
  ModelSpec spec = handModel();
  spec.C(0, 0) = 1234.5;
  const std::string folder = writeModelFolder(root(), "yyy", spec);
  // Even under the comma locale, values are written with '.', as under the classic locale.
  EXPECT_EQ(readFile(folder + "model"), "2\n0.1\n0.01\n");
  EXPECT_EQ(readFile(folder + "model.conf"), "3 2\n1234.5 0 \n0 1 \n1 1 \n");
  const std::string snapshot = readFile(priv(sim).fModelFolder + "index");
  EXPECT_EQ(snapshot.find(','), std::string::npos) << snapshot;
  ASSERT_TRUE(sim.setModel(root(), "yyy"));
  EXPECT_EQ(priv(sim).fModel.C(0, 0), 1234.5);
  EXPECT_DOUBLE_EQ(priv(sim).fModel.lambda, 0.1);
  // The idf table reads back the hand model's values, 2 for "a" and 1 for the rest.
  EXPECT_EQ(priv(sim).fIdf, (std::map<int, double>{{0, 2.0}, {1, 1.0}, {2, 1.0}}));
}

TEST_F(StatisticalSimTest, SpecificitiesAndRebuildIndex) {
  const std::string folder = writeModelFolder(root(), "xxx", handModel());
  StatisticalSim sim;
  ASSERT_TRUE(sim.setModel(root(), "xxx"));
  // Rules 3 and 8 share the set {a} and are written to "newindex" as one record.
  ASSERT_TRUE(sim.rebuildIndex({{3, {"a"}}, {4, {"zz"}}, {8, {"a"}}}));
  EXPECT_EQ(readFile(folder + "newindex").substr(0, 8), "0\n3 8\na\n");
  EXPECT_EQ(priv(sim).fRuleWords.count(4), 1u) << "a full rebuild keeps rules without words";
  // specificities keys each word by its idf: 2.0 for "a", and 1.0 for the unknown "zz".
  EXPECT_EQ(sim.specificities("a"), (std::map<double, std::string>{{2.0, "a"}}));
  EXPECT_EQ(sim.specificities("zz"), (std::map<double, std::string>{{1.0, "zz"}}));
}
