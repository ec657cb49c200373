#pragma once
// DlgElement: abstract base of every dialog element (words, concepts, labels,
// markers, wildcards, variables, events, function calls).
//
// Contract:
// - An element is created, interned and owned by the DlgElementManager; every
//   other holder keeps a plain pointer and never deletes it.
// - It has one name, fixed at construction, and exactly sixteen virtual
//   operations (below, in slot order); concepts append three of their own.
// - `isType` answers true only for the element's own type codes (never for
//   its base class's code; see ElementType).
// - `match("")` tells whether the element can be passed without consuming
//   input; the default `consume`/`consumePhonetic` return `match("")` and leave
//   their arguments untouched.
// - `operator==` with an element of another class answers false.
#include <QList>
#include <QString>
#include <boost/shared_ptr.hpp>

#include "elements/outputcommand.h"
#include "xu/fwd.h"

class QTime;

namespace ZE {
namespace Dialog {

class DataManager;

using DataManagerPtr = boost::shared_ptr<DataManager>;
using ServicePtr = boost::shared_ptr<xu::AnyObject>;

// Element type codes answered by `DlgElement::isType` (and the type codes of
// `DlgElementManager::get`). No element answers 8, 23 or 24.
namespace ElementType {
enum : int {
  Word = 0,  // DlgWord, DlgNumber
  Event = 1,
  Open = 2,  // wildcard
  Variable = 3,
  Preference = 4,
  Concept = 5,
  Dynamic = 6,
  In = 7,
  Function = 9,  // plain DlgFunction, DlgEnumerate
  Enumerate = 10,
  Affectation = 11,
  Condition = 12,
  Tag = 13,
  Wiki = 14,
  Property = 15,
  AnimatedSpeech = 16,
  Goto = 17,
  Priority = 18,
  Exact = 19,
  Empty = 20,
  Punctuation = 21,
  Query = 22,  // DlgQuery, DlgSparql, DlgGetUserInfo
  Functor = 25,
  Context = 26
};
}  // namespace ElementType

class DlgElement {
public:
  DlgElement() = default;
  explicit DlgElement(const QString& name) : name_(name) {}
  DlgElement(const DlgElement&) = delete;
  DlgElement& operator=(const DlgElement&) = delete;

  // 1.
  virtual ~DlgElement();
  // 2. The element's text as written in the topic.
  virtual const QString& getName() const { return name_; }
  // 3. The text the element stands for as a word of a sentence; empty by default.
  virtual const QString& getWordText() const;
  // 4. The element's output for the current runtime data; type 0 by default.
  virtual OutputCommand instantiate();
  // 5. The element's side effect without output; nothing by default.
  virtual void execute();
  // 6. True when `code` is one of the element's own type codes.
  virtual bool isType(int code) const = 0;
  // 7. True when the element accepts `word` as one input word; the empty word
  //    asks whether it can be passed without consuming input.
  virtual bool match(const QString& word) = 0;
  // 8. One step of the fast matchers over the remaining input tokens.
  virtual bool consume(QList<DlgElement*>& input, QString& bound, float& distance);
  // 9. One step of the phonetic matcher over the remaining phonetic text.
  virtual bool consumePhonetic(QString& phonetic, QString& bound);
  // 10. (Un)subscribes the element's event for `holder` (the rule that holds
  //     the subscription, told apart by its address only); nothing by default.
  virtual void subscribe(bool on, const QString& scope, const void* holder);
  // 11./12. The number of input words the element stands for (both equal).
  virtual float getMinLength() const;
  virtual float getMaxLength() const;
  // 13. How often the element was seen.
  virtual int getFrequency() const;
  // 14. Raises or lowers an event; nothing by default.
  virtual void setRaised(bool raised, const QTime& time);
  // 15. Same class and equal names by default; false for an element of
  //     another class.
  virtual bool operator==(const DlgElement& other) const;
  // 16. Hands the element the model's current services.
  virtual void setServices(const DataManagerPtr& dataManager, const ServicePtr& knowledgeService,
                           const ServicePtr& userInfoService) = 0;

  bool operator!=(const DlgElement& other) const { return !(*this == other); }

  // The process-wide empty text of elements without a word text.
  static const QString& emptyText();

  template <class Archive>
  friend void serialize(Archive& ar, DlgElement& element, const unsigned int version);

protected:
  QString name_;
};

}  // namespace Dialog
}  // namespace ZE
