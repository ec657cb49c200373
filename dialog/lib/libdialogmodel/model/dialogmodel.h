#pragma once
// DialogModel: the one public face of a dialog model. Topics are loaded with
// `execute` (command records from the topic parser); every loaded topic stays
// in the model, so later topics see the concepts earlier ones defined.
// Sentence files, activation, events, translations and the queries on rules
// and topics go through here.
//
// Contract:
// - A copy is a second handle on the same model (the same rules, elements,
//   services and compiled automata), never an independent one, until one of
//   them is cleared; copies may be destroyed in any order. Each copy answers
//   from the automata of its own last compile, and follows rule activation
//   and dynamic content whatever the other copies compile.
// - The switches and tuning values are process-wide: every model of the
//   process shares them, and no model resets them.
// - Misuse answers a neutral result (null, empty, -1) with a log line; the
//   errors of loading a topic (ZEError) reach the caller of `execute`, and the
//   model stays usable for the next topic.
// - Used from one thread, but for what `TopicSentences::prepare` reads,
//   which other threads may read while this one loads topics that change
//   none of it (see model/topicsentences.h). Copies share their tokenizer
//   (among other parts): two copies must not be used from two threads at
//   once either.
#include <QList>
#include <QString>
#include <QStringList>
#include <boost/shared_ptr.hpp>
#include <map>
#include <string>
#include <vector>

#include "elements/dlgelement.h"
#include "elements/outputcommand.h"
#include "matching/matchingresult.h"

class QTime;

namespace ZE {
namespace Dialog {

class DialogModelPrivate;
class DlgElementManager;
class ModelRule;
class ParsedCommand;
class RuleTree;
class StatisticalSim;

// The matcher kinds of `match`; any other value is the approximate matcher.
namespace MatcherKind {
enum : int { Fast = 0, FastApproximate = 1, Approximate = 2, Statistical = 3, Phonetic = 4 };
}  // namespace MatcherKind

class DialogModel {
public:
  // Any of the handles may be empty.
  DialogModel(const DataManagerPtr& dataManager, const ServicePtr& knowledgeService,
              const ServicePtr& userInfoService);
  // Builds, then loads the compiled model archived at `path` (see
  // `deserialize`) and hands it the three handles.
  DialogModel(const QString& path, const DataManagerPtr& dataManager, const ServicePtr& knowledgeService,
              const ServicePtr& userInfoService);
  DialogModel(const DialogModel& other);
  DialogModel& operator=(const DialogModel& other);
  ~DialogModel();

  // Loads one topic's records; the topic they opened (the current one).
  boost::shared_ptr<RuleTree> execute(const QList<ParsedCommand>& commands);
  // Forgets every topic, rule and element (switches, flags and translations
  // stay). Only this copy starts afresh, keeping its services: the others
  // keep the model and answer as before.
  void clear();

  // Compiles the loaded topics for matching: one group of automata per
  // language and, under the semantic-model switch, one statistical model per
  // language. Compiling again (after loading more topics) starts afresh;
  // dynamic concepts then lose the content `setConcept` gave them, unless
  // another copy still answers from an earlier compile.
  void compile();
  // The language's statistical model; null when it has none.
  StatisticalSim* getStatisticalSim(const QString& language);

  // Compiled-model archive. `serialize` writes a temporary file beside
  // `path`, checks it and renames it over `path`, so a failed save leaves any
  // earlier archive whole; a file that cannot be written raises
  // boost::archive::archive_exception (output_stream_error).
  // `deserialize` replaces the model by the one archived at `path` and keeps
  // its services (the archived data manager when it had none). A file that
  // cannot be read or has no archive header raises the library's
  // archive_exception; a damaged archive raises ZEError "Corrupted archive "
  // (with the path and cause); an error of the robot memory, subscribing the
  // events of the loaded model's active rules, reaches the caller. On any
  // failure the model stays as it was.
  // Loading sets the process-wide matching and semantic-model switches.
  void serialize(const QString& path);
  void deserialize(const QString& path);
  // The same over the bytes of an archive file; `name` stands for the file
  // in messages.
  void deserialize(const QByteArray& bytes, const QString& name);
  bool isLoaded() const;

