#pragma once
// Test helper: writes a statistical model folder <root>/<lang>/model/ with
// the project's own writers (dictionary and idf by hand: they have none).
#include <Eigen/Dense>
#include <QDir>
#include <fstream>
#include <string>
#include <vector>

#include "matching/statisticalfiles.h"
#include "matching/wordsensemodel.h"

struct ModelSpec {
  std::vector<std::string> words;  // dictionary lines
  std::vector<double> idf;         // per word index
  Eigen::MatrixXd C;               // dim x words
  double lambda = 0.1;
  double missingWeight = 0.01;
  int dim = 0;                     // written dim when set, else C's rows
};

inline std::string writeModelFolder(const std::string& root, const std::string& language, const ModelSpec& spec,
                                    const std::string& snapshot = "") {
  const std::string folder = root + "/" + language + "/model/";
  QDir().mkpath(QString::fromStdString(folder));
  std::ofstream dictionary(folder + "dictionary");
  for (const std::string& word : spec.words) dictionary << word << "\n";
  std::ofstream idf(folder + "idf");
  for (size_t i = 0; i < spec.idf.size(); ++i) idf << i << " " << spec.idf[i] << "\n";
  ZE::Dialog::WordSenseModel model;
  model.dim = spec.dim > 0 ? spec.dim : static_cast<int>(spec.C.rows());
  model.lambda = spec.lambda;
  model.missingWeight = spec.missingWeight;
  ZE::Dialog::write_wordsense_model((folder + "model").c_str(), model);
  ZE::Dialog::write_mat_data(folder + "model.conf", spec.C);
  std::ofstream(folder + "index") << snapshot;
  return folder;
}

// The dimension-2 model of three words a, b, c that can be checked by hand.
inline ModelSpec handModel() {
  ModelSpec spec;
  spec.words = {"a", "b", "c"};
  spec.idf = {2.0, 1.0, 1.0};
  spec.C.resize(2, 3);
  spec.C << 1, 0, 1,
            0, 1, 1;
  return spec;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
