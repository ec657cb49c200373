#pragma once
// RuleManager: the rule table of one dialog model.
//
// Contract:
// - Creates every rule in the current topic, numbers it (its id is its index
//   in the table), links sub-rules to the most recent open rule of a smaller
//   depth, registers itself as the rule's listener, owns the rules and deletes
//   them with itself.
// - Keeps the topics by language and name; a new topic of the same language
//   and name replaces the earlier entry, whose rules keep their ids.
// - Records the last reported activity of each rule until it is taken, as a
//   whole or for one language (the other languages' changes stay pending).
// - Is what the elements see of the rules (`RuleAccess`: whether a rule is
//   active, dropping all or some of the registered states) and the registry of the subset
//   construction: a new DFA state is added to
//   the rule's states (ignored for an unknown id). Registered states belong
//   to compiled automata the manager does not own: `clearNodes` must run
//   before those automata are freed (the element manager does it before
//   freeing concept automata and when it is destroyed).
// - Keeps objects handed to `keepUntilDestroyed` (states a loaded archive's
//   rules list that no automaton owns) and frees them after the rules.
// - Out-of-range ids answer null with two logged errors; nothing throws.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <boost/shared_ptr.hpp>
#include <memory>
#include <vector>

#include "compiler/activationlistener.h"
#include "compiler/dfastateregistry.h"
#include "compiler/scope.h"
#include "elements/ruleaccess.h"

namespace ZE {
namespace Dialog {

class DfaNode;
class ModelRule;
class RuleTree;

class RuleManager : public ActivationListener, public DfaStateRegistry, public RuleAccess {
public:
  // No rules; the current topic is an unnamed one outside the topic table.
  RuleManager();
  ~RuleManager() override;
  RuleManager(const RuleManager&) = delete;
  RuleManager& operator=(const RuleManager&) = delete;

  // Records the activity of rule `id` (the name is not used).
  void onActivationChanged(bool active, const QString& name, int id) override;

  // Creates, numbers, links and registers a rule in the current topic.
  ModelRule* createRule(int position, int line, int type, int depth, int model);
  // The most recently created rule; null when there is none.
  ModelRule* getLastRule() const;
  // Makes a new topic current and enters it in the table.
  void newRuleTree(const QString& language, const QString& topic);
  void setRuleTree(const QString& language, const QString& topic, const boost::shared_ptr<RuleTree>& tree);
  boost::shared_ptr<RuleTree> getCurrentRuleTree() const { return currentTree; }

  // The rule with that id; null (with two logged errors) out of range.
  ModelRule* get(int id) const;
  // The rule with that id, or null, without a word: for the matchers, which
  // meet ids of rules since dropped on every heard sentence.
  ModelRule* find(int id) const { return id >= 0 && id < ruleCount && id < rules.size() ? rules.at(id) : nullptr; }
  int getRuleCount() const { return ruleCount; }
  QList<ModelRule*> getRules() const { return rules; }
  // Appends every rule of every topic of `language`.
  void getLanguageRules(const QString& language, QList<ModelRule*>& out) const;

  // DfaStateRegistry: registers `node` with rule `id`; unknown ids ignored.
  void addNode(int id, DfaNode* node) override;
  // RuleAccess: whether rule `id` exists (logged otherwise) and is active.
  bool isRuleActive(int id) const override;
  // Every rule forgets its registered states.
  void clearNodes() override;
  // Every rule forgets its registered states among `dropped` (the states of
  // automata about to be freed while other compiled automata stay).
  void dropNodes(const QSet<DfaNode*>& dropped) override;
  // Every rule restarts its output walk.
  void resetInstantiators();
  // Keeps `objects` alive as long as the rules (which may refer to them).
  void keepUntilDestroyed(std::vector<std::shared_ptr<void>> objects);

  // The language codes of the topic table.
  QStringList getLanguages() const;
  // The topic names of `language`, sorted (an unknown language gets an empty
  // entry).
  QStringList getTopics(const QString& language);
  // The topics of `language`, sorted by name (an unknown language gets an
  // empty entry).
  QList<boost::shared_ptr<RuleTree>> getRuleTrees(const QString& language);
  // The topic; empty when unknown (empty entries are then added).
  boost::shared_ptr<RuleTree> getRuleTree(const QString& language, const QString& topic);

  // The recorded changes (rule id -> active), which are then forgotten.
  QHash<int, bool> takeActivationChanges();
  // The recorded changes of the rules of `language` only; the others stay.
  QHash<int, bool> takeActivationChanges(const QString& language);
  // Brings the sub-rules of rule `id` into scope; false for an unknown id or a
  // rule without sub-rules.
  bool activate(int id);
  void resetHistory() { scope.reset(); }
  void holdHistory() { scope.hold(); }
  QStringList generateSubRuleSentences(int limit) const { return scope.generateSentences(limit); }
  Scope& getScope() { return scope; }

  template <class Archive>
  friend void serialize(Archive& ar, RuleManager& manager, const unsigned int version);

private:
  void xLinkRule(ModelRule* rule);

  QList<ModelRule*> rules;
  int ruleCount = 0;
  Scope scope;
  boost::shared_ptr<RuleTree> currentTree;
  QVector<ModelRule*> openRules;
  QHash<int, bool> pendingChanges;
  QHash<QString, QHash<QString, boost::shared_ptr<RuleTree>>> topics;
  std::vector<std::shared_ptr<void>> kept;
};

using RuleManagerPtr = boost::shared_ptr<RuleManager>;

}  // namespace Dialog
}  // namespace ZE
