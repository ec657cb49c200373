/*
 * Creates, interns and owns the dialog elements of a model, keyed by type code, language, topic,
 * name or kind, plus a list of function calls that are never interned. Words live in three pools:
 * kept words of the topics, heard words of input sentences that are freed in bulk, and content
 * words of dynamic concepts. Content words are counted by the concepts that hold them and freed
 * when none does. A word can move from heard to content to kept and stays the same element
 * throughout. The freeing paths for heard, content and archived words bump one process-wide
 * counter read by wordsFreed, and setServices passes new services on to the elements, function
 * calls and functor definitions held here.
 */
#include "elements/dlgelementmanager.h"

#include <QSet>
#include <QTime>
#include <algorithm>
#include <atomic>

#include "elements/dlgaffectation.h"
#include "elements/dlganimatedspeech.h"
#include "elements/dlgconcept.h"
#include "elements/dlgcondition.h"
#include "elements/dlgcontext.h"
#include "elements/dlgempty.h"
#include "elements/dlgenumerate.h"
#include "elements/dlgevent.h"
#include "elements/dlgexact.h"
#include "elements/dlgfunction.h"
#include "elements/dlgfunctor.h"
#include "elements/dlggetuserinfo.h"
#include "elements/dlggoto.h"
#include "elements/dlgin.h"
#include "elements/dlgnumber.h"
#include "elements/dlgopen.h"
#include "elements/dlgpreference.h"
#include "elements/dlgpriority.h"
#include "elements/dlgproperty.h"
#include "elements/dlgpunctuation.h"
#include "elements/dlgquery.h"
#include "elements/dlgsparql.h"
#include "elements/dlgtag.h"
#include "elements/dlgvariable.h"
#include "elements/wiki/wikifunction.h"
#include "elements/dlgword.h"
#include "elements/numbertext.h"
#include "runtime/datamanager.h"
#include "xu/logstream.h"
#include "zeerror.h"

