/*
 * Forwards each StatisticalSim call to the StatisticalSimPrivate created in the constructor and
 * deleted in the destructor. The language arguments of loadDialogVectorsFromFile, matchInput,
 * enableRules and disableRules are unnamed and ignored; the private part uses the language given
 * to setModel.
 */
#include "matching/statisticalsim.h"

#include "matching/statisticalsimprivate.h"

namespace ZE {
namespace Dialog {

StatisticalSim::StatisticalSim() : d(new StatisticalSimPrivate()) {}

StatisticalSim::~StatisticalSim() { delete d; }

bool StatisticalSim::setModel(const std::string& modelDirectory, const std::string& language) {
  return d->xSetModel(modelDirectory, language);
}

bool StatisticalSim::loadDialogVectorsFromFile(const std::string& fileName,
                                               std::map<int, std::vector<std::string>> ruleSentences,
                                               const std::string&, bool compute) {
  // ruleSentences arrives by value, so the private part reads this call's own copy of the map.
  return d->xLoadDialogVectorsFromFile(fileName, ruleSentences, compute);
}

int StatisticalSim::matchInput(const std::string& input, std::vector<SimilarityGroup>& groups, const std::string&) {
  return d->xMatchInput(input, groups);
}

void StatisticalSim::enableRules(std::set<int> ruleIds, const std::string&) { d->xEnableRules(ruleIds); }

void StatisticalSim::disableRules(std::set<int> ruleIds, const std::string&) { d->xDisableRules(ruleIds); }

void StatisticalSim::activateAllRules() { d->xActivateAllRules(); }

bool StatisticalSim::loadModel() { return d->xLoadModel(); }

std::map<double, std::string> StatisticalSim::specificities(const std::string& sentence) {
  return d->xSpecificities(sentence);
}

double StatisticalSim::wordsSimilarity(std::vector<std::string> first, std::vector<std::string> second) {
  return d->xWordsSimilarity(first, second);
}

bool StatisticalSim::rebuildIndex(std::map<int, std::vector<std::string>> ruleSentences) {
  return d->xRebuildIndex(ruleSentences);
}

void StatisticalSim::dumpStatistics() { d->xDumpStatistics(); }

// This is a fixed list; it does not depend on which model folders exist.
std::vector<std::string> StatisticalSim::supportedLanguages() { return {"frf", "enu", "jpj"}; }

}  // namespace Dialog
}  // namespace ZE
