#include "model/dialogmodelprivate.h"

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

DialogModelPrivate::~DialogModelPrivate() { reset(); }

void DialogModelPrivate::xBuildComponents() {
  static_cast<ModelComponents&>(*this) = ModelComponents::wire(dataManager, knowledgeService, userInfoService);
}

DialogModelPrivate::DialogModelPrivate() = default;

boost::shared_ptr<DfaGroup> DialogModelPrivate::makeGroup() { return adoptGroup(new DfaGroup()); }

boost::shared_ptr<DfaGroup> DialogModelPrivate::adoptGroup(DfaGroup* group) {
  return boost::shared_ptr<DfaGroup>(group);
}

boost::shared_ptr<RuleTree> DialogModelPrivate::execute(const QList<ParsedCommand>& commands) {
  executor.execute(modelBuilder, commands);
  return ruleManager ? ruleManager->getCurrentRuleTree() : boost::shared_ptr<RuleTree>();
}

void DialogModelPrivate::reset() {
  // Rules first forget the states they registered, so no rule counts on a
  // node that is about to be freed.
  if (ruleManager) ruleManager->clearNodes();
  matchTables.clear();
  lastGroup = LastGroup();
  dfaGroups.clear();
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
