#pragma once
// ModelRule: one compiled rule: an input pattern (or an event), an output,
// its type and model (category) and its place in a topic.
//
// Contract:
// - Created, numbered, owned and deleted by the RuleManager (createFake makes
//   a free-standing one). A rule owns its input automaton and the output
//   automaton of its walker and frees both when destroyed; it owns none of its
//   sub-rules, listeners, registered DFA states, events or used concept rules.
// - Activation (`setActive`) subscribes or unsubscribes the events, tells the
//   listeners (sub-group name, id) and raises or lowers the active count of
//   every registered state, in that order, only when the state changes; then
//   activation recomputes the priority and deactivation runs down the whole
//   sub-rule tree, also when nothing changed. An unloaded rule refuses to be
//   activated (two warnings, nothing changes).
// - Registered DFA states are only read through while registered: whoever
//   frees a compiled automaton has the rules drop their states first
//   (`clearNodes`, through the rule manager).
// - Sentences come from a private DFA built from the input automaton with a
//   builder that registers nothing; it is freed again, also when an element
//   throws. Sentences that render as empty text are skipped, not counted.
// - Out-of-range sub-rule indexes answer null (logged); nothing throws.
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "compiler/rule.h"
#include "generation/nfainstantiator.h"

namespace ZE {
namespace Dialog {

class DFA;
class DfaNode;
class LineSink;
class NFA;
class WordPathEnumerator;

// Rule types (the rule code of the command that opened the rule).
namespace RuleType {
enum : int {
  SuperTrigger = 0,  // "su:" rules of the supertrigger model; no type name
  PriorityTrigger = 1,
  Trigger = 2,
  Private = 3,
  SubRule = 4,
  Proposal = 5,
  Concept = 6,
  DynamicConcept = 7,
  Skin = 8,
  Description = 9,
  CallResult = 10,
  Definition = 11,
  Learning = 12
};
}  // namespace RuleType

// Rule models (categories); the compiled automata hold one DFA per model.
namespace RuleModel {
enum : int {
  Garbage = 0,
  Fallback = 1,
  Recover = 2,
  Tools = 3,
  Standard = 4,
  Skin = 5,
  Call = 6,
  SuperTrigger = 7,
  Preprocess = 8,
  Postprocess = 9,
  PreprocessReplace = 11,
  Learning = 12,
  Interruption = 13
};
}  // namespace RuleModel

class ModelRule : public Rule {
public:
  // Computes the priority; types 6 and 7 (and 1, 2, 5 under the dynamic-rules
  // switch) start active without telling anyone.
  ModelRule(int id, const QString& topic, const QString& language, int position, int line, int type,
            int depth, int model);
  // For archive loading: zero values, loaded, inactive.
  ModelRule();
  ~ModelRule() override;

  // A free-standing active rule (topic and language "fake", type 2, model 4)
  // that belongs to no rule manager; the caller owns it.
  static ModelRule* createFake(int id);

