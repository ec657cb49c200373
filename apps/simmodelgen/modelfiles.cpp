/*
 * Writes a generated model with the model's own writers and checks it with its own readers.
 * writeModelFiles emits the dictionary (one word per line), the idf as index-value lines and an
 * empty index, then the word-sense model and its matrix. readBackDifference reads each file back
 * and compares it with what was meant, every number first rounded by asWritten so that exact
 * equality holds.
 */
#include "modelfiles.h"

#include <iostream>
#include <sstream>

#include "matching/classiclocale.h"
#include "matching/statisticalfiles.h"
#include "xu/filereplacement.h"

using namespace ZE::Dialog;

namespace {

// A value as the writers' default stream format leaves it (six significant
// digits).
double asWritten(double value) {
  // Rounds by a round trip through a classic-locale stream at the default precision: 0.1234567 is
  // written and read back as 0.123457.
  std::ostringstream out;
  inClassicLocale(out);
  out << value;
  std::istringstream in(out.str());
  inClassicLocale(in);
  double read = 0.0;
  in >> read;
  return read;
}

std::string dictionaryDifference(const std::string& path, const std::vector<std::string>& vocabulary) {
  const std::map<std::string, int> read = read_dictionary(path);
  for (size_t i = 0; i < vocabulary.size(); ++i) {
    auto found = read.find(vocabulary[i]);
    // Each word must come back at its own index; the first word that is missing or found at
    // another index is named by its line, counting from 1.
    if (found == read.end() || found->second != static_cast<int>(i))
      return path + ": line " + std::to_string(i + 1) + " does not read back as the word \"" + vocabulary[i] + "\"";
  }
  // Every written word was found at its own distinct index, so a larger map can only mean extra
  // words.
  if (read.size() != vocabulary.size()) return path + ": holds words that were not written";
  return std::string();
}

std::string idfDifference(const std::string& path, const std::vector<double>& idf) {
  const std::map<int, double> read = read_idf(path);
  for (size_t i = 0; i < idf.size(); ++i) {
    auto found = read.find(static_cast<int>(i));
    if (found == read.end() || found->second != asWritten(idf[i]))
      return path + ": the idf of word " + std::to_string(i) + " does not read back as written";
  }
  if (read.size() != idf.size()) return path + ": holds entries that were not written";
  return std::string();
}

std::string sensesDifference(const std::string& path, const WordSenseModel& senses) {
  WordSenseModel read;
  if (!read_wordsense_model(path, read)) return path + ": the model or its matrix cannot be read back";
  // lambda and missingWeight are compared after rounding, while dim must match exactly.
  if (read.dim != senses.dim || read.lambda != asWritten(senses.lambda) ||
      read.missingWeight != asWritten(senses.missingWeight))
    return path + ": the model header does not read back as written";
  if (read.C.rows() != senses.C.rows() || read.C.cols() != senses.C.cols())
    return path + ".conf: the matrix does not read back with its shape";
  // The shape is checked first, so this loop never indexes outside read.C.
  for (Eigen::Index c = 0; c < senses.C.cols(); ++c)
    for (Eigen::Index r = 0; r < senses.C.rows(); ++r)
      if (read.C(r, c) != asWritten(senses.C(r, c)))
        return path + ".conf: the value of row " + std::to_string(r) + ", column " + std::to_string(c) +
               " does not read back as written";
  return std::string();
}

}  // namespace

const std::vector<std::string>& modelFileNames() {
  static const std::vector<std::string> names = {"dictionary", "idf", "model", "model.conf", "index"};
  return names;
}

bool writeModelFiles(const std::string& folder, const GeneratedModel& model) {
  std::ostringstream dictionary, idf;
  inClassicLocale(dictionary);
  inClassicLocale(idf);
  for (size_t i = 0; i < model.vocabulary.size(); ++i) {
    dictionary << model.vocabulary[i] << "\n";
    idf << i << " " << model.idf[i] << "\n";
  }
  std::string reason;
  // The calls stop at the first failure, so reason holds that file's message.
  if (!xu::replaceFile(folder + "dictionary", dictionary.str(), &reason) ||
      !xu::replaceFile(folder + "idf", idf.str(), &reason) ||
      !xu::replaceFile(folder + "index", std::string(), &reason)) {
    std::cerr << "cannot write the model into " << folder << ": " << reason << "\n";
    return false;
  }
  // These writers give no reason, so only the folder is named.
  if (!write_wordsense_model((folder + "model").c_str(), model.senses) ||
      !write_mat_data(folder + "model.conf", model.senses.C)) {
    std::cerr << "cannot write the model into " << folder << "\n";
    return false;
  }
  return true;
}

std::string readBackDifference(const std::string& folder, const GeneratedModel& model) {
  // Only the first difference is reported: the idf is checked only when the dictionary matched,
  // and the model only when both did.
  std::string difference = dictionaryDifference(folder + "dictionary", model.vocabulary);
  if (difference.empty()) difference = idfDifference(folder + "idf", model.idf);
  if (difference.empty()) difference = sensesDifference(folder + "model", model.senses);
  return difference;
}
