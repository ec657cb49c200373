/*
 * Stores translations in a two-level map, first by outer key and then by source text, and looks
 * them up in either direction.
 */
#include "model/translation.h"

namespace ZE {
namespace Dialog {

void Translation::setTranslation(const QString& key, const QString& source, const QString& translated) {
  table[key][source] = translated;
}

QString Translation::translate(const QString& key, const QString& source) {
  return table[key][source];
}

QString Translation::reverseTranslate(const QString& key, const QString& translated) {
  // Non-const operator[] adds an empty entry for an unknown key, as translate does.
  const QMap<QString, QString>& sources = table[key];
  for (auto it = sources.constBegin(); it != sources.constEnd(); ++it)
    if (it.value() == translated) return it.key();
  return QString();
}

}  // namespace Dialog
}  // namespace ZE
