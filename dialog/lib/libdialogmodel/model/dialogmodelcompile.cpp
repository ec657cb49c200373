// Compilation of a model for matching: the automata of every language and,
// under the semantic-model switch, the statistical models.
#include <QElapsedTimer>
#include <boost/make_shared.hpp>
#include <set>

#include "compiler/dfagroup.h"
#include "compiler/modelbuilder.h"
#include "compiler/modelrule.h"
#include "compiler/rulemanager.h"
#include "elements/tokenizer.h"
#include "matching/statisticalsim.h"
#include "model/dialogmodel.h"
#include "model/dialogmodelprivate.h"
#include "xu/logstream.h"

namespace ZE {
namespace Dialog {

static xu::log::CategoryHandle kLog = xu::log::addPersonalCategory("Dialog.Model.personalData");

namespace {

// A function-local static, so the table is built on first use and is shared by every model in the
// process. No model clears it.
std::map<std::string, std::string>& semanticModelPaths() {
  static std::map<std::string, std::string> paths;
  return paths;
}

}  // namespace

void DialogModel::setSemanticModelPath(const QString& directory, const QString& language) {
  // An empty directory is stored as "/". For example, ("", "fr") maps "fr" to "/". A later call
  // for the same language overwrites its entry.
  semanticModelPaths()[language.toStdString()] = directory.isEmpty() ? std::string("/") : directory.toStdString();
}

// Returns a copy, so a caller cannot change the shared table through the result.
std::map<std::string, std::string> DialogModel::getSemanticModelPaths() { return semanticModelPaths(); }

void DialogModel::compile() { d->compile(); }

StatisticalSim* DialogModel::getStatisticalSim(const QString& language) {
  return d->statisticalSims.value(language).get();
}

void DialogModelPrivate::compile() {
  XU_LOG_INFO(kLog) << "Compiling the model...";
  QElapsedTimer timer;
  timer.start();
  // Only the first compile skips `reset`. Every later compile discards the previous groups and
  // models before rebuilding.
  if (compiled)
    reset();
  else
    compiled = true;

  // The rule manager supplies the language list, and it is read once. The same list drives both
  // the automata and the statistical models.
  const QStringList languages = ruleManager->getLanguages();
  for (const QString& language : languages) {
    const boost::shared_ptr<DfaGroup> group = makeGroup();
    modelBuilder->buildDfaGroup(language, group.get());
    dfaGroups.insert(language, group);
  }
  // The switch is read here, at compile time. Turning it on afterwards builds no statistical model
  // until the next compile.
  if (DialogModel::getSemanticModelEnabled()) {
    compileSemanticModel(DialogModel::getSemanticModelPaths(), languages);
    XU_LOG_INFO(kLog) << " semantic model compiled for ";
  }
  // The tokenizer is switched only after every group is built.
  tokenizer->setCompileMode();
  XU_LOG_INFO(kLog) << "...model compiled (" << timer.elapsed() << " ms)";
}

bool DialogModelPrivate::compileSemanticModel(const std::map<std::string, std::string>& modelDirectories,
                                              const QStringList& languages) {
  // Copies of the model may still hold the old models: they go with their
  // last holder.
  statisticalSims.clear();
  for (const QString& language : languages) {
    const std::string code = language.toStdString();
    const auto configured = modelDirectories.find(code);
    // A language with no configured entry passes an empty directory to `setModel`.
    const std::string directory = configured == modelDirectories.end() ? std::string() : configured->second;
    const boost::shared_ptr<StatisticalSim> sim = boost::make_shared<StatisticalSim>();
    statisticalSims.insert(language, sim);
    sim->setModel(directory, code);

    QList<ModelRule*> rules;
    ruleManager->getLanguageRules(language, rules);
    std::map<int, std::vector<std::string>> ruleWords;
    std::set<int> active;
    // Null rules are skipped. Concept rules count toward the active set but give no words.
    // Example: rule 3 (active concept) and rule 5 (active, lexicon "hi there") give active {3,5}
    // and words {5: ["hi","there"]}.
    for (ModelRule* rule : qAsConst(rules)) {
      if (!rule) continue;
      if (rule->isActive()) active.insert(rule->getId());
      if (rule->getType() == RuleType::Concept) continue;
      std::vector<std::string>& words = ruleWords[rule->getId()];
      for (const QString& word : rule->getLexicon()) words.push_back(word.toUtf8().toStdString());
    }
    sim->loadDialogVectorsFromFile("index", ruleWords, code, false);
    // A new model knows no activation: it starts from the rules active now,
    // so the changes recorded before it existed are no longer needed.
    ruleManager->takeActivationChanges(language);
    sim->enableRules(active, code);
  }
  // Every path here returns true.
  return true;
}

}  // namespace Dialog
}  // namespace ZE