namespace ZE {
namespace Dialog {

static xu::log::CategoryHandle kLog = xu::log::addCategory("DlgElementManager");

namespace {

// The tables are read through const iterators: a table shared with a copy
// would otherwise be copied first, and the destructor must not allocate (it
// may run while an exception unwinds because memory ran out).
template <typename Table>
void deleteValues(const Table& table) {
  for (auto it = table.cbegin(); it != table.cend(); ++it)
    delete it.value();
}

// Frees the values of each inner table of a two-level table; clearing the tables is left to the
// caller.
template <typename Table>
void deleteNestedValues(const Table& table) {
  for (auto it = table.cbegin(); it != table.cend(); ++it)
    deleteValues(it.value());
}

// Frees every value, then empties the table, so no freed pointer stays reachable through it.
template <typename Table>
void deleteAll(Table& table) {
  deleteValues(table);
  table.clear();
}

template <typename Table>
void deleteAllNested(Table& table) {
  deleteNestedValues(table);
  table.clear();
}

// Shared by all managers of the process and only ever increased, so a changed value means some
// words were freed since it was last read; relaxed order suffices because only the count matters.
std::atomic<unsigned> wordsFreedCount{0};

}  // namespace

// The priority and exact elements are made here, one of each for the manager's life, and are freed
// by the destructor.
DlgElementManager::DlgElementManager(DataManagerPtr dataManager, RuleAccessPtr ruleManager,
                                     ServicePtr knowledgeService, ServicePtr userInfoService)
    : dataManager_(std::move(dataManager)), ruleManager_(std::move(ruleManager)),
      knowledgeService_(std::move(knowledgeService)), userInfoService_(std::move(userInfoService)),
      priority_(new DlgPriority()), exact_(new DlgExact()) {}

DlgElementManager::~DlgElementManager() {
  // Concepts free their automata below; the rules must not keep states of
  // them registered, or a later activation would count on freed states.
  if (ruleManager_)
    ruleManager_->clearNodes();
  // The two markers sit in no table, so they are freed one by one.
  delete priority_;
  priority_ = nullptr;
  delete exact_;
  exact_ = nullptr;
  deleteAllNested(elements_);
  deleteAllNested(words_);
  // The heard and content pools are freed only when not empty, since each bulk freeing bumps the
  // process-wide counter even when there is nothing to free.
  if (heardWordCount_ > 0)
    xFreeHeardWords();
  if (contentWordCount_ > 0)
    xFreeContentWords();
  deleteAllNested(concepts_);
  for (auto it = tags_.cbegin(); it != tags_.cend(); ++it)
    deleteNestedValues(it.value());
  tags_.clear();
  for (auto it = ins_.cbegin(); it != ins_.cend(); ++it)
    deleteNestedValues(it.value());
  ins_.clear();
  deleteAll(properties_);
  // Calls of defined functions are in the function list and go before the
  // definitions they refer to.
  qDeleteAll(functions_);
  functions_.clear();
  deleteAllNested(functors_);
  // Definitions replaced by createFunctor are freed last, after every call that may refer to them.
  qDeleteAll(retiredFunctors_);
  retiredFunctors_.clear();
  elementCount_ = 0;
}

// Interns elements by type code and name. When a code has no class in xCreate, the null entry
// stays, and every later request tries again and returns null; for example, get("x", 9) stores
// null under code 9.
DlgElement* DlgElementManager::get(const QString& name, int typeCode) {
  QHash<QString, DlgElement*>& table = elements_[typeCode];
  auto it = table.find(name);
  if (it == table.end())
    it = table.insert(name, nullptr);
  if (!it.value())
    it.value() = xCreate(name, typeCode);
  return it.value();
}

// Counts the element before knowing whether one is made, so an unsupported code still adds one.
// Words made here go into elements_ under code 0, not into words_, and skip the number and
// punctuation checks of getWord.
DlgElement* DlgElementManager::xCreate(const QString& name, int typeCode) {
  ++elementCount_;
  switch (typeCode) {
    case ElementType::Word:
      XU_LOG_WARNING(kLog) << "Create a word using DlgElementManager::get is deprecated. "
                           << "Use getWord instead!";
      // Counted once more, as the word it makes.
      ++elementCount_;
      return xCreateWord(name, QString());
    case ElementType::Open:
      return new DlgOpen(name);
    case ElementType::AnimatedSpeech:
      return new DlgAnimatedSpeech(name);
    case ElementType::Empty:
      return new DlgEmpty(name);
    case ElementType::Event:
      return new DlgEvent(name, dataManager_);
    case ElementType::Variable:
      return new DlgVariable(name, dataManager_);
    case ElementType::Preference:
      return new DlgPreference(name, dataManager_);
    default:
      return nullptr;
  }
}

DlgWord* DlgElementManager::getWord(const QString& text, const QString& language) {
  QHash<QString, DlgWord*>& table = words_[language];
  // One look-up whether the word is new or not: the tokenizer asks only for
  // words it has not met, most of them new here too. Making a word touches
  // no table, so the entry stays where it is until it is filled.
  DlgWord*& word = table[text];
  if (word) return word;
  // A word heard or given as content before is kept from now on, the same
  // element: whatever holds it (a tokenizer, a match table, a concept's
  // automaton) still holds the right one.
  DlgWord* met = heardWordCount_ > 0 ? xTakeHeardWord(text, language) : nullptr;
  if (!met && contentWordCount_ > 0)
    met = xTakeContentWord(text, language);
  if (met) {
    ++elementCount_;
    word = met;
    return word;
  }
  // Made fresh: numbers and punctuation get their own classes, and if making throws, xMakeWord
  // removes the entry that table[text] created.
  xMakeWord(table, word, text, language);
  ++elementCount_;
  return word;
}

// Takes the word out of the heard pool and keeps the count and text size in step; taking "hello"
// lowers heardWordCount_ by one and heardTextSize_ by five.
DlgWord* DlgElementManager::xTakeHeardWord(const QString& text, const QString& language) {
  const auto heard = heardWords_.find(language);
  if (heard == heardWords_.end())
    return nullptr;
  DlgWord* met = heard.value().take(text);
  if (met) {
    --heardWordCount_;
    heardTextSize_ -= text.size();
  }
  return met;
}

// Uses constFind and value(), so looking up an unknown language creates no empty table, unlike
// words_[language].
DlgWord* DlgElementManager::xKeptWord(const QString& text, const QString& language) const {
  const auto known = words_.constFind(language);
  return known != words_.cend() ? known.value().value(text) : nullptr;
}

// Removes the entry whatever its holder count. Concepts' hold lists still name the word, but later
// lookups by name no longer find it here, so the freeing code leaves it alone.
DlgWord* DlgElementManager::xTakeContentWord(const QString& text, const QString& language) {
  const auto content = contentWords_.find(language);
  if (content == contentWords_.end())
    return nullptr;
  const auto entry = content.value().find(text);
  if (entry == content.value().end())
    return nullptr;
  // The contents that hold it let go of nothing: it is no content word any
  // more.
  DlgWord* met = entry.value().word;
  content.value().erase(entry);
  --contentWordCount_;
  return met;
}

// Finds a word for one input sentence. Kept words come first and set kept to true; content words
// are returned but left in their pool; otherwise the heard pool supplies the word. New heard words
// are counted by number and by total text size for makeRoomForHeardWords.
DlgWord* DlgElementManager::getHeardWord(const QString& text, const QString& language, bool& kept) {
  // Read without adding: a heard sentence leaves the kept tables as they are.
  if (DlgWord* word = xKeptWord(text, language)) {
    kept = true;
    return word;
  }
  kept = false;
  if (contentWordCount_ > 0) {
    const auto content = contentWords_.constFind(language);
    if (content != contentWords_.cend()) {
      const auto entry = content.value().constFind(text);
      if (entry != content.value().cend())
        return entry.value().word;
    }
  }
  QHash<QString, DlgWord*>& table = heardWords_[language];
  DlgWord*& word = table[text];
  if (word) return word;
  xMakeWord(table, word, text, language);
  ++heardWordCount_;
  heardTextSize_ += text.size();
  return word;
}

// Gives a dynamic concept's content a word. A kept word is returned as it is; otherwise the
// content pool supplies it, taking a heard word or making a new one. A word new to the pool is
// listed as unheld until the next holdContentWords.
DlgWord* DlgElementManager::getContentWord(const QString& text, const QString& language, bool& kept) {
  if (DlgWord* word = xKeptWord(text, language)) {
    kept = true;
    return word;
  }
  kept = false;
  ContentWord& entry = contentWords_[language][text];
  if (entry.word)
    return entry.word;
  // A word heard before moves here, the same element; the entry is filled
  // (or goes again, when making it throws) before anything else changes.
  if (DlgWord* heard = heardWordCount_ > 0 ? xTakeHeardWord(text, language) : nullptr) {
    entry.word = heard;
  } else {
    DlgWord* made = nullptr;
    // Made in a scratch table, so xMakeWord's cleanup on failure touches no real table; the
    // content entry is removed here instead.
    try {
      QHash<QString, DlgWord*> scratch;
      xMakeWord(scratch, made, text, language);
    } catch (...) {
      contentWords_[language].remove(text);
      throw;
    }
    entry.word = made;
  }
  ++contentWordCount_;
  unheldContentWords_.emplace_back(language, entry.word);
  return entry.word;
}

// Records which content words a concept's alternatives use now and replaces what it held before.
// New holds are counted before old ones are dropped, so a word in both sets never reaches zero: a
// word with one holder that is held again goes to two, then back to one, and stays.
void DlgElementManager::holdContentWords(const DlgConcept* concept, const QString& language,
                                         const QList<QList<DlgElement*>>& alternatives) {
  HeldWords now;
  now.language = language;
  const auto content = contentWords_.find(language);
  if (content != contentWords_.end()) {
    for (const QList<DlgElement*>& alternative : alternatives)
      for (DlgElement* element : alternative) {
        // An element counts only if it is the pool's own word of that name, not a kept word or
        // some other element with the same text.
        const auto entry = content.value().constFind(element->getName());
        if (entry != content.value().cend() && entry.value().word == element)
          now.words.push_back(entry.value().word);
      }
    // Sorted by address and deduplicated, so a word used in several alternatives is counted once
    // for this concept.
    std::sort(now.words.begin(), now.words.end());
    now.words.erase(std::unique(now.words.begin(), now.words.end()), now.words.end());
    for (DlgWord* word : now.words)
      ++content.value()[word->getName()].holders;
  }
  // Words made for a content that was never held are freed first: none of
  // them was held before, so none is freed below.
  bool freed = false;
  // The swap empties the pending list, so each newly made content word is checked for holders
  // once, here.
  std::vector<std::pair<QString, DlgWord*>> unheld;
  unheld.swap(unheldContentWords_);
  for (const auto& each : unheld)
    freed |= xFreeUnheldContentWords(each.first, {each.second});
  const auto held = heldContentWords_.find(concept);
  if (held != heldContentWords_.end()) {
    // Copied out before the map entry is erased or overwritten, because the old words are still
    // needed below.
    const HeldWords before = std::move(held.value());
    if (now.words.empty())
      heldContentWords_.erase(held);
    else
      held.value() = std::move(now);
    // The old words are looked up in their own language's pool, which may differ from the new one.
    const auto table = contentWords_.find(before.language);
    if (table != contentWords_.end())
      for (DlgWord* word : before.words) {
        const auto entry = table.value().find(word->getName());
        if (entry != table.value().end() && entry.value().word == word)
          --entry.value().holders;
      }
    freed |= xFreeUnheldContentWords(before.language, before.words);
  } else if (!now.words.empty()) {
    heldContentWords_.insert(concept, std::move(now));
  }
  if (freed)
    wordsFreedCount.fetch_add(1, std::memory_order_relaxed);
}

// Frees each listed word that is still this pool's entry under its name and has no holder, and
// returns whether any went, so the caller can bump the counter.
bool DlgElementManager::xFreeUnheldContentWords(const QString& language, const std::vector<DlgWord*>& words) {
  const auto table = contentWords_.find(language);
  if (table == contentWords_.end())
    return false;
  bool freed = false;
  for (DlgWord* word : words) {
    // Looked up by name: a word kept since is no content word any more.
    const auto entry = table.value().find(word->getName());
    if (entry == table.value().end() || entry.value().word != word || entry.value().holders > 0)
      continue;
    table.value().erase(entry);
    --contentWordCount_;
    delete word;
    freed = true;
  }
  return freed;
}

// Each word is looked up by name in every language's kept table and deleted only where that entry
// is the very same element. An element found nowhere is left alone.
void DlgElementManager::releaseArchivedContentWords(const QSet<const DlgElement*>& words) {
  bool freed = false;
  for (const DlgElement* word : words) {
    for (auto language = words_.begin(); language != words_.end(); ++language) {
      const auto entry = language.value().find(word->getName());
      if (entry == language.value().end() || entry.value() != word)
        continue;
      language.value().erase(entry);
      delete word;
      freed = true;
      break;
    }
  }
  if (freed)
    wordsFreedCount.fetch_add(1, std::memory_order_relaxed);
}

// Frees the whole content pool and forgets every hold and every pending word with it, so no record
// is left pointing at a freed word.
void DlgElementManager::xFreeContentWords() {
  for (auto language = contentWords_.cbegin(); language != contentWords_.cend(); ++language)
    for (auto entry = language.value().cbegin(); entry != language.value().cend(); ++entry)
      delete entry.value().word;
  contentWords_.clear();
  heldContentWords_.clear();
  unheldContentWords_.clear();
  contentWordCount_ = 0;
  wordsFreedCount.fetch_add(1, std::memory_order_relaxed);
}

// Frees the whole heard pool once it reaches kHeardWordLimit words or kHeardTextLimit characters
// of text; below both limits it does nothing.
void DlgElementManager::makeRoomForHeardWords() {
  if (heardWordCount_ >= kHeardWordLimit || heardTextSize_ >= kHeardTextLimit)
    xFreeHeardWords();
}

unsigned DlgElementManager::wordsFreed() {
  return wordsFreedCount.load(std::memory_order_relaxed);
}

void DlgElementManager::xFreeHeardWords() {
  deleteAllNested(heardWords_);
  heardWordCount_ = 0;
  heardTextSize_ = 0;
  wordsFreedCount.fetch_add(1, std::memory_order_relaxed);
}

// Chooses the class of a new word: readsAsNumber comes first, so "12" becomes a DlgNumber, then
// punctuation, otherwise a plain word. On a throw, the entry the caller created in the table is
// removed, leaving no null slot behind.
void DlgElementManager::xMakeWord(QHash<QString, DlgWord*>& table, DlgWord*& entry, const QString& text,
                                  const QString& language) {
  try {
    if (readsAsNumber(text))
      entry = new DlgNumber(text);
    else if (xIsPunctuation(text))
      entry = new DlgPunctuation(text);
    else
      entry = xCreateWord(text, language);
  } catch (...) {
    table.remove(text);
    throw;
  }
}

// Sets phonetic rules for the "frf" and "enu" language codes only; words of any other language
// keep DlgWord's defaults.
DlgWord* DlgElementManager::xCreateWord(const QString& text, const QString& language) {
  DlgWord* word = new DlgWord(text);
  if (language == QLatin1String("frf"))
    word->setPhoneticRules(DlgWord::PhoneticRules::French);
  else if (language == QLatin1String("enu"))
    word->setPhoneticRules(DlgWord::PhoneticRules::English);
  return word;
}

// Punctuation means no word character at all, so "?!" is punctuation and "a." is not. The empty
// text also counts as punctuation because the loop finds nothing. The wildcard's text is never
// punctuation.
bool DlgElementManager::xIsPunctuation(const QString& text) {
  if (text == DlgOpen::wildcardText())
    return false;
  // A word character as in regular expressions' \w (letter, number, mark or
  // underscore), tested per code point so that letters outside the basic
  // plane count as letters too.
  for (int i = 0; i < text.size(); ++i) {
    uint code = text.at(i).unicode();
    // A surrogate pair is read as one code point and skipped past; a lone surrogate is tested as
    // it is.
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
      ++i;
    }
    if (QChar::isLetterOrNumber(code) || QChar::isMark(code) || code == '_')
      return false;
  }
  return true;
}

// Concepts are keyed by lower-case name, so "Color" and "color" are one concept. An existing
// concept is returned whatever its kind, and a null entry is filled with a new one.
DlgConcept* DlgElementManager::getConcept(const QString& name, const QString& language) {
  const QString key = name.toLower();
  QHash<QString, DlgConcept*>& table = concepts_[language];
  const auto it = table.constFind(key);
  if (it != table.constEnd() && it.value())
    return it.value();
  ++elementCount_;
  DlgConcept* concept = new DlgConcept(key);
  table.insert(key, concept);
  return concept;
}

bool DlgElementManager::hasConcept(const QString& name, const QString& language) const {
  return concepts_.value(language).contains(name.toLower());
}

// Shares getConcept's table: an existing dynamic concept is returned, an existing plain concept
// makes this throw, and otherwise a new dynamic concept is made and stored.
DlgDynamic* DlgElementManager::getDynamicConcept(const QString& name, const QString& language) {
  const QString key = name.toLower();
  QHash<QString, DlgConcept*>& table = concepts_[language];
  const auto it = table.constFind(key);
  if (it != table.constEnd() && it.value()) {
    if (it.value()->isType(ElementType::Dynamic))
      return static_cast<DlgDynamic*>(it.value());
    throw ZE::ZEError("getConcept", "ZEDialog",
                      "You are redefining a standard concept as a dynamic concept");
  }
  ++elementCount_;
  DlgDynamic* concept = new DlgDynamic(key);
  table.insert(key, concept);
  return concept;
}

// Tags are interned per language, topic and name. A non-negative ruleId is added to the tag on
// every call; a negative one adds nothing.
DlgTag* DlgElementManager::getTag(const QString& name, const QString& language,
                                  const QString& topic, int ruleId) {
  DlgTag*& tag = tags_[language][topic][name];
  if (!tag) {
    ++elementCount_;
    tag = new DlgTag(name);
  }
  if (ruleId >= 0)
    tag->addRuleId(ruleId);
  return tag;
}

DlgIn* DlgElementManager::getIn(const QString& name, const QString& language, const QString& topic,
                                int ruleId) {
  DlgIn*& in = ins_[language][topic][name];
  if (!in) {
    ++elementCount_;
    in = new DlgIn(name);
  }
  if (ruleId >= 0)
    in->addRuleId(ruleId);
  return in;
}

DlgProperty* DlgElementManager::getProperty(int kind) {
  DlgProperty*& property = properties_[kind];
  if (!property) {
    ++elementCount_;
    property = new DlgProperty(kind);
  }
  return property;
}

// Function calls are never interned: each create call makes a new element, counts it and appends
// it to functions_, which owns it until the destructor.
template <typename Function>
Function* DlgElementManager::xAddFunction(Function* function) {
  ++elementCount_;
  functions_.append(function);
  return function;
}

DlgFunction* DlgElementManager::createFunction(const QString& name, int functionId,
                                               const QString& text) {
  switch (functionId) {
    case DlgEnumerate::kEnumerateId:
    case DlgEnumerate::kSizeId:
      return xAddFunction(new DlgEnumerate(name, functionId, text, dataManager_));
    // 78 is the context function's id, as in DlgContext.
    case 78:
      return xAddFunction(new DlgContext(name, functionId, text));
    case DlgQuery::kQueryId:
    case DlgQuery::kContainsId:
    case DlgQuery::kRequiredInfosId:
      return xAddFunction(new DlgQuery(name, functionId, knowledgeService_, text));
    case DlgSparql::kSparqlId:
      return xAddFunction(new DlgSparql(name, functionId, knowledgeService_, text, dataManager_));
    case DlgGetUserInfo::kGetId:
    case DlgGetUserInfo::kHasId:
      return xAddFunction(new DlgGetUserInfo(name, functionId, userInfoService_, text));
    default:
      return xAddFunction(new DlgFunction(name, functionId, text));
  }
}

DlgWiki* DlgElementManager::createWiki(const QString& text, const QString& language) {
  return xAddFunction(new DlgWiki(text, dataManager_, language));
}

DlgAffectation* DlgElementManager::createAffectation(const QString& text, int ruleId,
                                                     const QString& key) {
  return xAddFunction(new DlgAffectation(text, ruleId, dataManager_, key));
}

DlgCondition* DlgElementManager::createCondition(int functionId, const QString& text,
                                                 const QString& key) {
  return xAddFunction(new DlgCondition(functionId, text, dataManager_, key));
}

DlgGoto* DlgElementManager::createGoto(int functionId, const QString& language,
                                       const QString& text) {
  return xAddFunction(new DlgGoto(functionId, language, text, &tags_, ruleManager_));
}

// Defines or redefines a functor and counts it even on redefinition. A replaced definition is
// moved to retiredFunctors_ rather than deleted, since calls made by createFunctorCall hold its
// address; it keeps getting services and walk restarts until the destructor frees it.
DlgFunctor* DlgElementManager::createFunctor(const QString& name, const QString& language,
                                             const QStringList& parameterNames) {
  ++elementCount_;
  DlgFunctor*& entry = functors_[language][name];
  if (entry)
    retiredFunctors_.append(entry);
  entry = new DlgFunctor(name, parameterNames, dataManager_);
  return entry;
}

// Throws ZEError when the language has no functor of that name; the value() lookups add no empty
// tables.
DlgFunctor* DlgElementManager::xFindFunctor(const QString& name, const QString& language) const {
  DlgFunctor* functor = functors_.value(language).value(name);
  if (!functor)
    throw ZE::ZEError("getFunctor", "ZEDialog",
                      ("Function " + name + " was not defined").toUtf8().toStdString());
  return functor;
}

DlgFunctor* DlgElementManager::getFunctor(const QString& name, const QString& language) {
  return xFindFunctor(name, language);
}

DlgFunctor* DlgElementManager::createFunctorCall(const QString& name, const QString& language) {
  DlgFunctor* definition = xFindFunctor(name, language);
  return xAddFunction(new DlgFunctor(definition, dataManager_));
}

// Tags are only ever switched on here; null entries are skipped.
void DlgElementManager::activateAllTags() {
  for (auto language = tags_.begin(); language != tags_.end(); ++language) {
    for (auto topic = language->begin(); topic != language->end(); ++topic) {
      for (DlgTag* tag : topic.value()) {
        if (tag)
          tag->setActive(true);
      }
    }
  }
}

void DlgElementManager::activateTags(const QString& language, const QString& topic) {
  const auto languageIt = tags_.constFind(language);
  if (languageIt == tags_.constEnd())
    return;
  const auto topicIt = languageIt->constFind(topic);
  if (topicIt == languageIt->constEnd())
    return;
  for (DlgTag* tag : topicIt.value()) {
    if (tag)
      tag->setActive(true);
  }
}

void DlgElementManager::resetConcepts() {
  // The automata released below may still be registered with rules, and
  // walks may stand in them. Only their states go: a plain concept's current
  // automaton stays, and its rule's activation must keep reaching it.
  if (ruleManager_) {
    // Every concept reports the states a reset will free, and the rule manager drops them before
    // anything is released below.
    QSet<DfaNode*> freed;
    for (auto language = concepts_.cbegin(); language != concepts_.cend(); ++language) {
      for (const DlgConcept* concept : language.value()) {
        if (concept)
          concept->addStatesFreedByReset(freed);
      }
    }
    ruleManager_->dropNodes(freed);
  }
  // Walks are restarted before the automata go, so none is left standing in a released state.
  restartWalks();
  for (auto language = concepts_.begin(); language != concepts_.end(); ++language) {
    for (DlgConcept* concept : language.value()) {
      if (!concept)
        continue;
      // Each concept is marked as having neither automaton, and only the automata it had replaced
      // are released here.
      concept->setHasDfa(false);
      concept->setHasNfa(false);
      concept->releaseReplacedAutomata();
    }
  }
  // Every dynamic concept is empty now: no content holds a word.
  if (contentWordCount_ > 0 || !heldContentWords_.isEmpty())
    xFreeContentWords();
}

// Reaches only the function calls in functions_; the functor definitions in functors_ and
// retiredFunctors_ are not reset.
void DlgElementManager::resetFunctions() {
  for (DlgFunction* function : functions_)
    function->resetInstantiators();
}

// Restarts walks in every function call and in every functor definition, current or retired.
void DlgElementManager::restartWalks() {
  for (DlgFunction* function : functions_)
    function->restartWalks();
  for (auto language = functors_.begin(); language != functors_.end(); ++language) {
    for (DlgFunctor* functor : language.value()) {
      if (functor)
        functor->restartWalks();
    }
  }
  for (DlgFunctor* functor : retiredFunctors_)
    functor->restartWalks();
}

// Only enumerations are told about the given states; other function calls keep their walks.
void DlgElementManager::restartWalksThrough(const QSet<DfaNode*>& states) {
  for (DlgFunction* function : functions_)
    if (function->isType(ElementType::Enumerate))
      static_cast<DlgEnumerate*>(function)->restartWalksThrough(states);
}

// The services are stored for elements made later and handed to every existing element, function
// call and functor definition; words, concepts, tags, ins and properties are not passed them here.
void DlgElementManager::setServices(const DataManagerPtr& dataManager,
                                    const ServicePtr& knowledgeService,
                                    const ServicePtr& userInfoService) {
  dataManager_ = dataManager;
  knowledgeService_ = knowledgeService;
  userInfoService_ = userInfoService;
  for (auto code = elements_.begin(); code != elements_.end(); ++code) {
    for (DlgElement* element : code.value()) {
      if (element)
        element->setServices(dataManager, knowledgeService, userInfoService);
    }
  }
  for (DlgFunction* function : functions_) {
    function->setServices(dataManager, knowledgeService, userInfoService);
    // A goto is given the address of tags_ again along with the services.
    if (function->isType(ElementType::Goto))
      static_cast<DlgGoto*>(function)->setTagTable(&tags_);
  }
  for (auto language = functors_.begin(); language != functors_.end(); ++language) {
    for (DlgFunctor* functor : language.value()) {
      if (functor)
        functor->setServices(dataManager, knowledgeService, userInfoService);
    }
  }
  for (DlgFunctor* functor : retiredFunctors_)
    functor->setServices(dataManager, knowledgeService, userInfoService);
}

// Only events interned by get with the event type code can be raised. The value is pushed to the
// memory variable of the event's name before the event is raised; without a data manager the event
// is still raised.
bool DlgElementManager::raiseEvent(const QString& name, const QString& value, const QTime& time) {
  DlgElement* event = elements_.value(ElementType::Event).value(name);
  if (!event)
    return false;
  if (dataManager_)
    dataManager_->pushMemoryVariable(name, value);
  event->setRaised(true, time);
  return true;
}

// Lowering uses the current time from DlgEvent::now; an unknown name does nothing.
void DlgElementManager::resetEvent(const QString& name) {
  DlgElement* event = elements_.value(ElementType::Event).value(name);
  if (event)
    event->setRaised(false, DlgEvent::now());
}

// Searches the kept, heard and content pools in that order and answers 0 for a word found in none;
// the value() lookups add no empty tables.
int DlgElementManager::getWordFrequency(const QString& text, const QString& language) const {
  const DlgWord* word = words_.value(language).value(text);
  if (!word)
    word = heardWords_.value(language).value(text);
  if (!word)
    word = contentWords_.value(language).value(text).word;
  return word ? word->getFrequency() : 0;
}

// Counts heard and content words from their counters and kept words from the tables; elements,
// concepts and functions are not included.
int DlgElementManager::getWordCount() const {
  int count = heardWordCount_ + contentWordCount_;
  for (auto language = words_.cbegin(); language != words_.cend(); ++language)
    count += language.value().size();
  return count;
}

}  // namespace Dialog
}  // namespace ZE
