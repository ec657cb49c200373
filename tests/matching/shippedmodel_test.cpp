#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <sstream>

#include "matching/statisticalsim.h"
#include "xu/path.h"

using namespace ZE::Dialog;

namespace {

// The rules of the corpus the shipped English model was generated from.
std::map<int, std::vector<std::string>> corpusRules() {
  std::map<int, std::vector<std::string>> rules;
  std::ifstream in(std::string(VX_TEST_DIR) + "/../apps/simmodelgen/corpus_enu.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int id;
    std::string sentence;
    fields >> id >> std::ws;
    std::getline(fields, sentence);
    rules[id].push_back(sentence);
  }
  return rules;
}

}  // namespace

// The model under data/ loads through the installed data path, indexes every
// corpus rule from its snapshot, and ranks a rule of the right theme first
// for sentences that are not in the corpus.
TEST(ShippedModel, RanksRulesOfTheRightThemeFirst) {
  QTemporaryDir user;
  xu::path::setUserDataFolder(user.path().toStdString());
  xu::path::setDataFolders({std::string(VX_TEST_DIR) + "/../data"});
  StatisticalSim sim;
  ASSERT_TRUE(sim.setModel("", "enu"));
  const auto rules = corpusRules();
  ASSERT_FALSE(rules.empty());
  ASSERT_TRUE(sim.loadDialogVectorsFromFile("index", rules, "enu", false));
  sim.activateAllRules();
  struct Case { const char* input; int theme; };
  const Case cases[] = {
      {"is it raining", 2},
      {"will it be cold tomorrow", 2},
      {"play a jazz song", 3},
      {"what time is it now", 4},
      {"i want a pizza", 5},
      {"hello my friend", 1},
  };
  for (const Case& c : cases) {
    std::vector<SimilarityGroup> groups;
    ASSERT_EQ(sim.matchInput(c.input, groups, "enu"), 1) << c.input;
    ASSERT_FALSE(groups.empty());
    EXPECT_EQ(groups[0].rules[0] / 10, c.theme) << c.input << " -> " << groups[0].rules[0] << " (" << groups[0].similarity << ")";
  }
  xu::path::resetFolders();
}
