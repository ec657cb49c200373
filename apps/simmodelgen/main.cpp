// simmodelgen: builds a small statistical similarity model from a corpus.
//
//   simmodelgen <language> <corpus file> <output root> [dimension]
//
// The corpus holds "<rule id> <sentence>" lines ('#' starts a comment). The
// sentences are stemmed with the language's stemmer; the vocabulary is the
// sorted distinct words; idf = ln(1 + rules / rules holding the word); the
// latent matrix C holds the leading left singular vectors of the word × rule
// tf-idf matrix (one row per latent dimension). Everything is written with
// the model's own writers into a temporary folder, the rule vectors are
// computed and written to "index" by the model itself, and only a model that
// reads back as written and loads replaces the files of
// <output root>/<language>/model/. Exit 1 when no such model can be made
// (a language without a stemmer, a corpus without a word, a failed write):
// the earlier model then stays as it was.
#include <Eigen/SVD>
#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "corpus.h"
#include "matching/statisticalsim.h"
#include "matching/statisticalsimprivate.h"
#include "modelfiles.h"
#include "stagedmodelfolder.h"
#include "stemmer.h"
#include "xu/logstream.h"

using namespace ZE::Dialog;

namespace {

xu::log::CategoryHandle kLog = xu::log::addCategory("LibStatisticalSim.Learn");

const double kLambda = 0.1;
const double kMissingWeight = 0.01;

// Term counts per rule (ascending rule id) over the stemmed words. False,
// with a message naming the corpus line, for a word the dictionary could not
// hold as one word.
bool countWords(const std::string& path, const Corpus& corpus, Stemmer& stemmer,
                std::vector<std::map<std::string, int>>& counts) {
  for (const auto& rule : corpus.rules) {
    std::map<std::string, int> count;
    for (size_t i = 0; i < rule.second.size(); ++i) {
      std::vector<std::string> stemmed;
      stemmer.stemSentence(rule.second[i], stemmed);
      for (const std::string& word : stemmed) {
        if (word.empty()) continue;
        if (holdsWhiteSpace(word)) {
          std::cerr << path << ":" << corpus.lines.at(rule.first)[i] << ": the stemmer gives the word \"" << word
                    << "\", which holds white space: the model's dictionary holds one word per line\n";
          return false;
        }
        ++count[word];
      }
    }
    counts.push_back(std::move(count));
  }
  return true;
}

// The model the rules of the corpus give, at most `wantedDim` dimensions.
GeneratedModel learnModel(const std::vector<std::map<std::string, int>>& counts, int wantedDim) {
  std::set<std::string> words;
  for (const auto& count : counts)
    for (const auto& entry : count) words.insert(entry.first);
  GeneratedModel generated;
  generated.vocabulary.assign(words.begin(), words.end());
  std::map<std::string, int> wordIndex;
  for (size_t i = 0; i < generated.vocabulary.size(); ++i) wordIndex[generated.vocabulary[i]] = static_cast<int>(i);

  const int V = static_cast<int>(generated.vocabulary.size()), N = static_cast<int>(counts.size());
  std::vector<double>& idf = generated.idf;
  idf.assign(V, 0.0);
  for (const auto& count : counts)
    for (const auto& entry : count) idf[wordIndex[entry.first]] += 1.0;
  for (double& value : idf) value = std::log(1.0 + N / value);

  Eigen::MatrixXd X = Eigen::MatrixXd::Zero(V, N);
  for (int d = 0; d < N; ++d)
    for (const auto& entry : counts[d]) X(wordIndex[entry.first], d) = entry.second * idf[wordIndex[entry.first]];
  Eigen::BDCSVD<Eigen::MatrixXd> svd(X, Eigen::ComputeThinU);
  const int dim = std::max(1, std::min<int>(wantedDim, static_cast<int>(svd.singularValues().size())));
  WordSenseModel& model = generated.senses;
  model.dim = dim;
  model.lambda = kLambda;
  model.missingWeight = kMissingWeight;
  // Orthonormal word directions: unscaled, the fold-in's lambda keeps the
  // same weight against every direction.
  model.C = svd.matrixU().leftCols(dim).transpose();
  return generated;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    std::cerr << "usage: simmodelgen <language> <corpus file> <output root> [dimension]\n";
    return 2;
  }
  const std::string language = argv[1], corpusPath = argv[2], root = argv[3];
  const int wantedDim = argc == 5 ? std::atoi(argv[4]) : 8;
  // Without its stemmer a language's sentences would be whole words.
  const std::vector<std::string> languages = StatisticalSim::supportedLanguages();
  if (std::find(languages.begin(), languages.end(), language) == languages.end()) {
    std::cerr << "unsupported language \"" << language << "\": the stemmer knows";
    for (const std::string& known : languages) std::cerr << " " << known;
    std::cerr << "\n";
    return 1;
  }
  Corpus corpus;
  if (!readCorpus(corpusPath, corpus)) return 1;

  Stemmer stemmer(language);
  std::vector<std::map<std::string, int>> counts;
  if (!countWords(corpusPath, corpus, stemmer, counts)) return 1;
  auto holdsNoWord = [](const std::map<std::string, int>& count) { return count.empty(); };
  if (std::all_of(counts.begin(), counts.end(), holdsNoWord)) {
    std::cerr << corpusPath << ": no rule holds a word: a model needs at least one\n";
    return 1;
  }
  const GeneratedModel generated = learnModel(counts, wantedDim);
  const int V = static_cast<int>(generated.vocabulary.size()), N = static_cast<int>(counts.size());
  const int dim = generated.senses.dim;
  XU_LOG_INFO(kLog) << N << " rules, " << V << " words, dimension " << dim;

  StagedModelFolder staged(root, language);
  if (!staged.create() || !writeModelFiles(staged.folder(), generated)) return 1;
  const std::string difference = readBackDifference(staged.folder(), generated);
  if (!difference.empty()) {
    std::cerr << "the written model does not read back as written: " << difference << "\n";
    return 1;
  }
  // The model computes every rule vector into its empty snapshot; a second
  // model must then find each indexed rule in that snapshot.
  StatisticalSim sim, reread;
  if (!sim.setModel(staged.stagingRoot(), language) ||
      !sim.loadDialogVectorsFromFile("index", corpus.rules, language, true) ||
      !reread.setModel(staged.stagingRoot(), language) ||
      !reread.loadDialogVectorsFromFile("index", corpus.rules, language, false) ||
      reread.privatePart()->fRuleIndex != sim.privatePart()->fRuleIndex) {
    std::cerr << "the model written for " << staged.target() << " does not load\n";
    return 1;
  }
  if (!staged.moveIntoPlace()) return 1;
  std::cout << staged.target() << ": " << N << " rules, " << V << " words, dimension " << dim << "\n";
  return 0;
}