  // Matching a heard sentence against the compiled automaton of a rule model
  // (`category`, e.g. 4 standard) with one matcher per call (`kind`, see
  // MatcherKind; `threshold` is read by the approximate matcher only). An
  // empty result when the language is not compiled, the automaton has no
  // active rule, the statistical-only switch excludes the kind, the phonetic
  // switch is off (kind 4) or the language has no statistical model (kind 3,
  // logged).
  MatchingResultPtr match(const QString& input, const QString& language, const int& category, const int& kind,
                          float threshold);
  // The loaded rules of an input label, in its order; the rules of a tag,
  // last first. No matcher runs.
  MatchingResultPtr matchIn(const QString& label, const QString& topic, const QString& language);
  MatchingResultPtr matchTag(const QString& tag, const QString& topic, const QString& language);
  // The rules that a raised event triggers in the rule model; with a topic,
  // only that topic's rules.
  MatchingResultPtr matchEvent(const QString& event, const int& category, const QString& language,
                               const QString& topic);
  // The output of the result's chosen rule, or of rule `ruleId`, appended to
  // `out`: an assignment command (34) per named capture, the topic (10), then
  // the rule's output walk, with the captures bound (trimmed) as memory
  // variables during the walk. Logs and does nothing for an empty result.
  // An error out of the walk (a robot memory read's ZEError) reaches the
  // caller with every binding of the call taken back and the defined
  // functions' call depths as before it, so the next output reads none of it.
  // How long a result stays valid: it names the rules of the model that made
  // it, which this model and its copies answer for as long as they hold
  // them, over compiles, `setConcept`, activation and topics loaded again;
  // `clear`, `deserialize` and an assignment give a model other rules. A
  // result of other rules (made before such a change, or by another model)
  // answers nothing, with a log line; its own accessors that read the rules
  // (`getRule()->...`, `getRuleId`) are safe only while some model still
  // holds them. A result the caller fills itself (`addResult`) is taken as
  // naming this model's rules.
  void getOutput(const MatchingResultPtr& result, QList<OutputCommand>& out);
  void getOutput(const MatchingResultPtr& result, int ruleId, QList<OutputCommand>& out);
  // New content for a dynamic concept: one alternative per value. Throws
  // ZEError when the model is not compiled, or the concept is unknown or not
  // dynamic (the model is then unchanged). The words that only the replaced
  // content held are freed: no saved model holds them.
  void setConcept(const QString& name, const QString& language, const QStringList& values);

  // Sentence files. `limit` bounds each rule's sentences (0 or less: none);
  // the number written, -1 when the file could not be opened or written.
  qint64 generateSentences(const QString& path, const boost::shared_ptr<RuleTree>& topic, int limit);
  // The sentences of the rules in scope (sub-rules of the last chosen rule).
  QStringList generateSubRuleSentences(int limit);
  QStringList generatePlaceholder(const QString& first, const QString& second);

  // Export files (each true once written; false, logged, when there was
  // nothing to write or the file could not be written). The grammar and the
  // template are those of `topics`; the Graphviz and JSON views show the
  // compiled standard automaton. `generateBNF` and `generateDOT` name the model.
  bool generateBNF(const QString& name, const QString& path, const QList<boost::shared_ptr<RuleTree>>& topics);
  bool generateDOT(const QString& name, const QString& path);
  bool generateJSON(const QString& path);
  // The text dump (`DFA::toString`) of the compiled standard automaton of the
  // first group, groups taken in ascending language order; "" when nothing
  // is compiled.
  std::string getStandardDfaText();
  bool generatePot(const QString& path, const QList<boost::shared_ptr<RuleTree>>& topics);
  // Markov sentence generators, one per language, trained on the model's
  // example sentences; `generateMarkovSentence` gives at most `length` words
  // and throws ZEError when no learned sentence fits.
  void initMarkovGenerators();
  QStringList generateMarkovSentence(const QString& language, int length);

