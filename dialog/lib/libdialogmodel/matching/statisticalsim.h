#pragma once
// StatisticalSim: tells which rules of one language mean about the same as a
// sentence, without the automata (latent semantic model with fold-in).
//
// Calling order: `setModel` (chooses "<dir>/<lang>/" or the installed
// "statisticalsim/data/<lang>/" and loads its model files), then
// `loadDialogVectorsFromFile` (indexes the rules: rule id → its sentences),
// then any number of `enableRules` / `disableRules` / `matchInput`.
// `matchInput` answers groups of active rules that reach the same cosine
// similarity, best first: at most 21 groups (the limit of 20 is passed by
// one), ids ascending within a group; it refuses with -1 until a valid model
// and the rule vectors are loaded and some rule is active. Active rules
// without a vector (no known word, concepts) are not ranked. Rule vectors
// belong to the model they were loaded for: when `setModel` or `loadModel`
// loads other model files, they are dropped until loaded again. A refused
// `loadModel` changes nothing: the model and its vectors answer as before.
//
// Language codes must be plain (letters, digits, underscore, at most 16):
// they become folder names. One thread at a time; not copyable.
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ZE {
namespace Dialog {

struct SimilarityGroup {
  double similarity = 0.0;
  std::vector<int> rules;
};

class StatisticalSimPrivate;

class StatisticalSim {
public:
  StatisticalSim();
  ~StatisticalSim();
  StatisticalSim(const StatisticalSim&) = delete;
  StatisticalSim& operator=(const StatisticalSim&) = delete;

  // True when the model files were found and are valid.
  bool setModel(const std::string& modelDirectory, const std::string& language);
  // Indexes the rules from the snapshot `fileName` of the model folder; with
  // `compute`, the vectors the snapshot lacks are computed and the snapshot
  // "index" is written back. False, changing nothing, when the snapshot file
  // is missing or refused.
  bool loadDialogVectorsFromFile(const std::string& fileName, std::map<int, std::vector<std::string>> ruleSentences,
                                 const std::string& language, bool compute);
  // 1 and appends the groups; -1 when the model cannot match yet.
  int matchInput(const std::string& input, std::vector<SimilarityGroup>& groups, const std::string& language);
  void enableRules(std::set<int> ruleIds, const std::string& language);
  void disableRules(std::set<int> ruleIds, const std::string& language);
  void activateAllRules();
  // Reloads dictionary, idf and word-sense model of the chosen folder; false,
  // changing nothing, when the files are refused.
  bool loadModel();
  // Idf → word for the known words of the sentence ({1 → sentence} if none).
  std::map<double, std::string> specificities(const std::string& sentence);
  double wordsSimilarity(std::vector<std::string> first, std::vector<std::string> second);
  // Computes every rule vector and writes the snapshot "newindex".
  bool rebuildIndex(std::map<int, std::vector<std::string>> ruleSentences);
  // Prints vocabulary statistics and word-to-word similarities on standard output.
  void dumpStatistics();
  static std::vector<std::string> supportedLanguages();

  // Archive: writes or reads the rule words, model folder, language and
  // active rules; after reading, the model rebuilds itself from its files.
  template <class Archive>
  void serialize(Archive& archive, const unsigned int version);

  StatisticalSimPrivate* privatePart() const { return d; }

private:
  StatisticalSimPrivate* d;
};

}  // namespace Dialog
}  // namespace ZE
