/*
 * Keeps one topic's rules in lists keyed by rule type and switches them on and off by type,
 * reporting each switch to the registered activation listeners under a group name built from the
 * topic name. `activate`, `deactivate`, `deactivateType` and `setPreferred` all go through
 * `xSetTypeActive`, which sets each rule's flag and then reports the trigger, dynamic or private
 * group only when that group has grammar text. Those grammar tests are counted once into cached
 * fields, so rules and dynamic concept uses should be added before the first switch. Trigger-type
 * activation and `deactivate` also flip the topic's own active flag and report the bare topic
 * name.
 */
#include "compiler/ruletree.h"


#include "compiler/activationlistener.h"
#include "compiler/compilersettings.h"
#include "compiler/modelrule.h"

namespace ZE {
namespace Dialog {

// The three grammar counts keep their default of -1, meaning not yet counted, so the first
// has*Grammar call counts them.
RuleTree::RuleTree(const QString& language, const QString& name) : language(language), name(name) {}

RuleTree::RuleTree() : triggerGrammarCount(0), privateGrammarCount(0), dynamicGrammarCount(0) {}

// A null rule is ignored; within its type's list a rule keeps the order in which it was added.
void RuleTree::addRule(ModelRule* rule) {
  if (!rule) return;
  rulesByType[rule->getType()].append(rule);
}

// `value` answers an empty list for an absent type without adding a key.
QList<ModelRule*> RuleTree::getRules(int type) const { return rulesByType.value(type); }

// The rules are gathered into a set, so a rule added twice appears once.
QSet<Rule*> RuleTree::getAllRules() const {
  QSet<Rule*> all;
  for (const QList<ModelRule*>& list : rulesByType)
    for (ModelRule* rule : list) all.insert(rule);
  return all;
}

// A trigger rule is appended once per call, so a rule using two dynamic concepts appears twice in
// the dynamic rules; slot names are a set, so a repeated concept name is kept once.
void RuleTree::addDynamicConceptUse(ModelRule* rule, const QString& conceptName) {
  if (!rule) return;
  if (rule->getType() == RuleType::PriorityTrigger || rule->getType() == RuleType::Trigger)
    dynamicRules.append(rule);
  if (rule->getModel() == RuleModel::Standard) slotNames.insert(conceptName);
}

void RuleTree::addPronunciation(const QString& word, const QString& pronunciation) {
  pronunciations.insert(word, pronunciation);
}

void RuleTree::notifyGroupListeners(bool on, const QString& groupName) {
  for (ActivationListener* listener : groupListeners)
    if (listener) listener->onActivationChanged(on, groupName, -1);
}

// Walks a copy of the listener list, so a listener that registers another listener during its
// callback does not change the list being walked.
void RuleTree::xNotify(bool on, const QString& groupName) {
  const QList<ActivationListener*> snapshot = listeners;
  for (ActivationListener* listener : snapshot)
    if (listener) listener->onActivationChanged(on, groupName, -1);
}

QString RuleTree::getTriggerGroupName() const { return name + QStringLiteral(" trig"); }

QString RuleTree::getPrivateGroupName() const { return name + QStringLiteral(" priv"); }

QString RuleTree::getDynamicGroupName() const { return name + QStringLiteral(" dyn"); }

// For a topic named "weather", parent id 7 gives "weather sub r7" and a negative id gives "weather
// sub".
QString RuleTree::getSubGroupName(int parentId) const {
  QString group = name + QStringLiteral(" sub");
  if (parentId >= 0) group += QStringLiteral(" r") + QString::number(parentId);
  return group;
}

// Null rules and rules whose BNF text is empty are not counted.
int RuleTree::xCountGrammar(const QList<ModelRule*>& rules) {
  int count = 0;
  for (ModelRule* rule : rules)
    if (rule && !rule->getBnf().isEmpty()) ++count;
  return count;
}

// A negative cached count means not yet counted; once counted, rules added later are not seen.
// Example: two trigger rules with BNF and one priority trigger without give 2, so true.
bool RuleTree::hasTriggerGrammar() {
  if (triggerGrammarCount < 0)
    triggerGrammarCount =
        xCountGrammar(rulesByType.value(RuleType::Trigger)) + xCountGrammar(rulesByType.value(RuleType::PriorityTrigger));
  return triggerGrammarCount > 0;
}

bool RuleTree::hasPrivateGrammar() {
  if (privateGrammarCount < 0) privateGrammarCount = xCountGrammar(rulesByType.value(RuleType::Private));
  return privateGrammarCount > 0;
}

bool RuleTree::hasDynamicGrammar() {
  if (dynamicGrammarCount < 0) dynamicGrammarCount = xCountGrammar(dynamicRules);
  return dynamicGrammarCount > 0;
}

// `rulesByType[type]` adds an empty list for an absent type, which later key walks then include.
// Under the dynamic-groups setting a trigger switch is reported for the dynamic group, and only
// when the dynamic rules have grammar.
void RuleTree::xSetTypeActive(bool on, int type) {
  const QList<ModelRule*> rules = rulesByType[type];
  for (ModelRule* rule : rules)
    if (rule) rule->setActive(on);
  if (type == RuleType::PriorityTrigger || type == RuleType::Trigger) {
    if (hasTriggerGrammar()) {
      if (!CompilerSettings::dynamicGroups())
        xNotify(on, getTriggerGroupName());
      else if (hasDynamicGrammar())
        xNotify(on, getDynamicGroupName());
    }
  } else if (type == RuleType::Private) {
    if (hasPrivateGrammar()) xNotify(on, getPrivateGroupName());
  }
}

void RuleTree::activate(int type) {
  // Only the trigger types flip the topic flag; an already active topic is not reported again, and
  // the topic report comes before the group report.
  if ((type == RuleType::PriorityTrigger || type == RuleType::Trigger) && !active) {
    active = true;
    xNotify(true, name);
  }
  xSetTypeActive(true, type);
}

void RuleTree::activateAll() {
  // Every type present is activated, so a topic with trigger rules also becomes active; QHash key
  // order is arbitrary, so the order of the reports is not fixed.
  const QList<int> types = rulesByType.keys();
  for (int type : types) activate(type);
}

void RuleTree::deactivate() {
  if (active) {
    active = false;
    xNotify(false, name);
  }
  const QList<int> types = rulesByType.keys();
  for (int type : types) {
    // Concept rules are never switched off here; under the dynamic-rules setting trigger, priority
    // trigger and proposal rules stay active too.
    if (type == RuleType::Concept || type == RuleType::DynamicConcept) continue;
    if (CompilerSettings::dynamicRules() &&
        (type == RuleType::PriorityTrigger || type == RuleType::Trigger || type == RuleType::Proposal))
      continue;
    deactivateType(type);
  }
}

void RuleTree::deactivateType(int type) { xSetTypeActive(false, type); }

// If any proposal is already active nothing changes, so the proposal group is not reported again.
void RuleTree::activateProposals() {
  for (ModelRule* rule : rulesByType.value(RuleType::Proposal))
    if (rule && rule->isActive()) return;
  activate(RuleType::Proposal);
}

void RuleTree::setPreferred(bool on) {
  // An unchanged value returns at once, so the private group is not reported twice; the private
  // rules switch before every rule's priority bonus is set.
  if (on == preferred) return;
  preferred = on;
  if (on)
    activate(RuleType::Private);
  else
    deactivateType(RuleType::Private);
  for (const QList<ModelRule*>& list : rulesByType)
    for (ModelRule* rule : list)
      if (rule) rule->setPriorityBonus(on);
}

void RuleTree::setApp(const QString& app, const QString& appData) {
  for (const QList<ModelRule*>& list : rulesByType)
    for (ModelRule* rule : list) {
      if (!rule) continue;
      rule->setApp(app);
      rule->setAppData(appData);
    }
}

// Each rule is unloaded before the map is cleared; afterwards `getRules` answers empty lists.
void RuleTree::unload() {
  for (const QList<ModelRule*>& list : rulesByType)
    for (ModelRule* rule : list)
      if (rule) rule->unload();
  rulesByType.clear();
}

// Totals are summed per type over all topics, null topics skipped. Example: topics with 3 and 2
// trigger rules and nothing else give the single line "Number of trigger rules (u): 5". Types
// outside the table never appear.
QString RuleTree::getStatistics(const QList<boost::shared_ptr<RuleTree>>& topics) {
  QHash<int, int> totals;
  for (const boost::shared_ptr<RuleTree>& topic : topics) {
    if (!topic) continue;
    for (auto it = topic->rulesByType.constBegin(); it != topic->rulesByType.constEnd(); ++it)
      totals[it.key()] += it.value().size();
  }
  const struct {
    int type;
    const char* label;
  } lines[] = {{RuleType::PriorityTrigger, "Number of super trigger rules (su): "},
               {RuleType::Trigger, "Number of trigger rules (u): "},
               {RuleType::SubRule, "Number of subrules (u1, u2, etc): "},
               {RuleType::Private, "Number of private rules (u^private): "},
               {RuleType::Proposal, "Number of proposal: "}};
  QString text;
  for (const auto& entry : lines) {
    const int total = totals.value(entry.type);
    if (total > 0) text += QLatin1String(entry.label) + QString::number(total) + QLatin1Char('\n');
  }
  return text;
}

}  // namespace Dialog
}  // namespace ZE
