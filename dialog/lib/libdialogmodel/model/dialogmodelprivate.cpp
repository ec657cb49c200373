#include "model/dialogmodelprivate.h"

#include <algorithm>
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
                                       const ServicePtr& userInfoService)
    : dataManager(dataManager), knowledgeService(knowledgeService), userInfoService(userInfoService) {
  xBuildComponents();
}

// Releases only this part's holds: the compiled groups go with their last
// holder (the rules forgetting their states first, see `adoptGroup`), the
// components with theirs, so another copy answers as before.
DialogModelPrivate::~DialogModelPrivate() = default;

void DialogModelPrivate::xBuildComponents() {
  static_cast<ModelComponents&>(*this) = ModelComponents::wire(dataManager, knowledgeService, userInfoService);
}

DialogModelPrivate::DialogModelPrivate() = default;

boost::shared_ptr<DfaGroup> DialogModelPrivate::makeGroup() { return adoptGroup(new DfaGroup(), ruleManager); }

boost::shared_ptr<DfaGroup> DialogModelPrivate::adoptGroup(DfaGroup* group,
                                                        const boost::shared_ptr<RuleManager>& rules) {
  return boost::shared_ptr<DfaGroup>(group, [rules](DfaGroup* released) {
    // No rule may count on a state about to be freed; the states of other
    // groups (another copy's compile) stay registered.
    if (rules) rules->dropNodes(released->getNodes());
    delete released;
  });
}

boost::shared_ptr<RuleTree> DialogModelPrivate::execute(const QList<ParsedCommand>& commands) {
  executor.execute(modelBuilder, commands);
  return ruleManager ? ruleManager->getCurrentRuleTree() : boost::shared_ptr<RuleTree>();
}

void DialogModelPrivate::reset() {
  matchTables.clear();
  lastGroup = LastGroup();
  // A copy that still holds these groups keeps answering from them, with the
  // concepts and output walks as they are: this part only lets go.
  // Copies share the table itself until one changes it: detached, its
  // entries' counts tell whether another copy holds a group.
  dfaGroups.detach();
  const bool shared = std::any_of(dfaGroups.cbegin(), dfaGroups.cend(),
                                  [](const boost::shared_ptr<DfaGroup>& group) { return group.use_count() > 1; });
  dfaGroups.clear();
  if (shared) return;
  // Every group went with its states; the concepts drop those of the
  // automata they free.
  if (dfaBuilder) dfaBuilder->clear();
  if (ruleManager) ruleManager->resetInstantiators();
  if (elementManager) elementManager->resetConcepts();
}

void DialogModelPrivate::clear() {
  name.clear();
  // The compiled state belongs to the components being replaced: release it
  // while they are still wired together.
  reset();
  xBuildComponents();
}

void DialogModelPrivate::setServices(const DataManagerPtr& newDataManager,
                                     const ServicePtr& newKnowledgeService,
                                     const ServicePtr& newUserInfoService) {
  dataManager = newDataManager;
  knowledgeService = newKnowledgeService;
  userInfoService = newUserInfoService;
  if (elementManager) elementManager->setServices(dataManager, knowledgeService, userInfoService);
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
