/*
 * Builds wiki elements that live on a shared stack: each collects words, text or child elements,
 * and on close pops itself and hands the element below either a word (formatting templates,
 * language tags, links) or itself (other boxes, variables). Infobox variables are looked up
 * through the context's linker tables; a found field is stored under "Dialog/People/..." in the
 * data manager or variable map, and an unknown one is queued and later merged, without duplicates,
 * into a text file. Body words are counted and cut into sentences at ".".
 */
#include "elements/wiki/wikielement.h"

#include <QFile>
#include <QSet>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "xu/bytepathfile.h"
#include "xu/filereplacement.h"
#include "xu/logstream.h"

namespace ZE {
namespace Dialog {

static xu::log::CategoryHandle kLog = xu::log::addCategory("Dialog");

namespace {

// Removes the top of the stack (the closing element itself).
void popTop(WKElementStack& stack) {
  if (!stack.isEmpty()) stack.removeLast();
}

}  // namespace

// ---- WikiContext -----------------------------------------------------------

QString WikiContext::findLink(const QString& kind, const QString& variableName) {
  // The focus topic is looked up by the kind as given, while the linker below is looked up by the
  // trimmed kind.
  if (wantsFocus && topicLinker.contains(kind))
    focusTopic = topicLinker.value(kind);
  const QString trimmedKind = kind.trimmed();
  // A known kind answers alone: a field missing there gives an empty string without searching
  // other kinds.
  if (linker.contains(trimmedKind))
    return linker.value(trimmedKind).value(variableName.trimmed());
  return findAnyLink(kind, variableName.trimmed());
}

QString WikiContext::findAnyLink(const QString&, const QString& variableName) const {
  // Otherwise the first kind, in the linker's own order, that has the variable name gives the
  // field.
  for (auto it = linker.constBegin(); it != linker.constEnd(); ++it) {
    const auto field = it.value().constFind(variableName);
    if (field != it.value().constEnd()) return field.value();
  }
  return QString();
}

void WikiContext::recordMissingField(const QString& kind, const QString& variableName) {
  // Nothing is kept without a file to write to, nor beyond kMaxMissingFields lines; each line is
  // kind, tab, variable, tab.
  if (missingFieldsPath.empty() || missingFields.size() >= kMaxMissingFields) return;
  const QString line = kind.trimmed() + QLatin1Char('\t') + variableName.trimmed() + QLatin1Char('\t');
  if (!missingFields.contains(line)) missingFields.append(line);
}

void WikiContext::writeMissingFields() {
  // The pending lines are taken out first, so they are gone even when reading or writing below
  // fails.
  const QStringList recorded = std::move(missingFields);
  missingFields.clear();
  if (recorded.isEmpty()) return;
  // Reached by the path's bytes: no decoding into a QString gives back a
  // name that is not text.
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(missingFieldsPath).parent_path(), ignored);
  QByteArray earlier;
  QFile file;
  // A file that does not exist counts as empty; any other read failure stops here without writing.
  if (xu::openForReading(file, missingFieldsPath)) {
    earlier = file.readAll();
    file.close();
  } else if (errno != ENOENT) {
    XU_LOG_ERROR(kLog) << "Cannot read " << missingFieldsPath << ": " << std::strerror(errno);
    return;
  }
  const QString text = QString::fromUtf8(earlier);
  const QStringList lines = text.split(QLatin1Char('\n'));
  // Lines are compared whole: a recorded line is appended only if no line of the file equals it.
  const QSet<QString> listed(lines.begin(), lines.end());
  QString added;
  for (const QString& line : recorded)
    if (!listed.contains(line)) added += line + QLatin1Char('\n');
  if (added.isEmpty()) return;
  // Without a final newline the first new line would join the file's last line.
  if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) added.prepend(QLatin1Char('\n'));
  // The whole list is written again, so a write cut short keeps the earlier one.
  std::string reason;
  // The earlier bytes go back unchanged; only the new lines are encoded as UTF-8.
  if (!xu::replaceFile(missingFieldsPath, (earlier + added.toUtf8()).toStdString(), &reason))
    XU_LOG_ERROR(kLog) << "Cannot write " << missingFieldsPath << ": " << reason;
}

// ---- WKElement -------------------------------------------------------------

WKElement::~WKElement() = default;
// Each hook does nothing by default; an element overrides only those it reacts to.
void WKElement::append(const QString&) {}
void WKElement::addElement(const WKElementPtr&) {}
void WKElement::equal() {}
void WKElement::close(WKElementStack&) {}
void WKElement::word(const QString&) {}
void WKElement::eat(const WKElementPtr&) {}

// ---- BoxVariable -----------------------------------------------------------

void BoxVariable::append(const QString& text) { valueText += text + QLatin1Char(' '); }

void BoxVariable::word(const QString& text) { valueText += text + QLatin1Char(' '); }

void BoxVariable::close(WKElementStack& stack) {
  if (stack.isEmpty()) return;
  // The variable leaves the stack and goes to the element below; with nothing below it is dropped
  // after the log.
  const WKElementPtr self = stack.takeLast();
  if (stack.isEmpty()) {
    XU_LOG_ERROR(kLog) << "Cannot give variable";
    return;
  }
  stack.last()->eat(self);
}

// ---- InfoBox ---------------------------------------------------------------

