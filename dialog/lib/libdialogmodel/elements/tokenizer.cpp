#include "elements/tokenizer.h"

#include <QRegExp>
#include <QSet>
#include <QStringList>

#include "elements/dlgelementmanager.h"
#include "elements/dlgopen.h"
#include "elements/dlgword.h"

namespace ZE {
namespace Dialog {

namespace {

QSet<QString>& languagesWithoutSpaces() {
  static QSet<QString> languages;
  return languages;
}

// Every code point of `text` as a piece of its own (a surrogate pair stays
// together).
void splitCodePoints(const QString& text, QStringList& pieces) {
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      pieces.append(text.mid(i, 2));
      ++i;
    } else {
      pieces.append(QString(c));
    }
  }
}

// Pieces of a text written without spaces: numbers whole, every other code
// point alone.
QStringList splitWithoutSpaces(const QString& text) {
  static const QRegExp number(QStringLiteral("(-?\\d+(\\.\\d+)?)"));
  QRegExp matcher(number);
  QStringList pieces;
  int p = 0;
  while (true) {
    const int d = matcher.indexIn(text, p);
    splitCodePoints(d < 0 ? text.mid(p) : text.mid(p, d - p), pieces);
    if (d < 0)
      break;
    pieces.append(matcher.cap(1));
    p = d + matcher.matchedLength();
  }
  return pieces;
}

}  // namespace

Tokenizer::Tokenizer(boost::shared_ptr<DlgElementManager> manager)
    : manager_(std::move(manager)) {}

Tokenizer::~Tokenizer() = default;

QString Tokenizer::normalize(const QString& text) {
  QString normalized = text.trimmed();
  // Full-width digits U+FF11..U+FF19, then U+FF10.
  for (int digit = 1; digit <= 9; ++digit)
    normalized.replace(QChar(0xFF10 + digit), QChar('0' + digit));
  normalized.replace(QChar(0xFF10), QChar('0'));
  const QString& wildcard = DlgOpen::wildcardText();
  if (normalized.size() > wildcard.size() && normalized.startsWith(wildcard) &&
      normalized.endsWith(wildcard))
    normalized = normalized.mid(wildcard.size(), normalized.size() - 2 * wildcard.size());
  return normalized;
}

TokenizedInput Tokenizer::tokenize(const QString& text, const QString& language) {
  TokenizedInput result;
  const QString normalized = normalize(text);
  if (normalized.isEmpty() || !manager_)
    return result;
  result.text = normalized;

  QStringList pieces;
  bool isNumber = false;
  text.toFloat(&isNumber);
  if (mode_ == WholeTextMode || isNumber)
    pieces.append(normalized);
  else if (isLanguageWithoutSpaces(language))
    pieces = splitWithoutSpaces(normalized);
  else
    pieces = normalized.split(QRegExp(QStringLiteral("\\b")), Qt::KeepEmptyParts);

  for (const QString& piece : pieces) {
    const QString trimmed = piece.trimmed();
    if (trimmed.isEmpty())
      continue;
    DlgWord* word = manager_->getWord(trimmed, language);
    word->incrementFrequency();
    result.words.append(word);
  }
  return result;
}

void Tokenizer::addLanguageWithoutSpaces(const QString& language) {
  languagesWithoutSpaces().insert(language);
}

void Tokenizer::removeLanguageWithoutSpaces(const QString& language) {
  languagesWithoutSpaces().remove(language);
}

bool Tokenizer::isLanguageWithoutSpaces(const QString& language) {
  return languagesWithoutSpaces().contains(language);
}

}  // namespace Dialog
}  // namespace ZE
