#pragma once
// The state and the operations behind StatisticalSim (see statisticalsim.h).
//
// The model files give fVocab, fIdf and fModel (and fGram = missingWeight C C^T);
// a load is kept only when C has dim rows and a column for every word index
// and dim is at most the dictionary's word count; running out of memory
// while reading is logged and refused the same way, never thrown. A refused
// `xLoadModel` changes nothing (the model and its rule vectors answer as
// before); a refused `xSetModel` names files it could not load, so it
// empties the model (dim 0) and matching refuses. The loaders of
// rulevectorindex.cpp fill fRuleWords, fRuleIndex and fVectors together, so
// every index of fRuleIndex is a position of fVectors; they take a snapshot
// only when every vector in it has dim values and nothing but blank lines
// follows its last record. A refused load leaves everything as it was; a
// loaded one sets fStemmer, which marks rule vectors of the current model.
// The vectors belong to the model they were made for: a load of other model
// files (or none) drops them, the rule index and the stemmer, so matching
// refuses until they are loaded again; fRuleWords and fActive_rules stay.
// Archived members: fRuleWords, fModelFolder, fLanguage and fActive_rules.
#include <Eigen/Dense>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "matching/rulevectorindex.h"
#include "matching/semanticprojection.h"
#include "matching/statisticalsim.h"
#include "matching/wordsensemodel.h"
#include "stemmer.h"

namespace ZE {
namespace Dialog {

class StatisticalSimPrivate {
public:
  using RuleSentences = std::map<int, std::vector<std::string>>;

  StatisticalSimPrivate() = default;
  explicit StatisticalSimPrivate(const std::string& language) : fMaxGroups(10), fLanguage(language) {}

  // True for codes that may name a folder: letters, digits, underscore, 1 to 16.
  static bool isPlainLanguageCode(const std::string& language);

  bool xSetModel(const std::string& modelDirectory, const std::string& language);
  bool xLoadModel();
  bool xLoadDialogVectorsFromFile(const std::string& fileName, const RuleSentences& ruleSentences, bool compute);
  int xMatchInput(const std::string& input, std::vector<SimilarityGroup>& groups);
  void xEnableRules(const std::set<int>& ruleIds);
  void xDisableRules(const std::set<int>& ruleIds);
  void xActivateAllRules();
  std::map<double, std::string> xSpecificities(const std::string& sentence);
  double xWordsSimilarity(const std::vector<std::string>& first, const std::vector<std::string>& second);
  bool xRebuildIndex(const RuleSentences& ruleSentences);
  void xDumpStatistics();
  // After an archive load: reloads the model of the archived folder and
  // re-indexes the archived rule words.
  void xRebuildAfterArchiveLoad();

  // Rule vector index (rulevectorindex.cpp). False, changing nothing, when
  // the snapshot holds a vector whose length is not the model's dim.
  bool load_snapshot_index(const std::string& path, RuleVectors& vectors, const RuleSentences& ruleSentences,
                           Stemmer* stemmer);
  bool load_snapshot_ls2(const std::string& path, RuleVectors& vectors, const RuleSentences& ruleSentences,
                         Stemmer* stemmer);

  template <class Archive>
  void serialize(Archive& archive);

  std::string fModelDir;
  std::string fModelFolder;
  std::string fModelFile;
  std::string fIdfFile;
  std::string fDictionaryFile;
  std::map<int, std::map<int, double>> fWordSimilarities;
  std::map<std::string, int> fVocab;
  std::map<std::string, int> fWordRuleCounts;
  std::map<int, double> fIdf;
  WordSenseModel fModel;
  Eigen::MatrixXd fGram;
  RuleVectors fVectors;
  std::set<int> fActive_rules;
  RuleWordTable fRuleWords;
  std::map<int, int> fRuleIndex;
  int fMaxGroups = 20;
  std::unique_ptr<Stemmer> fStemmer;
  std::string fLanguage;

private:
  // What one load of the model files gives, read aside from the model in use.
  struct LoadedModel {
    std::map<std::string, int> vocab;
    std::map<int, double> idf;
    int queryRows = 0;
    WordSenseModel model;
    Eigen::MatrixXd gram;
  };
  // Reads and checks the files the object names; false, with an error
  // logged, when they are refused. May throw std::bad_alloc.
  bool xReadModel(LoadedModel& loaded) const;
  // Leaves no model (dim 0) and no rule vectors: matching refuses until a
  // valid model and its vectors are loaded.
  void xDropModel();
  // Leaves no rule vectors (no stemmer either): matching refuses until they
  // are loaded again.
  void xDropRuleVectors();
  // The sorted distinct known words of a rule's sentences.
  WordSet xWordSet(const std::vector<std::string>& sentences, Stemmer& stemmer) const;
  RuleWordTable xWordSets(const RuleSentences& ruleSentences, Stemmer& stemmer, bool keepEmpty) const;
  // Folds texts into the latent space, one vector per text in ascending id.
  RuleVectors xProject(const TextTable& texts) const;
  bool xModelReady() const;

  int fQueryRows = 0;                // rows of a query matrix for the loaded vocabulary
  std::vector<ScoredId> fRanking;  // scratch of xMatchInput, reused across calls
};

}  // namespace Dialog
}  // namespace ZE
