// simmodelgen: builds a small statistical similarity model from a corpus.
//
//   simmodelgen <language> <corpus file> <output root> [dimension]
//
// The corpus holds "<rule id> <sentence>" lines ('#' starts a comment). The
// sentences are stemmed with the language's stemmer; the vocabulary is the
// sorted distinct words; idf = ln(1 + rules / rules holding the word); the
// latent matrix C holds the leading left singular vectors of the word × rule
// tf-idf matrix (one row per latent dimension). Everything is written with
// the model's own writers into <output root>/<language>/model/, and the rule
// vectors are computed and written to "index" by the model itself.
#include <Eigen/SVD>
#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QDir>

#include "matching/statisticalfiles.h"
#include "matching/statisticalsim.h"
#include "matching/wordsensemodel.h"
#include "stemmer.h"
#include "xu/logstream.h"

using namespace ZE::Dialog;

namespace {

xu::log::CategoryHandle kLog = xu::log::addCategory("LibStatisticalSim.Learn");

const double kLambda = 0.1;
const double kMissingWeight = 0.01;

bool readCorpus(const std::string& path, std::map<int, std::vector<std::string>>& rules) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int id;
    if (!(fields >> id)) {
      std::cerr << path << ":" << lineNumber << ": a line starts with a rule id\n";
      return false;
    }
    std::string sentence;
    std::getline(fields >> std::ws, sentence);
    rules[id].push_back(sentence);
  }
  return !rules.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    std::cerr << "usage: simmodelgen <language> <corpus file> <output root> [dimension]\n";
    return 2;
  }
  const std::string language = argv[1], corpus = argv[2], root = argv[3];
  const int wantedDim = argc == 5 ? std::atoi(argv[4]) : 8;
  std::map<int, std::vector<std::string>> rules;
  if (!readCorpus(corpus, rules)) {
    std::cerr << "cannot read the corpus " << corpus << "\n";
    return 1;
  }

  // Term counts per rule, over the stemmed words.
  Stemmer stemmer(language);
  std::vector<std::map<std::string, int>> counts;
  std::set<std::string> words;
  for (const auto& rule : rules) {
    std::map<std::string, int> count;
    for (const std::string& sentence : rule.second) {
      std::vector<std::string> stemmed;
      stemmer.stemSentence(sentence, stemmed);
      for (const std::string& word : stemmed)
        if (!word.empty()) ++count[word];
    }
    for (const auto& entry : count) words.insert(entry.first);
    counts.push_back(std::move(count));
  }
  const std::vector<std::string> vocabulary(words.begin(), words.end());
  std::map<std::string, int> wordIndex;
  for (size_t i = 0; i < vocabulary.size(); ++i) wordIndex[vocabulary[i]] = static_cast<int>(i);

  const int V = static_cast<int>(vocabulary.size()), N = static_cast<int>(counts.size());
  std::vector<double> idf(V, 0.0);
  for (const auto& count : counts)
    for (const auto& entry : count) idf[wordIndex[entry.first]] += 1.0;
  for (double& value : idf) value = std::log(1.0 + N / value);

  Eigen::MatrixXd X = Eigen::MatrixXd::Zero(V, N);
  for (int d = 0; d < N; ++d)
    for (const auto& entry : counts[d]) X(wordIndex[entry.first], d) = entry.second * idf[wordIndex[entry.first]];
  Eigen::BDCSVD<Eigen::MatrixXd> svd(X, Eigen::ComputeThinU);
  const int dim = std::max(1, std::min<int>(wantedDim, static_cast<int>(svd.singularValues().size())));
  WordSenseModel model;
  model.dim = dim;
  model.lambda = kLambda;
  model.missingWeight = kMissingWeight;
  // Orthonormal word directions: unscaled, the fold-in's lambda keeps the
  // same weight against every direction.
  model.C = svd.matrixU().leftCols(dim).transpose();
  XU_LOG_INFO(kLog) << N << " rules, " << V << " words, dimension " << dim;

  const std::string folder = root + "/" + language + "/model/";
  QDir().mkpath(QString::fromStdString(folder));
  std::ofstream dictionary(folder + "dictionary"), idfFile(folder + "idf");
  for (int i = 0; i < V; ++i) {
    dictionary << vocabulary[i] << "\n";
    idfFile << i << " " << idf[i] << "\n";
  }
  dictionary.close();
  idfFile.close();
  if (!dictionary || !idfFile || !write_wordsense_model((folder + "model").c_str(), model) ||
      !write_mat_data(folder + "model.conf", model.C)) {
    std::cerr << "cannot write the model into " << folder << "\n";
    return 1;
  }
  // An empty snapshot: the model computes every rule vector and writes it.
  std::ofstream(folder + "index").close();
  StatisticalSim sim;
  if (!sim.setModel(root, language) || !sim.loadDialogVectorsFromFile("index", rules, language, true)) {
    std::cerr << "the written model does not load from " << folder << "\n";
    return 1;
  }
  std::cout << folder << ": " << N << " rules, " << V << " words, dimension " << dim << "\n";
  return 0;
}
