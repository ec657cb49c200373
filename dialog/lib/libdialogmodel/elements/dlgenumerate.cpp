/*
 * Implements the enumerate and size functions over one owned DFA per argument, each walked by a
 * DfaInstantiator. Enumerate writes each non-empty sentence of the first argument to robot memory
 * through a per-call SentenceStore, which also gathers the answer; an integer from the second
 * argument's walk caps the sentences per call. Size only counts. Unanswerable cases fall back to
 * an Unsatisfied command with the element's name.
 */
#include "elements/dlgenumerate.h"

#include "runtime/datamanager.h"

namespace ZE {
namespace Dialog {

namespace {

const QString kKeyPrefix = QStringLiteral("Dialog/Enumerate/");
const QString kLastKey = QStringLiteral("Dialog/Enumerate/Last");
const QString kCountKey = QStringLiteral("Dialog/Enumerate/Count");
const QString kPause = QStringLiteral("\\pau=1000\\");

// Writes the sentences of one call to robot memory as they come, and
// collects the answer.
class SentenceStore {
public:
  explicit SentenceStore(DataManager& data) : data_(data) {}
  // Indexes start at 1, and each sentence is followed by a pause, so two stores give s1, pause,
  // s2, pause; xAnswer drops the final pause.
  void store(const QString& sentence) {
    data_.insertData(kKeyPrefix + QString::number(index_), sentence);
    data_.insertData(kLastKey, sentence);
    ++index_;
    items_ << sentence << kPause;
  }
  // index_ has already moved past the last sentence, so three sentences write a count of 4.
  void writeCount() { data_.insertData(kCountKey, index_); }
  const QStringList& items() const { return items_; }

private:
  DataManager& data_;
  int index_ = 1;
  QStringList items_;
};

}  // namespace

DlgEnumerate::DlgEnumerate(const QString& name, int functionId, const QString& text,
                           DataManagerPtr dataManager)
    : DlgFunction(name, functionId, text), dataManager_(std::move(dataManager)) {}

DlgEnumerate::~DlgEnumerate() {
  for (DfaInstantiator& instantiator : instantiators_)
    instantiator.deleteDfa();
}

void DlgEnumerate::addDfa(const DFA& dfa) { instantiators_.append(DfaInstantiator(dfa, false)); }

void DlgEnumerate::restartWalks() {
  DlgFunction::restartWalks();
  for (DfaInstantiator& instantiator : instantiators_)
    instantiator.reset();
}

// Only walks standing in one of the states are reset; the others keep their place.
void DlgEnumerate::restartWalksThrough(const QSet<DfaNode*>& states) {
  for (DfaInstantiator& instantiator : instantiators_)
    if (instantiator.walksThrough(states)) instantiator.reset();
}

bool DlgEnumerate::walksFit() const {
  for (const DfaInstantiator& instantiator : instantiators_)
    if (!instantiator.walkFits()) return false;
  return true;
}

bool DlgEnumerate::isType(int code) const {
  return code == ElementType::Function || code == ElementType::Enumerate;
}

void DlgEnumerate::setServices(const DataManagerPtr& dataManager, const ServicePtr&,
                               const ServicePtr&) {
  dataManager_ = dataManager;
}

OutputCommand DlgEnumerate::instantiate() {
  if (functionId_ == kEnumerateId)
    return xEnumerate();
  if (functionId_ == kSizeId)
    return xSize();
  return xFallback();
}

OutputCommand DlgEnumerate::xEnumerate() {
  // Without a robot memory the sentences could not be written: the answer
  // would name items the memory does not hold.
  if (instantiators_.isEmpty() || !dataManager_ || !dataManager_->getMemory())
    return xFallback();
  DfaInstantiator& walker = instantiators_.first();
  // With one argument the walk runs to its end on every call and is reset afterwards, so each call
  // lists every sentence.
  if (instantiators_.size() == 1) {
    SentenceStore store(*dataManager_);
    bool more = true;
    try {
      do {
        QString sentence;
        more = walker.nextSentence(sentence);
        if (!sentence.isEmpty())
          store.store(sentence);
      } while (more);
      store.writeCount();
    } catch (...) {
      // An element of the walk threw (a robot memory read): the next call
      // still starts over. Not in a destructor: starting over allocates.
      walker.reset();
      throw;
    }
    walker.reset();
    return xAnswer(store.items());
  }

  // The cap is the second argument's next sentence: "3" caps at three, while a non-integer text
  // falls back before anything is written.
  QString capText;
  instantiators_[1].appendNextSentence(capText, false);
  bool isInteger = false;
  int remaining = capText.toInt(&isInteger, 10);
  if (!isInteger)
    return xFallback();
  SentenceStore store(*dataManager_);
  bool more = true;
  // A cap of 0 or below writes no sentence, only a count of 1, and the empty answer falls back.
  while (remaining > 0) {
    QString sentence;
    // No catch here: an exception leaves the walk after the sentences already written.
    more = walker.nextSentence(sentence);
    if (!sentence.isEmpty())
      store.store(sentence);
    --remaining;
    if (!more)
      break;
  }
  store.writeCount();
  // Only the call that meets the end resets: with a cap of 2 over three sentences, the first call
  // writes two, and the second writes the last and resets.
  if (!more)
    walker.reset();
  return xAnswer(store.items());
}

OutputCommand DlgEnumerate::xSize() {
  if (instantiators_.size() != 1)
    return xFallback();
  DfaInstantiator& walker = instantiators_.first();
  // Reset first, so the count covers every sentence even when a capped enumerate stopped midway.
  walker.reset();
  int count = 0;
  bool more = true;
  do {
    QString sentence;
    more = walker.nextSentence(sentence);
    if (!sentence.isEmpty())
      ++count;
  } while (more);
  return OutputCommand(OutputType::Text, QString::number(count));
}

// Every unanswerable case ends here, answering with the element's name.
OutputCommand DlgEnumerate::xFallback() const { return OutputCommand(OutputType::Unsatisfied, name_); }

OutputCommand DlgEnumerate::xAnswer(QStringList items) const {
  if (items.isEmpty())
    return xFallback();
  items.removeLast();  // the pause after the last sentence
  OutputCommand command(OutputType::Text, items.join(QLatin1Char(' ')));
  command.setSourceText(text_);
  return command;
}

}  // namespace Dialog
}  // namespace ZE
