#pragma once
// Whether a text reads as a number, as `QString::toFloat` decides (the
// tokenizer keeps a number whole; the element manager makes a number element
// of it), asked without the conversion for the texts that cannot: words are
// tokenized and interned by the ten thousand.
#include <QString>

namespace ZE {
namespace Dialog {

// False only for texts that `toFloat` refuses: a text converts only when it
// holds an ASCII digit or is, blanks around, "nan", "inf", "+inf" or "-inf"
// in any case.
inline bool mayReadAsNumber(const QString& text) {
  const QChar* chars = text.constData();
  int from = 0;
  int to = text.size();
  for (int i = from; i < to; ++i)
    if (chars[i].unicode() >= '0' && chars[i].unicode() <= '9') return true;
  while (from < to && chars[from].isSpace()) ++from;
  while (to > from && chars[to - 1].isSpace()) --to;
  if (to - from == 4 && (chars[from] == QLatin1Char('+') || chars[from] == QLatin1Char('-'))) ++from;
  if (to - from != 3) return false;
  const QString core = text.mid(from, 3);
  return core.compare(QLatin1String("nan"), Qt::CaseInsensitive) == 0 ||
         core.compare(QLatin1String("inf"), Qt::CaseInsensitive) == 0;
}

// `text.toFloat()` succeeds.
inline bool readsAsNumber(const QString& text) {
  if (!mayReadAsNumber(text)) return false;
  bool isNumber = false;
  text.toFloat(&isNumber);
  return isNumber;
}

}  // namespace Dialog
}  // namespace ZE
