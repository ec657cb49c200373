#pragma once
// ModelBuilder: the state machine behind the command records of a topic. It
// keeps the current topic, language and rule model, creates rules through the
// rule manager, takes interned elements from the element manager, feeds them
// to the current NFA builder (one for the model, one more per open function
// parameter) and writes each rule's grammar text through its
// `RuleGrammarWriter` (none: no grammar text); concept bodies and
// enumeration arguments are compiled to DFAs at once. Once topics are loaded,
// `buildDfaGroup` compiles one DFA per rule model of a language.
//
// Contract:
// - The current rule is always the rule manager's most recent rule.
// - Pending "store" and "repeat" marks apply to the next element or group of
//   the same rule; a new rule or the end of one drops them.
// - A parameter receives its automaton into the function that opened it
//   (null placeholders free it instead); a closing without an open parameter
//   is logged and ignored, so the model's own builders stay at the bottom.
// - A concept use that would make a concept contain itself is refused (logged,
//   dropped like an undefined concept): automata walkers rely on acyclic
//   concepts.
// - Errors (an undefined concept or function, a concept of a broken topic)
//   are thrown as ZEError; `abortTopic` then brings the builder back to a
//   clean state between rules, so the next topic builds as it would alone.
// - The operations the command records call are virtual so that a recording
//   builder can stand in for it; nothing else is meant to override them.
// - Owns nothing but its containers and builders; not thread-safe.
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <boost/shared_ptr.hpp>
#include <memory>

#include "compiler/dfa.h"
#include "compiler/rulegrammarwriter.h"

namespace ZE {
namespace Dialog {

class DfaBuilder;
class DfaGroup;
class DlgConcept;
class DlgElement;
class DlgElementManager;
class DlgFunction;
class ModelRule;
class NFA;
class NfaBuilder;
class RuleManager;

class ModelBuilder {
public:
  ModelBuilder(boost::shared_ptr<DlgElementManager> elementManager,
               boost::shared_ptr<RuleManager> ruleManager,
               boost::shared_ptr<NfaBuilder> nfaBuilder,
               boost::shared_ptr<DfaBuilder> dfaBuilder,
               std::unique_ptr<RuleGrammarWriter> grammarWriter);
  // No components (a builder about to be read from an archive, or a stand-in).
  ModelBuilder();
  ModelBuilder(const ModelBuilder&) = delete;
  ModelBuilder& operator=(const ModelBuilder&) = delete;
  virtual ~ModelBuilder();

  // Topic, language and rule model.
  virtual void setTopic(const QString& name);
  // Opens the topic's rule tree, so it follows the topic's name.
  virtual void setLanguage(const QString& code);
  virtual void setModel(int model);
  virtual QString getTopic() const;
  virtual const QString& getLanguage() const;
  virtual bool isWholeWords() const;
  virtual bool isInputMode() const;

  // Rules. `newRule` closes the current rule first; null without a rule manager.
  virtual ModelRule* newRule(int position, int line, int type, int level);
  virtual void endRule();
  virtual void answer();
  virtual void newDynamicConcept(int position, int line, const QString& name);

  // Elements.
  virtual void addElement(const QString& text, int elementType);
  virtual void addWord(const QString& text);
  virtual void pushElement(DlgElement* element);
  virtual void addConcept(const QString& name);
  virtual void addIn(const QString& name);
  virtual void addTag(const QString& name);
  virtual void addProperty(int kind);

  // Function calls and their arguments.
  virtual void newAffectation(const QString& topic, const QString& key);
  virtual void newCondition(int functionId, const QString& topic, const QString& key);
  virtual void newFunction(const QString& name, int functionId, const QString& topic);
  virtual void newGoto(int functionId, const QString& language, const QString& topic);
  virtual void newWiki(const QString& topic);
  virtual void useFunctor(const QString& name);
  virtual void defineFunctor(const QString& name, const QStringList& parameters);
  // Stands for a call the model does not know, whose parameters follow: they
  // are built and then dropped instead of reaching an unrelated function.
  virtual void addPlaceholderFunction();
  // A one-word argument for the function created last.
  virtual void addArgument(const QString& text);
  virtual void beginParameter();
  virtual void endParameter();
  virtual void closeFunction();

