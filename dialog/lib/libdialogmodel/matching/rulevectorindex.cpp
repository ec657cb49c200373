/*
 * Builds and stores the mapping from rules to shared vectors. Each rule's sentences are stemmed
 * into a sorted, distinct word set, and rules with an equal set share one vector index. Vectors
 * are read from and written to a snapshot file of four-line records. xRebuildIndex projects every
 * distinct set and saves it. load_snapshot_index keeps only rules whose set the snapshot holds,
 * and load_snapshot_ls2 also projects the missing sets and merges them in. Both loaders change
 * nothing until the snapshot has been read and checked.
 */
#include "matching/rulevectorindex.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

#include "matching/classiclocale.h"
#include "matching/statisticalsimprivate.h"
#include "xu/filereplacement.h"
#include "xu/logstream.h"

namespace ZE {
namespace Dialog {
namespace {

xu::log::CategoryHandle kLog = xu::log::addCategory("LibStatisticalSim.Command");

template <typename Values>
void writeJoined(std::ostream& out, const Values& values) {
  bool first = true;
  for (const auto& value : values) {
    if (!first) out << " ";
    out << value;
    first = false;
  }
  out << "\n";
}

// An all-space word becomes empty and is then dropped by xWordSet.
std::string trimmed(const std::string& word) {
  size_t begin = 0, end = word.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(word[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(word[end - 1]))) --end;
  return word.substr(begin, end - begin);
}

bool isBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

// True when `line` and every line left in `in` are blank.
bool onlyBlankLinesLeft(const std::string& line, std::istream& in) {
  if (!isBlank(line)) return false;
  std::string rest;
  while (std::getline(in, rest))
    if (!isBlank(rest)) return false;
  return true;
}

// Reads records until the first that is not one. With `length`, the whole
// file is refused (false, with the line named) when it holds a vector of
// another length or when the reading stops with records left.
bool readSnapshot(const std::string& path, const size_t* length, SnapshotTable& snapshot) {
  std::ifstream in(path);
  inClassicLocale(in);
  std::string indexLine, idsLine, wordsLine, valuesLine;
  long line = 0;
  while (std::getline(in, indexLine)) {
    std::istringstream indexField(indexLine);
    inClassicLocale(indexField);
    int index;
    if (!(indexField >> index) || !std::getline(in, idsLine) || !std::getline(in, wordsLine) ||
        !std::getline(in, valuesLine)) {
      // Without `length` any stop is silent, and the records read so far are kept.
      if (length && !onlyBlankLinesLeft(indexLine, in)) {
        XU_LOG_ERROR(kLog) << "The rule vectors " << path << " hold no complete record on line " << line + 1;
        return false;
      }
      break;
    }
    line += 4;
    WordSet words;
    std::istringstream wordFields(wordsLine);
    inClassicLocale(wordFields);
    std::string word;
    while (wordFields >> word) words.push_back(word);
    // Sorting and removing duplicates makes the key equal to the set xWordSet builds for the same
    // words in any order.
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    std::vector<double> values;
    std::istringstream valueFields(valuesLine);
    inClassicLocale(valueFields);
    double value;
    while (valueFields >> value) values.push_back(value);
    if (length && values.size() != *length) {
      XU_LOG_ERROR(kLog) << "The rule vectors " << path << " hold " << values.size() << " values on line " << line
                         << " where the model has " << *length << " dimensions";
      return false;
    }
    // A later record with the same word set replaces the earlier one.
    snapshot[std::move(words)] = std::move(values);
  }
  return true;
}

}  // namespace

std::map<std::string, int> count_rule_words(const RuleWordTable& rules) {
  std::map<std::string, int> counts;
  for (const auto& rule : rules)
    for (const std::string& word : rule.second) ++counts[word];
  return counts;
}

void assign_vector_indices(const std::map<std::string, int>& counts, const RuleWordTable& rules, int threshold,
                           std::map<int, int>& ruleIndex, RuleWordTable& representatives) {
  int next = 0;
  std::map<WordSet, int> indexOfSet;
  for (const auto& rule : rules) {
    if (rule.second.empty()) continue;
    WordSet kept;
    for (const std::string& word : rule.second) {
      auto count = counts.find(word);
      if (count == counts.end() || count->second > threshold) kept.push_back(word);
    }
    // Equal kept sets share the first one's index. Example: if rules 3 and 7 have the same words
    // and 3 comes first, both map to index 0 and only 3 enters representatives.
    auto known = indexOfSet.find(kept);
    if (known != indexOfSet.end()) {
      ruleIndex[rule.first] = known->second;
      continue;
    }
    indexOfSet.emplace(kept, next);
    ruleIndex[rule.first] = next;
    representatives[rule.first] = std::move(kept);
    ++next;
  }
}

SnapshotTable read_snapshot(const std::string& path) {
  SnapshotTable snapshot;
  // Ignores the result, returning whatever records were read before the stop.
  readSnapshot(path, nullptr, snapshot);
  return snapshot;
}

bool read_snapshot(const std::string& path, size_t length, SnapshotTable& snapshot) {
  // Reads into a local table, so `snapshot` stays untouched on refusal.
  SnapshotTable read;
  if (!readSnapshot(path, &length, read)) return false;
  snapshot = std::move(read);
  return true;
}

bool save_index(const std::vector<std::vector<double>>& vectors, const RuleWordTable& ruleWords,
                const std::map<int, int>& ruleIndex, const std::string& path) {
  std::map<int, std::vector<int>> groups;
  // ruleIndex iterates in ascending rule id, so each group's id list is ascending and groups
  // follow ascending vector index.
  for (const auto& entry : ruleIndex) groups[entry.second].push_back(entry.first);
  std::ostringstream out;
  inClassicLocale(out);
  static const WordSet kNoWords;
  for (const auto& group : groups) {
    // Indices without a vector are skipped. A group with no rule in ruleWords gets an empty words
    // line.
    if (group.first < 0 || static_cast<size_t>(group.first) >= vectors.size()) continue;
    const WordSet* words = &kNoWords;
    for (int rule : group.second) {
      auto found = ruleWords.find(rule);
      if (found != ruleWords.end()) {
        words = &found->second;
        break;
      }
    }
    out << group.first << "\n";
    writeJoined(out, group.second);
    writeJoined(out, *words);
    writeJoined(out, vectors[group.first]);
  }
  std::string reason;
  if (!xu::replaceFile(path, out.str(), &reason)) {
    XU_LOG_ERROR(kLog) << "Cannot write the rule vectors to " << path << ": " << reason;
    return false;
  }
  return true;
}

WordSet StatisticalSimPrivate::xWordSet(const std::vector<std::string>& sentences, Stemmer& stemmer) const {
  WordSet words;
  std::vector<std::string> stemmed;
  for (const std::string& sentence : sentences) {
    stemmed.clear();
    stemmer.stemSentence(sentence, stemmed);
    for (const std::string& raw : stemmed) {
      std::string word = trimmed(raw);
      // Only words of the model vocabulary enter a set, so sentences that differ only in unknown
      // words give equal sets.
      if (!word.empty() && fVocab.count(word)) words.push_back(std::move(word));
    }
  }
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

RuleWordTable StatisticalSimPrivate::xWordSets(const RuleSentences& ruleSentences, Stemmer& stemmer,
                                               bool keepEmpty) const {
  RuleWordTable table;
  for (const auto& rule : ruleSentences) {
    WordSet words = xWordSet(rule.second, stemmer);
    // Without keepEmpty, rules whose sentences yield no vocabulary word are left out.
    if (keepEmpty || !words.empty()) table.emplace_hint(table.end(), rule.first, std::move(words));
  }
  return table;
}

bool StatisticalSimPrivate::load_snapshot_index(const std::string& path, RuleVectors& vectors,
                                                const RuleSentences& ruleSentences, Stemmer* stemmer) {
  SnapshotTable snapshot;
  // A stemmer must be given and the snapshot's vectors must have fModel.dim values; otherwise
  // nothing changes.
  if (!stemmer || !read_snapshot(path, static_cast<size_t>(fModel.dim), snapshot)) return false;
  const RuleWordTable newRules = xWordSets(ruleSentences, *stemmer, false);
  // Counts come from all new rules, so with threshold 0 every word of a found rule is kept and
  // each representative's set equals its snapshot key.
  fWordRuleCounts = count_rule_words(newRules);

  // Every rule whose word set the snapshot holds is indexed, those sharing a
  // set with a lower id included (they share its vector).
  RuleWordTable found;
  std::set<WordSet> knownSets, unknownSets;
  for (const auto& rule : newRules) {
    if (snapshot.count(rule.second)) {
      found.emplace_hint(found.end(), rule);
      knownSets.insert(rule.second);
    } else {
      unknownSets.insert(rule.second);
    }
  }
  XU_LOG_INFO(kLog) << "Total new rules IDs: " << newRules.size();
  XU_LOG_INFO(kLog) << "known rules: " << knownSets.size();
  XU_LOG_INFO(kLog) << "unique unknown rules: " << unknownSets.size();
  XU_LOG_INFO(kLog) << "ignored rule: " << unknownSets.size();

  std::map<int, int> ruleIndex;
  RuleWordTable representatives;
  // Indices are numbered over the found rules only, so loaded[k] is the snapshot vector of the
  // k-th distinct known set.
  assign_vector_indices(fWordRuleCounts, found, 0, ruleIndex, representatives);
  RuleVectors loaded;
  loaded.reserve(representatives.size());
  for (const auto& representative : representatives) loaded.push_back(snapshot.at(found.at(representative.first)));

  // Rules with an unknown set get no ruleIndex entry and drop out of fRuleWords.
  fRuleWords = std::move(found);
  fRuleIndex = std::move(ruleIndex);
  vectors = std::move(loaded);
  XU_LOG_INFO(kLog) << "Updated index";
  return true;
}

bool StatisticalSimPrivate::load_snapshot_ls2(const std::string& path, RuleVectors& vectors,
                                              const RuleSentences& ruleSentences, Stemmer* stemmer) {
  SnapshotTable snapshot;
  if (!stemmer || !read_snapshot(path, static_cast<size_t>(fModel.dim), snapshot)) return false;
  const RuleWordTable newRules = xWordSets(ruleSentences, *stemmer, false);
  fWordRuleCounts = count_rule_words(newRules);

  std::set<WordSet> knownSets, unknownSets;
  TextTable toCompile;
  for (const auto& rule : newRules) {
    if (snapshot.count(rule.second)) {
      knownSets.insert(rule.second);
    } else if (unknownSets.insert(rule.second).second) {
      toCompile.emplace_hint(toCompile.end(), rule.first, rule.second);
    }
  }
  XU_LOG_INFO(kLog) << "Total new rules IDs: " << newRules.size();
  XU_LOG_INFO(kLog) << "known rules: " << knownSets.size();
  XU_LOG_INFO(kLog) << "unique unknown rules: " << unknownSets.size();
  XU_LOG_INFO(kLog) << "rules to compile: " << toCompile.size();

  std::map<int, int> ruleIndex;
  RuleWordTable representatives;
  // Numbered over all new rules, so known and newly projected sets share one index space.
  assign_vector_indices(fWordRuleCounts, newRules, 0, ruleIndex, representatives);
  const RuleVectors computed = xProject(toCompile);
  XU_LOG_INFO(kLog) << "Calculated vectors";

  // Representatives come in ascending rule id, which is ascending vector
  // index; the absent sets among them are the compiled texts, in order.
  RuleVectors merged;
  merged.reserve(representatives.size());
  size_t next = 0;
  for (const auto& representative : representatives) {
    auto known = snapshot.find(newRules.at(representative.first));
    // A set absent from the snapshot takes the next projected vector; if fewer vectors were
    // projected than texts queued, it gets an empty vector.
    if (known != snapshot.end())
      merged.push_back(known->second);
    else
      merged.push_back(next < computed.size() ? computed[next++] : std::vector<double>());
  }
  fRuleWords = newRules;
  fRuleIndex = std::move(ruleIndex);
  vectors = std::move(merged);
  XU_LOG_INFO(kLog) << "Updated index";
  return true;
}

bool StatisticalSimPrivate::xRebuildIndex(const RuleSentences& ruleSentences) {
  // The stemmer is renewed before the model check, so it is replaced even when the rebuild fails.
  fStemmer.reset(new Stemmer(fLanguage));
  if (!xModelReady()) {
    XU_LOG_ERROR(kLog) << "No valid model loaded: cannot compute the rule vectors";
    return false;
  }
  // Empty word sets stay in fRuleWords but get no vector index, since assign_vector_indices skips
  // them.
  RuleWordTable rules = xWordSets(ruleSentences, *fStemmer, true);
  fWordRuleCounts = count_rule_words(rules);
  std::map<int, int> ruleIndex;
  RuleWordTable representatives;
  assign_vector_indices(fWordRuleCounts, rules, 0, ruleIndex, representatives);
  // Only representatives are projected, so fVectors[k] belongs to vector index k.
  fVectors = xProject(representatives);
  fRuleWords = std::move(rules);
  fRuleIndex = std::move(ruleIndex);
  // The return value reports only whether "newindex" was written; the in-memory index is already
  // replaced.
  return save_index(fVectors, fRuleWords, fRuleIndex, fModelFolder + "newindex");
}

}  // namespace Dialog
}  // namespace ZE
