/*
 * Runs the wiki output function. On instantiation it renders the argument into a subject, repairs
 * and capitalises that subject against the user's current input, and asks its own WKParser for the
 * article in the wiki of the topic's language. It then writes the focus topic and the first
 * sentence into robot memory. `setServices` hands a new data manager to both the element and its
 * parser. The focus text is kept on the element and takes part in equality.
 */
#include "elements/wiki/wikifunction.h"

#include <QHash>

#include "runtime/datamanager.h"
#include "elements/wiki/wikilookup.h"
#include "xu/logstream.h"

namespace ZE {
namespace Dialog {

static xu::log::CategoryHandle kLog = xu::log::addCategory("Dialog");

namespace {

const QString kFocusKey = QStringLiteral("Dialog/WikiFocus");

// Every trace of the subject's repair names the lookup as its place.
void trace(const QString& text) {
  // The visibility check comes first, so the text is converted to a std::string only when Info
  // logging is shown.
  if (xu::log::isVisible(kLog, xu::log::LogLevel_Info))
    xu::log::log(xu::log::LogLevel_Info, kLog, text.toStdString(), __FILE__, "ZE::Dialog::DlgWiki::xIsSatisfied",
                 __LINE__);
}

QString capitalised(const QString& word) {
  // Only the first character is raised, so "mONT" stays "MONT". The empty test avoids `at(0)` on
  // an empty word.
  return word.isEmpty() ? word : word.at(0).toUpper() + word.mid(1);
}

}  // namespace

// Without a data manager the parser writes the extracted fields into `variables_`, which must
// already exist when `wiki_` is built.
DlgWiki::DlgWiki() : wiki_(std::make_shared<WKParser>(DataManagerPtr(), &variables_)) {}

DlgWiki::DlgWiki(const QString& text, DataManagerPtr dataManager, const QString& language)
    : DlgFunction(QStringLiteral("wiki"), kWikiId, text), dataManager_(std::move(dataManager)),
      language_(language) {
  if (dataManager_)
    dataManager_->insertData(kFocusKey, QString());
  else
    XU_LOG_ERROR(kLog) << "no datamanager";
  wiki_ = std::make_shared<WKParser>(dataManager_, &variables_);
}

DlgWiki::~DlgWiki() = default;

OutputCommand DlgWiki::instantiate() {
  if (xIsSatisfied()) return DlgFunction::instantiate();
  return OutputCommand(OutputType::Unsatisfied, name_);
}

bool DlgWiki::isType(int code) const { return code == ElementType::Wiki; }

bool DlgWiki::match(const QString& word) { return word.isEmpty(); }

bool DlgWiki::operator==(const DlgElement& other) const {
  const DlgWiki* wiki = dynamic_cast<const DlgWiki*>(&other);
  return wiki && DlgFunction::operator==(other) && focus_ == wiki->focus_;
}

void DlgWiki::setServices(const DataManagerPtr& dataManager, const ServicePtr&, const ServicePtr&) {
  dataManager_ = dataManager;
  wiki_->setDataManager(dataManager);
}

QString DlgWiki::repairSubject(const QString& subject, const QString& currentInput) {
  QString repaired = subject;
  const QString source = currentInput.toLower();
  trace(QStringLiteral("source string: ") + source);
  // Trace: input "Saint-Ex pilote" is lowered and split into "saint" and "ex pilote". `left` is
  // "saint" and `right` is "ex", so a subject "saint ex" becomes "saint-Ex", and the rebuild gives
  // "Saint-Ex".
  const QStringList parts = source.split(QLatin1Char('-'));
  if (parts.size() < 2) {
    trace(QStringLiteral("No specific characters in source"));
  } else {
    // Only the first dash counts: the word before it and the word after it.
    const QString left = parts.at(0).split(QLatin1Char(' ')).last().toLower();
    const QString right = parts.at(1).split(QLatin1Char(' ')).first().toLower();
    // A dash standing between blanks joins no words.
    if (!left.isEmpty() && !right.isEmpty())
      repaired.replace(left + QLatin1Char(' ') + right, left + QLatin1Char('-') + capitalised(right));
    trace(QStringLiteral("Language character recovery: ") + left + QLatin1Char(' ') + right + QLatin1Char(' ') +
          repaired);
  }
  QString rebuilt;
  // Splitting on single blanks keeps empty pieces from doubled blanks, and each of them adds a
  // blank; `trimmed` removes blanks only at the two ends.
  for (const QString& word : repaired.split(QLatin1Char(' ')))
    rebuilt += capitalised(word) + QLatin1Char(' ');
  return rebuilt.trimmed();
}

bool DlgWiki::xIsSatisfied() {
  if (!dataManager_) return false;
  // A language missing from this table yields the empty text, which `askWiki` refuses, so the
  // lookup fails.
  static const QHash<QString, QString> wikiLanguages = {{QStringLiteral("frf"), QStringLiteral("fr")},
                                                        {QStringLiteral("enu"), QStringLiteral("en")}};
  const QStringList arguments = xRenderArguments();
  if (arguments.isEmpty()) return false;
  const QString subject = arguments.first();

  // The focus is cleared here only after the argument was rendered, so a missing argument leaves
  // the earlier memory value in place.
  dataManager_->insertData(kFocusKey, QString());
  focus_.clear();
  if (subject.trimmed().isEmpty()) return false;
  const QString currentInput = dataManager_->getMemoryData(QStringLiteral("Dialog/CurrentString"));
  if (currentInput.isEmpty()) return false;

  const QString repaired = repairSubject(subject, currentInput);
  // `askWiki` may answer from its cached previous lookup. In that case its sentence list still
  // holds the sentences of that lookup.
  const bool found = wiki_->askWiki(repaired, wikiLanguages.value(language_), &focus_);
  if (!focus_.isEmpty()) dataManager_->insertData(kFocusKey, focus_);
  const QStringList& sentences = wiki_->getSentences();
  if (!sentences.isEmpty())
    dataManager_->insertData(QStringLiteral("Dialog/People/info"), sentences.first());
  else
    trace(QStringLiteral("no sentence in sentence list"));
  // A mapped infobox field or a single sentence is enough to satisfy the element.
  return found || !sentences.isEmpty();
}

}  // namespace Dialog
}  // namespace ZE
