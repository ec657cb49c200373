// Feeds arbitrary model folders to the statistical similarity model. The input
// is split at lines "%%" into: dictionary, idf, model header, model.conf,
// index snapshot, rule sentences (one rule per line) and an input sentence.
// Loading may refuse the files, but nothing may crash, leak or read out of
// bounds, on either indexing road and when matching afterwards.
#include <QDir>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "matching/statisticalsim.h"
#include "matching/statisticalsimprivate.h"
#include "xu/log.h"
#include "xu/path.h"

namespace {

struct Scratch {
  QTemporaryDir dir;
  std::string root, folder;
  Scratch() {
    root = dir.path().toStdString();
    folder = root + "/enu/model/";
    QDir().mkpath(QString::fromStdString(folder));
    // No lemma table, no installed model: only the fuzzed files count.
    xu::path::setUserDataFolder(root + "/user");
    xu::path::setDataFolders({root + "/installed"});
    xu::log::setAllLevels(xu::log::LogLevel_Silent);
  }
};

std::vector<std::string> sections(const std::string& text) {
  std::vector<std::string> parts(1);
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line == "%%") {
      parts.emplace_back();
      continue;
    }
    parts.back() += line + "\n";
  }
  parts.resize(7);
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  const std::vector<std::string> parts = sections(std::string(reinterpret_cast<const char*>(data), size));
  const char* names[] = {"dictionary", "idf", "model", "model.conf", "index"};
  for (int i = 0; i < 5; ++i) std::ofstream(scratch.folder + names[i]) << parts[i];

  std::map<int, std::vector<std::string>> rules;
  std::istringstream ruleLines(parts[5]);
  std::string line;
  for (int id = 1; std::getline(ruleLines, line); ++id) rules[id] = {line};
  const std::string input = parts[6];

  ZE::Dialog::StatisticalSim sim;
  sim.setModel(scratch.root, "enu");
  // Large latent dimensions are valid but slow to solve; they add nothing here.
  if (sim.privatePart()->fModel.dim > 64) return 0;
  for (bool compute : {false, true}) {
    sim.loadDialogVectorsFromFile("index", rules, "enu", compute);
    sim.activateAllRules();
    sim.enableRules({0, 1000}, "enu");
    std::vector<ZE::Dialog::SimilarityGroup> groups;
    sim.matchInput(input, groups, "enu");
  }
  sim.wordsSimilarity({"a", "b"}, {"b"});
  sim.specificities(input);
  return 0;
}