  // Rule history (the sub-rules in scope).
  void resetHistory();
  void holdHistory();
  void activateSubRules(int ruleId);

  // Topics and rules.
  QList<boost::shared_ptr<RuleTree>> getTopics(const QString& language);
  boost::shared_ptr<RuleTree> getRuleTree(const QString& language, const QString& topic);
  boost::shared_ptr<RuleTree> getCurrentRuleTree();
  // Null (logged) for an unknown id.
  ModelRule* getRule(int id);
  QList<ModelRule*> getRules();
  std::vector<int> getRuleIds();
  // The rule that defines the concept; null when the model has no such concept.
  ModelRule* getRuleOfConcept(const QString& conceptName, const QString& language);
  boost::shared_ptr<DlgElementManager> getElementManager();
  QString getName();
  // How often the word occurred in the language's topics, dynamic content
  // and heard sentences since the model made its element; 0 for a word the
  // model does not hold. A word no topic holds is held only a while (the
  // heard-word cache, the content holding it): its count goes with it, and
  // starts again when it is met anew.
  int getWordFrequency(const QString& word, const QString& language);

  // Activation of tags, events and the tokenizer.
  void activate(const QString& tag, const QString& topic, const QString& language);
  void deactivate(const QString& tag, const QString& topic, const QString& language);
  void activateTags(const QString& language, const QString& topic);
  void resetActivation();
  void resetTokenizerMode();
  bool raiseEvent(const QString& event, const QString& value, const QTime& time);
  void resetEvent(const QString& event);
  void setEventTimeout(const QString& event, int milliseconds);

  // Hands new services to the model and its elements, and so to every copy
  // sharing them (made before or after, until cleared): each copy binds its
  // captures where its elements read them, and the event subscriptions of
  // the active rules move to the new data manager. This copy's next
  // compilation starts afresh.
  void setServices(const DataManagerPtr& dataManager, const ServicePtr& knowledgeService,
                   const ServicePtr& userInfoService);

  // Translations (see Translation).
  void setTranslation(const QString& key, const QString& source, const QString& translated);
  QString translate(const QString& key, const QString& source);
  QString reverseTranslate(const QString& key, const QString& translated);

  // The model-format version ("version.ini" of the data folders, group
  // "VERSION", first key); "-1" without one.
  static QString getVersion();

  // Process-wide switches.
  static void setDynamicRules(bool on);
  static bool getDynamicRules();
  static void setStatisticalMatchingOnly(bool on);
  static bool getStatisticalMatchingOnly();
  static void setSemanticModelEnabled(bool on);
  static bool getSemanticModelEnabled();
  // The folder holding "<language>/model/" for the statistical model of
  // `language` ("/" for an empty text, which means the installed model).
  static void setSemanticModelPath(const QString& directory, const QString& language);
  static std::map<std::string, std::string> getSemanticModelPaths();
  // This model's phonetic matching (the second argument is not used).
  void setPhoneticMatching(bool on, bool unused = false);
  bool getPhoneticMatching() const;

  // Process-wide tuning values of the matchers and the rule history.
  static void setDeletionCost(float value);
  static float getDeletionCost();
  static void setInsertionCost(float value);
  static float getInsertionCost();
  static void setSubstitutionCost(float value);
  static float getSubstitutionCost();
  static void setWildcardCost(float value);
  static float getWildcardCost();
  static void setRetryWildcardLimit(int value);
  static int getRetryWildcardLimit();
  static void setWildcardAlternativeLimit(int value);
  static int getWildcardAlternativeLimit();
  static void setRuleHistoryDepth(int depth);
  static int getRuleHistoryDepth();

  // Languages written without spaces (shared with the tokenizer).
  static void addLanguageWithoutSpaces(const QString& language);
  static void removeLanguageWithoutSpaces(const QString& language);
  static bool isLanguageWithoutSpaces(const QString& language);

private:
  DialogModelPrivate* d;
};

}  // namespace Dialog
}  // namespace ZE