void InfoBox::close(WKElementStack& stack) {
  // Example: a box keyed "Date" whose variables are keyed "1", "mai", "2000" hands the word "1 mai
  // 2000 " to the element below.
  const QString kind = keyText.toLower();
  QString text;
  bool handsText = false;
  if (kind == QStringLiteral("unité") || kind == QLatin1String("date") ||
      kind == QLatin1String("datedenaissance") || kind == QLatin1String("formatnum")) {
    for (const WKElementPtr& variable : boxVariables)
      text += variable->keyText + QLatin1Char(' ');
    handsText = true;
  } else if (kind == QLatin1String("lang")) {
    // {{lang|code|text}} hands on its text; without one it hands nothing,
    // but it still closes.
    if (boxVariables.size() > 1) {
      text = boxVariables.at(1)->keyText;
      handsText = true;
    }
  } else {
    // Keep the box alive while the element below takes it.
    const WKElementPtr self = stack.isEmpty() ? WKElementPtr() : stack.last();
    popTop(stack);
    // Any other box keeps its variables and is given whole to the element below.
    if (!stack.isEmpty() && self) stack.last()->eat(self);
    return;
  }
  // Only locals are read after the pop, which may drop the stack's reference to this box.
  boxVariables.clear();
  popTop(stack);
  if (handsText && !stack.isEmpty()) stack.last()->word(text);
}

void InfoBox::eat(const WKElementPtr& element) {
  // Only variables are taken; they are looked up at once only for a box named exactly "Infobox".
  if (!element || element->elementName != QLatin1String("variable")) return;
  if (elementName == QLatin1String("Infobox")) xExtract(*element);
  boxVariables.append(element);
}

void InfoBox::xExtract(const WKElement& variable) {
  const QString field = context_.findLink(keyText, variable.keyText);
  // An unknown field is queued for the missing-fields file and the variable's value is not stored.
  if (field.isEmpty()) {
    context_.recordMissingField(keyText, variable.keyText);
    return;
  }
  context_.found = true;
  // Example: a field "Birth" is stored under "Dialog/People/birth", and "Dialog/People/what" gets
  // the box's key text.
  const QString key = QStringLiteral("Dialog/People/") + field.toLower();
  const QString what = QStringLiteral("Dialog/People/what");
  // The data manager, when set, is used instead of the variable map; with neither, nothing is
  // stored though found is set.
  if (context_.dataManager) {
    context_.dataManager->insertData(key.trimmed(), variable.valueText);
    context_.dataManager->insertData(what, keyText.trimmed());
  } else if (context_.variables) {
    context_.variables->insert(key, variable.valueText.trimmed());
    context_.variables->insert(what, keyText.trimmed());
  }
}

// ---- WKBody ----------------------------------------------------------------

void WKBody::word(const QString& text) {
  // A "." ends the sentence: it is kept only when a sentence list is set but cleared either way,
  // and the full stop is not counted.
  if (text == QLatin1String(".")) {
    if (sentenceList_) sentenceList_->append(sentenceText);
    sentenceText.clear();
    return;
  }
  sentenceText += text + QLatin1Char(' ');
  ++context_.wordCounts[text.trimmed()];
}

// ---- WKRedirect ------------------------------------------------------------

WKRedirect::WKRedirect(const QList<ParsedCommand>& records, int& index) : WKElement(QStringLiteral("link")) {
  // With no record after index nothing is taken, nothing is logged and index stays.
  if (index + 1 >= records.size()) return;
  while (index < records.size() && (records.at(index).name == QLatin1String("word") ||
                                    records.at(index).name == QLatin1String("."))) {
    // The last record is never taken; reaching it returns with index left on it.
    if (index + 1 >= records.size()) return;
    keyText += records.at(index).getArgument(0) + QLatin1Char(' ');
    ++index;
  }
  // Example: at index 0 of word "Paris", word "France", then another record, keyText becomes
  // "Paris France " and index ends at 1, the last record taken.
  --index;
  if (keyText.isEmpty()) {
    XU_LOG_ERROR(kLog) << "link error";
  }
}

// Appended text replaces the key text with all link words so far; plain words only add to the link
// words.
void WKRedirect::append(const QString& text) {
  linkWords += text + QLatin1Char(' ');
  keyText = linkWords;
}

void WKRedirect::word(const QString& text) { linkWords += text + QLatin1Char(' '); }

void WKRedirect::eat(const WKElementPtr& element) {
  if (element && element->elementName == QLatin1String("variable")) linkVariables.append(element);
}

void WKRedirect::close(WKElementStack& stack) {
  // The key text is handed on only when there are no variables; otherwise the variables' key texts
  // are, unless the key names a file or API page, which then hands an empty word.
  QString text = linkVariables.isEmpty() ? keyText : QString();
  const bool isFile = keyText.contains(QLatin1String(":API")) || keyText.contains(QLatin1String("Image:")) ||
                      keyText.contains(QLatin1String("Fichier:")) || keyText.contains(QLatin1String("File:"));
  if (!isFile) {
    for (const WKElementPtr& variable : linkVariables)
      text += variable->keyText + QLatin1Char(' ');
  }
  linkVariables.clear();
  popTop(stack);
  if (!stack.isEmpty()) stack.last()->word(text);
}

}  // namespace Dialog
}  // namespace ZE