  // The Rule interface, in its order.
  int getId() const override { return id; }
  const QString& getTopic() const override { return topic; }
  const QString& getLanguage() const override { return language; }
  int getPosition() const override { return position; }
  int getLine() const override { return line; }
  int getType() const override { return type; }
  bool isActive() const override { return active; }
  bool isLoaded() const override { return loaded; }
  void setActive(bool on) override;
  void setApp(const QString& text) override { app = text; }
  QString getApp() const override { return app; }
  void setAppData(const QString& text) override { appData = text; }
  QString getAppData() const override { return appData; }
  // "<type name> model:<model name> app:<app> topic:<topic> lang:<language>
  // line:<line>", the head of every line of a sentence file.
  QString getDescription() const override;
  // "type", "model", "app", "topic", "lang" and "line", in UTF-8.
  std::map<std::string, std::string> getAttributes() const override;
  // The concept name for a dynamic concept rule, otherwise "r<id>".
  QString getGrammarName() const override;
  // The grammar text for models 4, 7 and 13 (concept rules only once used);
  // the empty text otherwise.
  const QString& getBnf() const override;
  // Appends the listener (even null); an active rule reports itself at once.
  void addListener(ActivationListener* listener) override;
  // Deactivates the rule for good.
  void unload() override;
  // A type-10 command with the topic, then one walk of the output automaton
  // (with a closing "scope"); false, with `out` emptied, when the walk fails.
  bool getOutput(QList<OutputCommand>& out) override;
  // Every path of the output / input automaton, each walked by a fresh walker
  // (the rule's own output walk is left where it is).
  void getOutputPaths(QList<QList<DlgElement*>>& out) override;
  void getInputPaths(QList<QList<DlgElement*>>& out) override;
  // Example sentences of the input automaton in random order; a limit of 0 or
  // less means all of them. Nothing for a REPEAT rule or without input.
  void generateSentences(QStringList& out, int limit) override;
  // Every sentence, in UTF-8.
  void generateSentencesUtf8(std::vector<std::string>& out) override;
  // As `generateSentences`, handing each sentence to `onSentence` as it comes, so
  // memory stays bounded by the automaton whatever the number of sentences;
  // the walk stops when `onSentence` answers false.
  void generateSentences(int limit, const std::function<bool(const QString&)>& onSentence) {
    xGenerate(limit, onSentence, nullptr, nullptr);
  }
  // The same, each sentence as UTF-8 bytes (valid during the call).
  void generateSentencesUtf8(int limit, const std::function<void(const char*, int)>& onSentence) {
    xGenerate(limit, nullptr, onSentence, nullptr);
  }
  // The same sentences as lines of `sink` (its head, the sentence, "\n"),
  // written in bulk where the automaton allows, until a write fails; returns
  // the lines written.
  int64_t writeSentenceLines(int limit, LineSink& sink) { return xGenerate(limit, nullptr, nullptr, &sink); }
  // The walk `writeSentenceLines` would take now, set up now and detached
  // from the model (`WordPathEnumerator::detach`): its `writeLines` gives
  // the same lines later, on any thread. Null when the rule gives no
  // sentence (`givesSentences`) or when its walk reads the model's automata
  // as it goes. May be asked from several threads at once while nothing
  // changes the model: building the walk marks the rule's NFA nodes, so
  // calls for one rule take turns.
  std::unique_ptr<WordPathEnumerator> detachedSentenceWalk();
  // False for a rule whose sentence walks give nothing (no input automaton,
  // or sentences turned off).
  bool givesSentences() const { return !noSentences && inputNfa; }
  // Raises or lowers every event of the rule at the current time of day.
  void setEventsRaised(bool raised) override;
  bool hasSubRules() const override { return !subRules.isEmpty(); }
  int getParentId() const override { return parentId; }
  int getModel() const override { return model; }
  void setModel(int value) override { model = value; }
  // The priority, plus one with the bonus of a preferred topic.
  int getPriority() const override { return priority + (priorityBonus ? 1 : 0); }
  void setPriorityBonus(bool on) override { priorityBonus = on; }
  // The words of the input automaton; empty without one.
  QStringList getLexicon() const override;
  QString getConceptName() const override { return conceptName; }
  void setConceptName(const QString& name) override { conceptName = name; }
  // Restarts the output walk.
  void resetInstantiator() override;
  bool isUsed() const override { return used; }
  // The text form of the output automaton; empty without one.
  std::string getNfaText() const override;

  // Names of the type and model tables; empty for unnamed values.
  QString getTypeName() const;
  QString getModelName() const;
  static QString typeName(int type, int depth, const QString& conceptName);
  static QString modelName(int model);

  int getDepth() const { return depth; }
  QList<ModelRule*>& getSubRules() { return subRules; }
  const QList<ModelRule*>& getSubRules() const { return subRules; }
  // The sub-rule at `index`; null (logged) outside the list.
  ModelRule* getSubRule(int index) const;
  // "<topic> sub", plus " r<parent id>" for a sub-rule: the group name that
  // the rule's activation reports carry.
  QString getSubGroupName() const;
  // Appends `child` to the sub-rules and makes this rule its parent.
  void addSubRule(ModelRule* child);