  // Groups and pending marks.
  virtual void openGroup(int kind);
  virtual void closeQuote();
  virtual void closeOptional();
  virtual void closeOr();
  virtual void store();
  virtual void repeat();

  virtual void addPronunciation(const QString& word, const QString& pronunciation);

  // After an exception left a topic half built: frees the parameter builders
  // and the partial automata, forgets open functions and pending marks, and
  // leaves word and input modes as between rules.
  virtual void abortTopic();

  // One DFA per rule model of the language's loaded rules (none for model 3),
  // rules entering in ascending id; logs the rules that match empty input.
  void buildDfaGroup(const QString& language, DfaGroup* group);
  // The DFA of one model over every language's loaded rules (stored in the
  // group when one is given); no empty-input check.
  DFA buildDfa(int model = 4, DfaGroup* group = nullptr);
  // Frees every rule's input automaton.
  void releaseNfas();

  boost::shared_ptr<DlgElementManager> getElementManager() const { return elementManager; }
  boost::shared_ptr<RuleManager> getRuleManager() const { return ruleManager; }
  int getParameterDepth() const { return nfaBuilders.size() - 1; }
  const QVector<DlgFunction*>& getFunctions() const { return functions; }
  const QSet<QString>& getBrokenTopics() const { return brokenTopics; }

  template <class Archive>
  friend void serialize(Archive& ar, ModelBuilder& builder, const unsigned int version);

private:
  ModelRule* xCurrentRule() const;
  bool xTakeStore();
  bool xTakeRepeat();
  void xClearPending();
  void xBnfOpenGroup(int kind, bool repeat);
  void xBnfCloseGroup(int kind);
  void xBnfAddWord(const QString& text);
  QString xBnf() const;
  void xResetBnf();
  void xStartRuleNfa(ModelRule* rule);
  void xEndInput(ModelRule* rule);
  void xEndOutput(ModelRule* rule);
  void xEndConcept(ModelRule* rule);
  void xEndFunctor(ModelRule* rule);
  void xNameConcept(ModelRule* rule);
  DlgConcept* xFindConcept(const QString& name);
  ModelRule* xGetConceptRule(DlgConcept* concept);
  // True when using `found` inside the concept rule being built would make
  // a concept contain itself.
  bool xClosesCycle(ModelRule* found) const;
  // Appends `function` to the call stack and pushes it, unmarked.
  void xAddFunction(DlgFunction* function);
  // Hands `nfa` to `function` (with its DFA for an enumeration); frees the
  // automaton when there is no function to take it.
  void xHandArgument(DlgFunction* function, NFA* nfa, DfaBuilder& compiler);
  // Closes the innermost parameter; the index in `functions` of the function
  // that received it, -1 for none or when no parameter was open.
  int xEndParameter(bool& wasOpen);
  DFA xBuildDfa(const QString* language, int model);
  void xCheckDfa(const DFA& dfa);

  QString topic;
  QString language;
  int model = 0;
  bool storeNext = false;
  bool repeatNext = false;
  // Functions created so far; the last is the one receiving arguments.
  QVector<DlgFunction*> functions;
  bool wholeWords = false;
  boost::shared_ptr<DlgElementManager> elementManager;
  boost::shared_ptr<RuleManager> ruleManager;
  boost::shared_ptr<NfaBuilder> nfaBuilder;
  QVector<boost::shared_ptr<NfaBuilder>> nfaBuilders;
  boost::shared_ptr<DfaBuilder> dfaBuilder;
  QVector<boost::shared_ptr<DfaBuilder>> dfaBuilders;
  std::unique_ptr<RuleGrammarWriter> bnfBuilder;
  QVector<ModelRule*> rules;
  bool inputMode = false;
  QSet<QString> brokenTopics;
  // For each open parameter, the index in `functions` of the function that
  // receives it (-1 when none).
  QVector<int> parameterOwners;
};

using ModelBuilderPtr = boost::shared_ptr<ModelBuilder>;

}  // namespace Dialog
}  // namespace ZE
