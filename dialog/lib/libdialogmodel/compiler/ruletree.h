#pragma once
// RuleTree: one loaded topic of one language: its rules grouped by type, the
// topic-level activation of its trigger, private and proposal rules, and what
// the speech-recogniser grammar needs per topic (group names, slot names of
// the dynamic concepts its rules use, pronunciations).
//
// Contract:
// - Shared through boost::shared_ptr; it does not own its rules (the rule
//   manager does).
// - Group reports (" trig", " priv", " dyn", id -1) go to the listeners only
//   when the group has grammar text; the grammar counts are taken once, the
//   first time a group is switched, and not recomputed.
// - Deactivating the topic leaves concept rules active (and trigger and
//   proposal rules under the dynamic-rules switch).
// - Asking for a type the topic lacks gives an empty list; nothing logs or
//   throws.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <boost/shared_ptr.hpp>

namespace ZE {
namespace Dialog {

class ActivationListener;
class ModelRule;
class Rule;

class RuleTree {
public:
  // A topic: grammar counts not yet taken (-1).
  RuleTree(const QString& language, const QString& name);
  // For archive loading: empty names, counts 0.
  RuleTree();

  const QString& getLanguage() const { return language; }
  const QString& getName() const { return name; }

  // Appends the rule to the list of its type.
  void addRule(ModelRule* rule);
  // The rules of `type` in creation order; empty when there are none.
  QList<ModelRule*> getRules(int type) const;
  // Every rule of every type.
  QSet<Rule*> getAllRules() const;
  // The trigger rules (types 1 and 2) that use a dynamic concept, once per use.
  QList<ModelRule*> getDynamicRules() const { return dynamicRules; }
  // Records that `rule` uses the dynamic concept `conceptName`: a trigger rule
  // joins the dynamic rules, a rule of the standard model adds a slot name.
  // Nothing for a null rule.
  void addDynamicConceptUse(ModelRule* rule, const QString& conceptName);
  QSet<QString> getSlots() const { return slotNames; }
  void addPronunciation(const QString& word, const QString& pronunciation);
  QHash<QString, QString> getPronunciations() const { return pronunciations; }

  void addListener(ActivationListener* listener) { listeners.append(listener); }
  void addGroupListener(ActivationListener* listener) { groupListeners.append(listener); }
  // Tells every group listener (active, groupName, -1).
  void notifyGroupListeners(bool active, const QString& groupName);
  bool isActive() const { return active; }
  bool isPreferred() const { return preferred; }

  // "<name> trig", "<name> priv", "<name> dyn", and "<name> sub" followed by
  // " r<parentId>" for a parent id of 0 or more.
  QString getTriggerGroupName() const;
  QString getPrivateGroupName() const;
  QString getDynamicGroupName() const;
  QString getSubGroupName(int parentId) const;

  // Whether the trigger (types 1 and 2), private (type 3) or dynamic rules
  // have grammar text; counted once.
  bool hasTriggerGrammar();
  bool hasPrivateGrammar();
  bool hasDynamicGrammar();

  // Activates the rules of `type`; types 1 and 2 also make the topic active.
  void activate(int type);
  // `activate` for every type the topic has.
  void activateAll();
  // Makes the topic inactive and deactivates its rules but concepts (and
  // trigger and proposal rules under the dynamic-rules switch).
  void deactivate();
  void deactivateType(int type);
  // Activates the proposals unless one of them is active already.
  void activateProposals();
  // A preferred topic has its private rules active and every rule one
  // priority point higher.
  void setPreferred(bool on);

  // Sets the application texts of every rule.
  void setApp(const QString& app, const QString& appData);
  // Unloads every rule and forgets them (they stay in the rule manager).
  void unload();

  // Rule census of the topics: one line per non-zero total of types 1, 2, 4,
  // 3 and 5, in that order.
  static QString getStatistics(const QList<boost::shared_ptr<RuleTree>>& topics);

  template <class Archive>
  friend void serialize(Archive& ar, RuleTree& tree, const unsigned int version);

private:
  void xSetTypeActive(bool on, int type);
  void xNotify(bool on, const QString& groupName);
  static int xCountGrammar(const QList<ModelRule*>& rules);

  QHash<int, QList<ModelRule*>> rulesByType;
  QString language;
  QString name;
  QStringList texts;
  QList<ActivationListener*> listeners;
  QList<ActivationListener*> groupListeners;
  int triggerGrammarCount = -1;
  int privateGrammarCount = -1;
  bool active = false;
  bool preferred = false;
  int dynamicGrammarCount = -1;
  QList<ModelRule*> dynamicRules;
  QSet<QString> slotNames;
  QHash<QString, QString> pronunciations;
};

using RuleTreePtr = boost::shared_ptr<RuleTree>;

}  // namespace Dialog
}  // namespace ZE
