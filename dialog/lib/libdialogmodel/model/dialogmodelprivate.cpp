#include "model/dialogmodelprivate.h"

#include <atomic>
#include <boost/make_shared.hpp>

#include "compiler/dfabuilder.h"
#include "compiler/dfagroup.h"
#include "compiler/modelbuilder.h"
#include "compiler/modelrule.h"
#include "compiler/nfabuilder.h"
#include "compiler/rulemanager.h"
#include "compiler/ruletree.h"
#include "elements/dlgelementmanager.h"
#include "elements/tokenizer.h"
#include "model/modelcomponents.h"
#include "model/topicsentences.h"
#include "parser/parsedcommand.h"

namespace ZE {
namespace Dialog {

DialogModelPrivate::DialogModelPrivate(const DataManagerPtr& dataManager,
                                       const ServicePtr& knowledgeService,
                                       const ServicePtr& userInfoService) {
  shared->dataManager = dataManager;
  shared->knowledgeService = knowledgeService;
  shared->userInfoService = userInfoService;
  xBuildComponents();
}

// Releases only this part's holds: the compiled groups go with their last
// holder (the rules forgetting their states first, see `adoptGroup`), the
// components with theirs, so another copy answers as before.
DialogModelPrivate::~DialogModelPrivate() = default;

void DialogModelPrivate::xBuildComponents() {
  static_cast<ModelComponents&>(*this) =
      ModelComponents::wire(shared->dataManager, shared->knowledgeService, shared->userInfoService);
}

DialogModelPrivate::DialogModelPrivate() = default;

std::uint64_t DialogModelPrivate::Shared::newRulesNumber() {
  // From 1 (0 stands for a result nobody stamped), never given twice, so a
  // result kept past its rules can never pass for a result of newer ones.
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

boost::shared_ptr<DfaGroup> DialogModelPrivate::makeGroup() { return adoptGroup(new DfaGroup()); }

boost::shared_ptr<DfaGroup> DialogModelPrivate::adoptGroup(DfaGroup* group) {
  const boost::shared_ptr<RuleManager> rules = ruleManager;
  const boost::shared_ptr<Shared> holders = shared;
  // Counted before the handle exists: a handle that cannot be made runs the
  // deleter.
  ++holders->heldGroups;
  return boost::shared_ptr<DfaGroup>(group, [rules, holders](DfaGroup* released) {
    // No rule may count on a state about to be freed; the states of other
    // groups (another copy's compile) stay registered.
    if (rules) rules->dropNodes(released->getNodes());
    delete released;
    --holders->heldGroups;
  });
}

boost::shared_ptr<RuleTree> DialogModelPrivate::execute(const QList<ParsedCommand>& commands) {
  executor.execute(modelBuilder, commands);
  return ruleManager ? ruleManager->getCurrentRuleTree() : boost::shared_ptr<RuleTree>();
}

void DialogModelPrivate::xReleaseGroups() {
  matchTables.clear();
  lastGroup = LastGroup();
  dfaGroups.clear();
}

void DialogModelPrivate::reset() {
  xReleaseGroups();
  // A copy that still holds a group over these components, whichever compile
  // made it, keeps answering from it with the rules' states, the concepts
  // and the output walks as they are: this part only lets go.
  if (shared->heldGroups > 0) return;
  // Every group went with its states; the concepts drop those of the
  // automata they free.
  if (dfaBuilder) dfaBuilder->clear();
  if (ruleManager) ruleManager->resetInstantiators();
  if (elementManager) elementManager->resetConcepts();
}

void DialogModelPrivate::clear() {
  name.clear();
  // The replaced components keep their compiled state for the copies that
  // still share them; without such a copy it goes with them.
  xReleaseGroups();
  const Shared services = *shared;
  shared.reset(new Shared{services.dataManager, services.knowledgeService, services.userInfoService});
  xBuildComponents();
}

void DialogModelPrivate::setServices(const DataManagerPtr& newDataManager,
                                     const ServicePtr& newKnowledgeService,
                                     const ServicePtr& newUserInfoService) {
  shared->dataManager = newDataManager;
  shared->knowledgeService = newKnowledgeService;
  shared->userInfoService = newUserInfoService;
  if (elementManager) elementManager->setServices(newDataManager, newKnowledgeService, newUserInfoService);
  executor.setTokenizer(tokenizer);
  compiled = true;
}

void DialogModelPrivate::resetActivation() {
  if (elementManager) {
    elementManager->activateAllTags();
    elementManager->resetFunctions();
  }
  if (ruleManager) ruleManager->resetInstantiators();
}

qint64 DialogModelPrivate::generateSentences(const QString& path, const boost::shared_ptr<RuleTree>& topic,
                                          int limit) {
  return TopicSentences(path, topic, limit).write();
}

QStringList DialogModelPrivate::generateSubRuleSentences(int limit) const {
  return ruleManager ? ruleManager->generateSubRuleSentences(limit) : QStringList();
}

}  // namespace Dialog
}  // namespace ZE
