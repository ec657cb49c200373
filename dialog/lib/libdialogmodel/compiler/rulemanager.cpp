/*
 * Owns the dialog model's rules in a list indexed by id and keeps the topic table by language and
 * topic name. `createRule` builds each rule in the current topic, links it under the nearest open
 * rule of smaller depth through `openRules`, and subscribes the manager to its activation changes.
 * Those changes collect in `pendingChanges` until taken. Lookups by id check both the counter and
 * the list, and the registry and rule-access calls either forward to one rule or to every rule,
 * skipping null entries.
 */
#include "compiler/rulemanager.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "compiler/modelrule.h"
#include "compiler/ruletree.h"
#include "xu/logstream.h"

namespace ZE {
namespace Dialog {

static xu::log::CategoryHandle kLog = xu::log::addCategory("Dialog.RuleManager");

// This tree is not entered in the topic table, so rules created before `newRuleTree` belong to no
// listed topic.
RuleManager::RuleManager() : currentTree(new RuleTree(QString(), QString())) {}

RuleManager::~RuleManager() {
  // Only the rules are deleted here; the members, `kept` among them, are destroyed after this
  // body, so kept objects outlive the rules.
  for (ModelRule* rule : rules) delete rule;
}

void RuleManager::onActivationChanged(bool active, const QString&, int id) { pendingChanges.insert(id, active); }

ModelRule* RuleManager::createRule(int position, int line, int type, int depth, int model) {
  // The count before creation, which is the rule's index once it is appended.
  const int id = ruleCount;
  // Held by `unique_ptr` until listed, so a throw from `append` frees it.
  std::unique_ptr<ModelRule> made(new ModelRule(id, currentTree->getName(), currentTree->getLanguage(), position,
                                                line, type, depth, model));
  rules.append(made.get());
  ModelRule* const rule = made.release();
  // Counted once listed: a rule's id is its place in the list, so a failure
  // below leaves an inert rule in its place, never the list a rule ahead.
  ++ruleCount;
  currentTree->addRule(rule);
  xLinkRule(rule);
  rule->addListener(this);
  return rule;
}

void RuleManager::xLinkRule(ModelRule* rule) {
  // Negative depths count as the top level.
  const int depth = std::max(0, rule->getDepth());
  while (openRules.size() > depth) openRules.removeLast();
  if (depth > 0 && !openRules.isEmpty()) {
    ModelRule* parent = openRules.last();
    parent->addSubRule(rule);
    // A sub-rule of a SuperTrigger rule takes that model and passes it on to its own sub-rules,
    // which link to it in turn.
    if (parent->getModel() == RuleModel::SuperTrigger) rule->setModel(RuleModel::SuperTrigger);
  }
  openRules.append(rule);
}

ModelRule* RuleManager::getLastRule() const { return rules.isEmpty() ? nullptr : rules.last(); }

void RuleManager::newRuleTree(const QString& language, const QString& topic) {
  // Rules created afterwards go into this tree; an earlier entry of the same language and topic is
  // overwritten.
  currentTree.reset(new RuleTree(language, topic));
  setRuleTree(language, topic, currentTree);
}

void RuleManager::setRuleTree(const QString& language, const QString& topic,
                              const boost::shared_ptr<RuleTree>& tree) {
  topics[language][topic] = tree;
}

ModelRule* RuleManager::get(int id) const {
  // The counter and the list length are checked separately; either bound alone refuses the id.
  if (id >= 0 && id < ruleCount && id < rules.size()) return rules.at(id);
  XU_LOG_ERROR(kLog) << "You are trying to get the rule " << id;
  XU_LOG_ERROR(kLog) << "The range of accepted rules in this model is [0, " << ruleCount - 1 << "]";
  return nullptr;
}

void RuleManager::getLanguageRules(const QString& language, QList<ModelRule*>& out) const {
  // `value` does not insert, unlike `operator[]` in `getTopics`, so an unknown language leaves the
  // table unchanged.
  const QHash<QString, boost::shared_ptr<RuleTree>> languageTopics = topics.value(language);
  for (const boost::shared_ptr<RuleTree>& tree : languageTopics) {
    if (!tree) continue;
    for (Rule* rule : tree->getAllRules())
      if (ModelRule* modelRule = dynamic_cast<ModelRule*>(rule)) out.append(modelRule);
  }
}

void RuleManager::addNode(int id, DfaNode* node) {
  // Unknown ids are ignored without the errors `get` would log.
  if (id < 0 || id >= ruleCount || id >= rules.size()) return;
  if (ModelRule* rule = rules.at(id)) rule->addNode(node);
}

bool RuleManager::isRuleActive(int id) const {
  const ModelRule* rule = get(id);
  return rule && rule->isActive();
}

void RuleManager::clearNodes() {
  // Read in place: a destructor calls this, and must not allocate.
  for (ModelRule* rule : qAsConst(rules))
    if (rule) rule->clearNodes();
}

void RuleManager::dropNodes(const QSet<DfaNode*>& dropped) {
  // Nothing is touched when nothing is dropped, and rules without states are skipped.
  if (dropped.isEmpty()) return;
  for (ModelRule* rule : rules)
    if (rule && !rule->getNodes().isEmpty()) rule->dropNodes(dropped);
}

void RuleManager::keepUntilDestroyed(std::vector<std::shared_ptr<void>> objects) {
  // Moves the pointers in after any kept earlier.
  kept.insert(kept.end(), std::make_move_iterator(objects.begin()), std::make_move_iterator(objects.end()));
}

void RuleManager::resetInstantiators() {
  for (ModelRule* rule : rules)
    if (rule) rule->resetInstantiator();
}

QStringList RuleManager::getLanguages() const { return topics.keys(); }

QStringList RuleManager::getTopics(const QString& language) {
  // `operator[]` adds an empty entry for an unknown language.
  QStringList names = topics[language].keys();
  std::sort(names.begin(), names.end());
  return names;
}

QList<boost::shared_ptr<RuleTree>> RuleManager::getRuleTrees(const QString& language) {
  const QHash<QString, boost::shared_ptr<RuleTree>>& languageTopics = topics[language];
  QList<boost::shared_ptr<RuleTree>> trees;
  // Looked up by each sorted name because QHash iteration order is unspecified.
  for (const QString& name : getTopics(language)) trees.append(languageTopics.value(name));
  return trees;
}

boost::shared_ptr<RuleTree> RuleManager::getRuleTree(const QString& language, const QString& topic) {
  return topics[language][topic];
}

QHash<int, bool> RuleManager::takeActivationChanges() {
  QHash<int, bool> changes;
  // Swapping hands over the record and leaves the pending hash empty in one step.
  changes.swap(pendingChanges);
  return changes;
}

QHash<int, bool> RuleManager::takeActivationChanges(const QString& language) {
  QHash<int, bool> changes;
  for (auto it = pendingChanges.begin(); it != pendingChanges.end();) {
    // Changes for ids outside the list or with a null rule stay pending.
    const bool known = it.key() >= 0 && it.key() < rules.size() && rules.at(it.key());
    if (known && rules.at(it.key())->getLanguage() == language) {
      changes.insert(it.key(), it.value());
      // `erase` returns the next iterator, so the walk goes on without skipping an entry.
      it = pendingChanges.erase(it);
    } else {
      ++it;
    }
  }
  return changes;
}

bool RuleManager::activate(int id) {
  ModelRule* rule = get(id);
  if (!rule) return false;
  // The result comes from the scope once the id is known.
  return scope.activate(rule);
}

}  // namespace Dialog
}  // namespace ZE