  // Registers a DFA state of a compiled automaton; an active rule counts it
  // active at once.
  void addNode(DfaNode* node);
  // Forgets every registered state (the states are not touched).
  void clearNodes();
  // Forgets the registered states that belong to `dfa` (a replaced automaton
  // the rule no longer passes through); the states are not touched.
  void dropNodesOf(const DFA& dfa);
  // Forgets the registered states among `dropped`; the states are not touched.
  void dropNodes(const QSet<DfaNode*>& dropped);
  const QList<DfaNode*>& getNodes() const { return nodes; }
  // Appends an event; an active rule subscribes it at once.
  void addEvent(DlgElement* event);
  // An active rule subscribes its events, as its activation did: for a rule
  // read from an archive, which holds no subscription (they live with the
  // services, which are not archived). Nothing for an inactive rule.
  void subscribeEvents();
  const QList<DlgElement*>& getEvents() const { return events; }
  const QList<ActivationListener*>& getListeners() const { return listeners; }

  NFA* getInputNfa() const { return inputNfa; }
  NFA* getOutputNfa() const { return instantiator.getNfa(); }
  // Frees the current input automaton and takes `nfa` (owned from now on).
  void setInputNfa(NFA* nfa);
  // Hands `nfa` to the output walker (owned from now on); the builder sets it
  // once per rule, so an earlier one is not freed.
  void setOutputNfa(NFA* nfa);

  // The grammar rule of the input body `text` (empty text: no grammar).
  void setBnf(const QString& text);
  // A dynamic concept rule: names its concept and declares its slot.
  void setSlotConcept(const QString& name);
  // The grammar text as stored, whatever the model.
  const QString& getStoredBnf() const { return bnf; }
  // Whether the grammar can define this rule, so that another rule may refer
  // to it: its model is exported, it has grammar text, and its name holds no
  // ";" (which ends a grammar statement).
  bool hasGrammarText() const;

  void setUsed() { used = true; }
  void clearUsed() { used = false; }
  void addUsedConceptRules(const QList<ModelRule*>& rules) { usedConceptRules.append(rules); }
  QList<ModelRule*> getUsedConceptRules() const { return usedConceptRules; }
  void clearUsedConceptRules() { usedConceptRules.clear(); }
  void setNoSentences() { noSentences = true; }
  bool hasNoSentences() const { return noSentences; }

  // Stores `value` as is (the scope demotes rules to 0).
  void setPriority(int value) { priority = value; }
  // 2 * (depth + 1) + 2 for types 1 and 2, 2 * (depth + 2) + 2 otherwise.
  void updatePriority();
  // Tells the listeners the rule is inactive; the rule itself, its states and
  // its events stay as they are.
  void notifyDeactivated();

  template <class Archive>
  friend void serialize(Archive& ar, ModelRule& rule, const unsigned int version);

private:
  // Hands each sentence to whichever of the callbacks or the sink is set;
  // returns the number of sentences given.
  int64_t xGenerate(int limit, const std::function<bool(const QString&)>& onText,
                    const std::function<void(const char*, int)>& onUtf8, LineSink* sink);
  void xNotify(bool on);
  // Every event of the rule (un)subscribed under the rule's topic.
  void xSubscribeEvents(bool on);

  // What accepting the rule reads (matching): together, so a heard sentence
  // that reaches a rule reads one line of it.
  int id = 0;
  int type = 0;
  int priority = 0;
  bool active = false;
  bool loaded = true;
  bool priorityBonus = false;
  QString app;
  QString appData;
  QString topic;
  QString language;
  int position = 0;
  int line = 0;
  int depth = 0;
  int parentId = -1;
  QList<ModelRule*> subRules;
  QList<ActivationListener*> listeners;
  QList<DfaNode*> nodes;
  NFA* inputNfa = nullptr;
  NfaInstantiator instantiator;
  QString bnf;
  bool used = false;
  bool noSentences = false;
  int model = 0;
  QList<DlgElement*> events;
  QString conceptName;
  QList<ModelRule*> usedConceptRules;
};

}  // namespace Dialog
}  // namespace ZE
