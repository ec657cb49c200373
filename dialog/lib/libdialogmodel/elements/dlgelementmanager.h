#pragma once
// DlgElementManager: owner and interning factory of every element of one model.
//
// Contract:
// - Lookups of an existing key return the same object, so element identity
//   stands for key equality throughout the compiler and the matchers. Keys:
//   elements by (type code, name as passed); words by (language, text as
//   passed, case-sensitive); concepts by (language, lower-cased name); tags and
//   input labels by (language, topic, name); properties by kind; one priority
//   and one exact marker.
// - Function elements are not interned: every creating operation (`create...`)
//   makes a new one, kept in creation order in the function list, except
//   `createFunctor`, whose definitions live in the functor table by language
//   and name. Redefining a function replaces the table entry; the earlier
//   definition stays alive (rules compiled before may call it) until the
//   manager goes.
// - The manager deletes every element it created when it is destroyed;
//   everyone else holds plain pointers. Before that, and before it frees
//   concept automata, the rules drop their registered DFA states (all of
//   them, or those of the automata freed), so no rule ever counts on a freed
//   state; before it frees concept automata, every walk the elements keep
//   starts over (`restartWalks`), so none stands in a freed automaton.
// - Every creation counts once in `getElementCount` (a deprecated word made by
//   `get(name, 0)` counts twice; a `get` of an unhandled code counts too).
// - `setServices` hands the model's current services to every element, the
//   function definitions included, and the tag table to every goto.
// - Heard words: a word that only heard sentences brought (`getHeardWord`)
//   is kept apart, in a cache that `makeRoomForHeardWords` empties whole
//   once it holds `kHeardWordLimit` words or `kHeardTextLimit` characters;
//   such a word is never archived and counts in `getElementCount` only once
//   a rule or concept takes it (`getWord`, which then keeps that same
//   element for good).
// - Content words: a word that only dynamic content brought
//   (`getContentWord`) lives in a table of its own while some concept's
//   current content holds it (`holdContentWords`): the content a concept
//   replaces lets go of its words, and a word no content holds any more is
//   freed. A heard word taken by content moves there, the same element;
//   `getWord` keeps a content word for good, the same element. Content
//   words count in `getElementCount` only once kept; an archive saves those
//   of the current content among the kept words (the concept's rule lists
//   its states), never those of replaced content, and a load frees them
//   again (`releaseArchivedContentWords`): a loaded concept starts empty.
// - Every freeing of heard or content words counts in the process-wide
//   `wordsFreed`, so whatever remembers such elements by address forgets
//   them when it changes (a freed word's address may be reused).
// - Not thread-safe; used from the thread that drives the model.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <boost/shared_ptr.hpp>
#include <utility>
#include <vector>

#include "elements/dlgelement.h"
#include "elements/ruleaccess.h"

class QTime;

namespace ZE {
namespace Dialog {

class DfaNode;
class DlgWord;
class DlgConcept;
class DlgDynamic;
class DlgTag;
class DlgIn;
class DlgProperty;
class DlgPriority;
class DlgExact;
class DlgFunction;
class DlgAffectation;
class DlgCondition;
class DlgFunctor;
class DlgGoto;
class DlgWiki;

class DlgElementManager {
public:
  using ElementTable = QHash<int, QHash<QString, DlgElement*>>;
  using WordTable = QHash<QString, QHash<QString, DlgWord*>>;
  using ConceptTable = QHash<QString, QHash<QString, DlgConcept*>>;
  using TagTable = QHash<QString, QHash<QString, QHash<QString, DlgTag*>>>;
  using InTable = QHash<QString, QHash<QString, QHash<QString, DlgIn*>>>;
  using PropertyTable = QHash<int, DlgProperty*>;
  using FunctorTable = QHash<QString, QHash<QString, DlgFunctor*>>;

  // The model's services (each may be empty).
  DlgElementManager(DataManagerPtr dataManager = DataManagerPtr(),
                    RuleAccessPtr ruleManager = RuleAccessPtr(),
                    ServicePtr knowledgeService = ServicePtr(),
                    ServicePtr userInfoService = ServicePtr());
  ~DlgElementManager();
  DlgElementManager(const DlgElementManager&) = delete;
  DlgElementManager& operator=(const DlgElementManager&) = delete;

