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

// A word character as the "\b" of Qt's regular expressions sees it: a
// letter, a digit, a mark or '_' (a surrogate half is none of these).
inline bool isWordCharacter(QChar c) {
  const ushort u = c.unicode();
  if (u < 0x80)
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
  return c.isLetterOrNumber() || c.isMark();
}

// Calls `piece(from, to)` for every piece of `text` cut at its word
// boundaries (runs of word characters and runs of other characters), with
// blanks trimmed from both ends of a piece and blank pieces left out. The
// same pieces as splitting at "\b" and trimming each, without the regular
// expression and the intermediate list.
template <class Piece>
void forEachWordRun(const QString& text, Piece piece) {
  const QChar* chars = text.constData();
  const int size = text.size();
  int start = 0;
  while (start < size) {
    const bool word = isWordCharacter(chars[start]);
    int end = start + 1;
    while (end < size && isWordCharacter(chars[end]) == word)
      ++end;
    int from = start;
    int to = end;
    if (!word) {
      while (from < to && chars[from].isSpace())
        ++from;
      while (to > from && chars[to - 1].isSpace())
        --to;
    }
    if (from < to)
      piece(from, to);
    start = end;
  }
}

// False when `text` cannot read as a number, which spares most sentences the
// conversion: a number holds an ASCII digit, or is "nan", "inf", "+inf" or
// "-inf" in any case with blanks around (no other text without a digit
// converts), so a text without a digit is a number only when at most four
// characters are left after trimming.
bool mayBeNumber(const QString& text) {
  const QChar* chars = text.constData();
  int from = 0;
  int to = text.size();
  for (int i = from; i < to; ++i)
    if (chars[i].unicode() >= '0' && chars[i].unicode() <= '9')
      return true;
  while (from < to && chars[from].isSpace())
    ++from;
  while (to > from && chars[to - 1].isSpace())
    --to;
  return to - from <= 4;
}

}  // namespace

Tokenizer::Tokenizer(boost::shared_ptr<DlgElementManager> manager)
    : manager_(std::move(manager)) {}

Tokenizer::~Tokenizer() = default;

QString Tokenizer::normalize(const QString& text) {
  QString normalized = text.trimmed();
  // Full-width digits U+FF10..U+FF19 become ASCII (the text is copied only
  // when it holds one).
  for (int i = 0; i < normalized.size(); ++i) {
    const ushort c = normalized.at(i).unicode();
    if (c >= 0xFF10 && c <= 0xFF19)
      normalized[i] = QChar('0' + (c - 0xFF10));
  }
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

  auto add = [&](const QString& piece) {
    DlgWord* word = manager_->getWord(piece, language);
    word->incrementFrequency();
    result.words.append(word);
  };
  auto addTrimmed = [&](const QString& piece) {
    const QString trimmed = piece.trimmed();
    if (!trimmed.isEmpty())
      add(trimmed);
  };

  bool isNumber = false;
  if (mayBeNumber(text))
    text.toFloat(&isNumber);
  if (mode_ == WholeTextMode || isNumber) {
    addTrimmed(normalized);
  } else if (isLanguageWithoutSpaces(language)) {
    for (const QString& piece : splitWithoutSpaces(normalized))
      addTrimmed(piece);
  } else {
    result.words.reserve(normalized.size() / 2 + 1);
    forEachWordRun(normalized, [&](int from, int to) { add(normalized.mid(from, to - from)); });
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
