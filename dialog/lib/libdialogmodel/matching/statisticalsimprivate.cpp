#include "matching/statisticalsimprivate.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <new>

#include "matching/statisticalfiles.h"
#include "xu/logstream.h"
#include "xu/path.h"

namespace ZE {
namespace Dialog {
namespace {

xu::log::CategoryHandle kLog = xu::log::addCategory("LibStatisticalSim.Command");
xu::log::CategoryHandle kLearnLog = xu::log::addCategory("LibStatisticalSim.Learn");

bool pathExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

std::string preferred(const std::string& path) {
  std::filesystem::path p(path);
  p.make_preferred();
  return p.string();
}

// The sorted distinct non-blank words of a sentence.
std::vector<std::string> queryWords(Stemmer& stemmer, const std::string& sentence) {
  std::vector<std::string> stemmed, words;
  stemmer.stemSentence(sentence, stemmed);
  for (const std::string& raw : stemmed) {
    size_t begin = 0, end = raw.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(raw[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(raw[end - 1]))) --end;
    if (end > begin) words.push_back(raw.substr(begin, end - begin));
  }
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

// setModel makes the folder <dir>/<lang>/model/: the directory is what
// precedes "/<lang>/model/". Archives keep only the folder, so a folder of
// another form loses 11 characters, as archives of three-letter codes always
// did.
std::string modelDirectoryOf(const std::string& folder, const std::string& language) {
  const std::string suffix = "/" + language + "/model/";
  if (folder.size() >= suffix.size() && folder.compare(folder.size() - suffix.size(), suffix.size(), suffix) == 0)
    return folder.substr(0, folder.size() - suffix.size());
  return folder.size() < 12 ? std::string() : folder.substr(0, folder.size() - 11);
}

bool sameModel(const WordSenseModel& a, const WordSenseModel& b) {
  return a.dim == b.dim && a.lambda == b.lambda && a.missingWeight == b.missingWeight && a.C.rows() == b.C.rows() &&
         a.C.cols() == b.C.cols() && a.C == b.C;
}

}  // namespace

bool StatisticalSimPrivate::isPlainLanguageCode(const std::string& language) {
  if (language.empty() || language.size() > 16) return false;
  return std::all_of(language.begin(), language.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

bool StatisticalSimPrivate::xModelReady() const {
  return fModel.dim > 0 && !fVocab.empty();
}

bool StatisticalSimPrivate::xSetModel(const std::string& modelDirectory, const std::string& language) {
  // The code becomes a folder name: refuse anything that could leave it.
  if (!isPlainLanguageCode(language)) {
    XU_LOG_ERROR(kLog) << "SetModel(): Invalid language code \"" << language << "\"";
    return false;
  }
  try {
    fLanguage = language;
    const std::string candidate = modelDirectory + "/" + language + "/";
    // An empty (or root) directory would make the candidate a root-level
    // folder: such a directory means "none configured".
    const bool configured = modelDirectory.find_first_not_of('/') != std::string::npos;
    std::string chosen;
    if (configured && pathExists(candidate)) {
      chosen = candidate;
    } else {
      const std::string relative = "statisticalsim/data/" + language + "/";
      const std::string installed = xu::path::findData("dialog", relative, false);
      if (installed.empty() || !pathExists(installed)) {
        XU_LOG_ERROR(kLog) << "SetModel(): Semantic model file not found: "
                           << (installed.empty() ? relative : installed);
        return false;
      }
      XU_LOG_INFO(kLog) << "SetModel(): " << candidate << " not found  using default model " << installed;
      chosen = installed;
    }
    if (chosen.back() != '/') chosen += '/';
    fModelDir = chosen;
    fModelFolder = fModelDir + "model/";
    fModelFile = preferred(fModelFolder + "model");
    fIdfFile = preferred(fModelFolder + "idf");
    fDictionaryFile = preferred(fModelFolder + "dictionary");
  } catch (const std::bad_alloc&) {
    xDropModel();
    XU_LOG_ERROR(kLog) << "SetModel(): Out of memory while choosing the model of " << language << " in "
                       << modelDirectory;
    return false;
  }
  if (xLoadModel()) return true;
  // The object now names files it could not load: what it held was loaded
  // from the files it named before.
  xDropModel();
  return false;
}

void StatisticalSimPrivate::xDropModel() {
  fModel = WordSenseModel();
  fGram.resize(0, 0);
  xDropRuleVectors();
}

void StatisticalSimPrivate::xDropRuleVectors() {
  fVectors.clear();
  fRuleIndex.clear();
  fWordRuleCounts.clear();
  fStemmer.reset();
}

bool StatisticalSimPrivate::xReadModel(LoadedModel& loaded) const {
  loaded.vocab = read_dictionary(fDictionaryFile);
  loaded.idf = read_idf(fIdfFile);
  for (const auto& word : loaded.vocab) loaded.queryRows = std::max(loaded.queryRows, word.second + 1);

  WordSenseModel& model = loaded.model;
  if (!read_wordsense_model(fModelFile, model)) return false;
  // Every word index addresses a column of C, and the fold-in needs C to
  // have dim rows: check both before anything can index out of range.
  if (model.dim <= 0 || model.C.rows() != model.dim || model.C.cols() < loaded.queryRows || !model.C.allFinite() ||
      !std::isfinite(model.lambda) || !std::isfinite(model.missingWeight)) {
    XU_LOG_ERROR(kLog) << "Invalid model " << fModelFile << ": dim " << model.dim << ", matrix " << model.C.rows()
                       << " x " << model.C.cols() << ", vocabulary of " << loaded.queryRows << " words";
    return false;
  }
  if (model.dim > loaded.queryRows) {
    // A latent space has no more dimensions than its vocabulary has words;
    // a larger dim only makes the dim x dim matrices explode.
    XU_LOG_ERROR(kLog) << "Invalid model " << fModelFile << ": dim " << model.dim << " exceeds the "
                       << loaded.queryRows << " words of " << fDictionaryFile;
    return false;
  }
  loaded.gram = model.missingWeight * (model.C * model.C.transpose());
  return true;
}

bool StatisticalSimPrivate::xLoadModel() {
  // Everything is read and checked aside: a refused load (a damaged file,
  // or running out of memory on a large or hostile one) leaves the model
  // and its rule vectors answering as before.
  LoadedModel loaded;
  try {
    if (!xReadModel(loaded)) return false;
  } catch (const std::bad_alloc&) {
    XU_LOG_ERROR(kLog) << "Out of memory while reading the model " << fModelFile;
    return false;
  }
  // The rule vectors were read or computed for the model loaded so far;
  // ranked against another one they would answer wrongly.
  if (loaded.vocab != fVocab || loaded.idf != fIdf || !sameModel(loaded.model, fModel)) xDropRuleVectors();
  fVocab = std::move(loaded.vocab);
  fIdf = std::move(loaded.idf);
  fQueryRows = loaded.queryRows;
  fModel = std::move(loaded.model);
  fGram = std::move(loaded.gram);
  return true;
}

bool StatisticalSimPrivate::xLoadDialogVectorsFromFile(const std::string& fileName, const RuleSentences& ruleSentences,
                                                       bool compute) {
  // A refused load leaves everything as it was, the stemmer included: it
  // marks rule vectors loaded for the current model.
  try {
    if (fModelFolder.empty()) return false;
    const std::string path = fModelFolder + fileName;
    if (!pathExists(path)) return false;
    XU_LOG_INFO(kLog) << " loading index: " << path;
    // A snapshot is only checked against (and only usable with) a valid model.
    if (!xModelReady()) {
      XU_LOG_ERROR(kLog) << "No valid model loaded: cannot " << (compute ? "compute" : "read")
                         << " the rule vectors of " << path;
      return false;
    }
    std::unique_ptr<Stemmer> stemmer(new Stemmer(fLanguage));
    if (!compute) {
      if (!load_snapshot_index(path, fVectors, ruleSentences, stemmer.get())) return false;
      fStemmer = std::move(stemmer);
      return true;
    }
    if (!load_snapshot_ls2(path, fVectors, ruleSentences, stemmer.get())) return false;
    fStemmer = std::move(stemmer);
    XU_LOG_INFO(kLog) << " saving index ";
    save_index(fVectors, fRuleWords, fRuleIndex, fModelFolder + "index");
    XU_LOG_INFO(kLog) << " saved index ";
    return true;
  } catch (const std::bad_alloc&) {
    XU_LOG_ERROR(kLog) << "Out of memory while reading the rule vectors " << fModelFolder << fileName;
    return false;
  }
}

RuleVectors StatisticalSimPrivate::xProject(const TextTable& texts) const {
  WordIndexTable ids;
  words_to_ids(texts, fVocab, ids);
  WeightTable weights;
  tfidf(ids, fIdf, weights);
  Eigen::SparseMatrix<double> query(fQueryRows, static_cast<Eigen::Index>(texts.size()));
  read_smat_data_OPTIM(weights, query);
  QueryMatrices matrices;
  prepare_query(matrices, query);
  Eigen::MatrixXd projected;
  project_queries(matrices, fModel, projected, fGram);
  RuleVectors columns;
  matrix_to_columns(projected, columns);
  return columns;
}

int StatisticalSimPrivate::xMatchInput(const std::string& input, std::vector<SimilarityGroup>& groups) {
  if (fVocab.empty() || fModel.dim == 0 || fActive_rules.empty()) {
    XU_LOG_ERROR(kLog) << "fVocab.size() " << fVocab.size() << "fModel.dim " << fModel.dim
                       << "fActive_rules.size() " << fActive_rules.size();
    return -1;
  }
  if (!fStemmer) {
    XU_LOG_ERROR(kLog) << "The rule vectors are not loaded";
    return -1;
  }
  const RuleVectors query = xProject(TextTable{{0, queryWords(*fStemmer, input)}});
  if (query.empty()) return -1;
  rank_active_rules(fVectors, query.front(), fRanking, fActive_rules, fRuleIndex);

  // At most fMaxGroups + 1 groups: the limit is checked after adding.
  size_t added = 0;
  for (const ScoredId& scored : fRanking) {
    if (added == 0 || groups.back().similarity != scored.first) {
      if (added > static_cast<size_t>(fMaxGroups)) break;
      groups.push_back(SimilarityGroup{scored.first, {}});
      ++added;
    }
    groups.back().rules.push_back(scored.second);
  }
  return 1;
}

void StatisticalSimPrivate::xEnableRules(const std::set<int>& ruleIds) {
  fActive_rules.insert(ruleIds.begin(), ruleIds.end());
}

void StatisticalSimPrivate::xDisableRules(const std::set<int>& ruleIds) {
  for (int id : ruleIds) fActive_rules.erase(id);
}

void StatisticalSimPrivate::xActivateAllRules() {
  for (const auto& rule : fRuleWords) fActive_rules.insert(rule.first);
}

std::map<double, std::string> StatisticalSimPrivate::xSpecificities(const std::string& sentence) {
  std::map<double, std::string> result;
  if (fStemmer) {
    std::vector<std::string> words;
    fStemmer->stemSentence(sentence, words);
    for (const std::string& word : words) {
      auto known = fVocab.find(word);
      if (known == fVocab.end()) {
        XU_LOG_INFO(kLog) << "Specificities, word not found: " << word;
        continue;
      }
      auto idf = fIdf.find(known->second);
      if (idf != fIdf.end()) result[idf->second] = word;
    }
  }
  if (result.empty()) result[1.0] = sentence;
  return result;
}

double StatisticalSimPrivate::xWordsSimilarity(const std::vector<std::string>& first,
                                               const std::vector<std::string>& second) {
  if (!xModelReady()) return 0.0;
  const RuleVectors projected = xProject(TextTable{{0, first}, {1, second}});
  return projected.size() == 2 ? cosineSimilarity(projected[0], projected[1]) : 0.0;
}

void StatisticalSimPrivate::xDumpStatistics() {
  std::cout << "nb_queries " << fVocab.size() << "\n";
  std::cout << "fVocab.size() " << fVocab.size() << "\n";
  if (!xModelReady()) return;
  // Text number = the word's position in sorted order, for the table and the
  // printout alike.
  TextTable texts;
  std::vector<std::string> words;
  for (const auto& word : fVocab) {
    texts[static_cast<int>(words.size())] = {word.first};
    words.push_back(word.first);
  }
  const RuleVectors projected = xProject(texts);
  fWordSimilarities.clear();
  for (size_t i = 0; i < projected.size(); ++i)
    for (size_t j = 0; j < projected.size(); ++j)
      fWordSimilarities[static_cast<int>(i)][static_cast<int>(j)] = cosineSimilarity(projected[i], projected[j]);
  for (size_t i = 0; i < words.size(); ++i) {
    std::cout << "\n" << words[i] << "\n\n";
    for (size_t j = 0; j < words.size(); ++j)
      std::cout << "    " << words[j] << " " << fWordSimilarities[static_cast<int>(i)][static_cast<int>(j)] << "\n";
  }
}

void StatisticalSimPrivate::xRebuildAfterArchiveLoad() {
  static xu::log::CategoryHandle serializationLog = xu::log::addCategory("LibStatisticalSim.Serialization");
  const std::string dir = modelDirectoryOf(fModelFolder, fLanguage);
  XU_LOG_INFO(serializationLog) << fLanguage << " at " << dir;
  xSetModel(dir, fLanguage);
  const RuleSentences stored(fRuleWords.begin(), fRuleWords.end());
  xLoadDialogVectorsFromFile("index", stored, false);
}

}  // namespace Dialog
}  // namespace ZE