  // The element of that type code and name, created on first use for codes 0
  // (deprecated: use getWord), 1, 2, 3, 4, 16 and 20; null for any other code
  // (the name then stays in the table with a null entry).
  DlgElement* get(const QString& name, int typeCode);
  // The word, number or punctuation element of that text in that language,
  // kept for good (a heard or content word of that text becomes a kept one).
  DlgWord* getWord(const QString& text, const QString& language);
  // The same for a word of a heard sentence: the kept word when there is
  // one (`kept` true), else the content word, else one of the heard-word
  // cache (`kept` false both), valid until the next `makeRoomForHeardWords`
  // or `holdContentWords`.
  DlgWord* getHeardWord(const QString& text, const QString& language, bool& kept);
  // Run before a heard sentence is tokenized: frees the cached heard words
  // once they are `kHeardWordLimit` words or hold `kHeardTextLimit`
  // characters (a sentence's own words are then never freed while it is
  // matched).
  void makeRoomForHeardWords();
  // The most heard words kept between two sentences: about 350 bytes each
  // besides their text.
  static constexpr int kHeardWordLimit = 2048;
  // The most characters their texts hold between two sentences: 1 MiB of
  // text, and at most as much again in their phonetic keys.
  static constexpr qint64 kHeardTextLimit = 512 * 1024;
  // The same for a word of dynamic content: the kept word when there is one
  // (`kept` true), else the content word of that text (a cached heard word
  // moves there), made when missing (`kept` false). Valid until the next
  // `holdContentWords` unless some content holds it by then.
  DlgWord* getContentWord(const QString& text, const QString& language, bool& kept);
  // `concept`'s content is now made of `alternatives` (elements of
  // `getContentWord` in `language`): it holds their content words in place
  // of those it held, and the content words no content holds are freed. Run
  // once nothing reaches the replaced content any longer.
  void holdContentWords(const DlgConcept* concept, const QString& language,
                        const QList<QList<DlgElement*>>& alternatives);
  // Frees the kept words among `words`, which came with dynamic content
  // alone: a model read from an archive saved with content holds their
  // words among the kept ones, while its concepts start empty. The caller
  // vouches that nothing else holds them (no automaton, rule or walk).
  void releaseArchivedContentWords(const QSet<const DlgElement*>& words);
  // How many times heard or content words were freed, in every manager of
  // the process.
  static unsigned wordsFreed();
  DlgConcept* getConcept(const QString& name, const QString& language);
  bool hasConcept(const QString& name, const QString& language) const;
  // Throws ZEError when the name is a plain concept already.
  DlgDynamic* getDynamicConcept(const QString& name, const QString& language);
  // A rule id of 0 or more is appended to the label's rule ids.
  DlgTag* getTag(const QString& name, const QString& language, const QString& topic, int ruleId);
  DlgIn* getIn(const QString& name, const QString& language, const QString& topic, int ruleId);
  DlgProperty* getProperty(int kind);
  DlgPriority* getPriority() const { return priority_; }
  DlgExact* getExact() const { return exact_; }
  // A new function element of the class that the function id selects.
  DlgFunction* createFunction(const QString& name, int functionId, const QString& text);
  // An assignment owned by rule `ruleId`; `key` is the preference domain, or
  // empty for a memory variable.
  DlgAffectation* createAffectation(const QString& text, int ruleId, const QString& key);
  // A condition of function id 36 to 41; `key` as for an assignment.
  DlgCondition* createCondition(int functionId, const QString& text, const QString& key);
  // A goto of function id 12, 13 or 50, given the tag table and the rule
  // manager.
  DlgGoto* createGoto(int functionId, const QString& language, const QString& text);
  // A wiki call compiled in `language`, given the data manager.
  DlgWiki* createWiki(const QString& text, const QString& language);

  // Defines (or redefines) a function of the language.
  DlgFunctor* createFunctor(const QString& name, const QString& language,
                            const QStringList& parameterNames);
  // The current definition; throws ZEError when the function is not defined.
  DlgFunctor* getFunctor(const QString& name, const QString& language);
  // A new call of the current definition, with arguments of its own (one per
  // use in a rule); throws ZEError when the function is not defined.
  DlgFunctor* createFunctorCall(const QString& name, const QString& language);

  void activateAllTags();
  void activateTags(const QString& language, const QString& topic);
  // Empties every dynamic concept and frees the automata that concepts had
  // replaced; the rules drop their registered states in those automata and
  // the elements' walks start over first, while the rules keep their states
  // in the automata that stay (the model's compilation runs it before
  // building anew).
  void resetConcepts();
  // Starts the argument walks of every function element over.
  void resetFunctions();
  // Starts every walk an element keeps over (arguments, enumerations, the
  // bodies of defined functions, earlier definitions included): run before
  // a concept's automaton is replaced or freed.
  void restartWalks();
  // Starts over the walks that stand in one of `states` (only enumerations
  // walk automata of states).
  void restartWalksThrough(const QSet<DfaNode*>& states);
  void setServices(const DataManagerPtr& dataManager, const ServicePtr& knowledgeService,
                   const ServicePtr& userInfoService);
  // False when there is no event of that name; otherwise binds the value to
  // the memory variable of that name (when there is a data manager), raises
  // the event at `time` and answers true.
  bool raiseEvent(const QString& name, const QString& value, const QTime& time);
  void resetEvent(const QString& name);
  // The occurrence count of the word element of that text and language
  // held now (kept, content or cached heard word): its occurrences in the
  // topics, dynamic content and heard sentences tokenized since it was
  // made. 0 when there is none (the lookup adds nothing): a heard or
  // content word freed takes its count with it, and one made again later
  // counts from there.
  int getWordFrequency(const QString& text, const QString& language) const;
  // The word elements held: kept ones, content ones and cached heard ones.
  int getWordCount() const;
  int getElementCount() const { return elementCount_; }

  const DataManagerPtr& getDataManager() const { return dataManager_; }
  const RuleAccessPtr& getRuleManager() const { return ruleManager_; }
  const ServicePtr& getKnowledgeService() const { return knowledgeService_; }
  const ServicePtr& getUserInfoService() const { return userInfoService_; }
  const TagTable* getTags() const { return &tags_; }
  const QList<DlgFunction*>& getFunctions() const { return functions_; }

  template <class Archive>
  friend void serialize(Archive& ar, DlgElementManager& manager, const unsigned int version);

private:
  DlgElement* xCreate(const QString& name, int typeCode);
  // Fills `entry`, the new (null) entry of `text` in `table`, with a new
  // word, number or punctuation element, as the text reads; the entry goes
  // again when making it throws. Counted by the caller.
  void xMakeWord(QHash<QString, DlgWord*>& table, DlgWord*& entry, const QString& text,
                 const QString& language);
  // A new plain word with the language's phonetic rules.
  DlgWord* xCreateWord(const QString& text, const QString& language);
  void xFreeHeardWords();
  // The kept word of that text (null when there is none), read without
  // adding to the tables.
  DlgWord* xKeptWord(const QString& text, const QString& language) const;
  // Takes the cached heard word of that text out of the cache (null when
  // there is none): the caller keeps it.
  DlgWord* xTakeHeardWord(const QString& text, const QString& language);
  // The same for a content word: whatever content holds it keeps it, now
  // as a kept word.
  DlgWord* xTakeContentWord(const QString& text, const QString& language);
  // Frees the content words no content holds among `words` (with their
  // languages); true when it freed one.
  bool xFreeUnheldContentWords(const QString& language, const std::vector<DlgWord*>& words);
  void xFreeContentWords();
  static bool xIsPunctuation(const QString& text);
  DlgFunctor* xFindFunctor(const QString& name, const QString& language) const;
  template <typename Function>
  Function* xAddFunction(Function* function);

  DataManagerPtr dataManager_;
  RuleAccessPtr ruleManager_;
  ServicePtr knowledgeService_;
  ServicePtr userInfoService_;
  ElementTable elements_;
  WordTable words_;
  // Words that only heard sentences brought, by language and text; never
  // archived.
  WordTable heardWords_;
  int heardWordCount_ = 0;
  qint64 heardTextSize_ = 0;
  // Words that only dynamic content brought, by language and text, with the
  // number of concepts whose current content holds each; never archived.
  struct ContentWord {
    DlgWord* word = nullptr;
    int holders = 0;
  };
  QHash<QString, QHash<QString, ContentWord>> contentWords_;
  int contentWordCount_ = 0;
  // The content words each dynamic concept's current content holds, once
  // each.
  struct HeldWords {
    QString language;
    std::vector<DlgWord*> words;
  };
  QHash<const DlgConcept*, HeldWords> heldContentWords_;
  // Content words made or moved since the last `holdContentWords`, not held
  // yet (a content being set that failed leaves them to the next one).
  std::vector<std::pair<QString, DlgWord*>> unheldContentWords_;
  ConceptTable concepts_;
  TagTable tags_;
  InTable ins_;
  PropertyTable properties_;
  DlgPriority* priority_ = nullptr;
  DlgExact* exact_ = nullptr;
  QList<DlgFunction*> functions_;
  FunctorTable functors_;
  // Definitions replaced by a redefinition, kept for the calls made before.
  QList<DlgFunctor*> retiredFunctors_;
  int elementCount_ = 0;
};

}  // namespace Dialog
}  // namespace ZE
