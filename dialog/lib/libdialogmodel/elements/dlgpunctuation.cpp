#include "elements/dlgpunctuation.h"

namespace ZE {
namespace Dialog {

DlgPunctuation::~DlgPunctuation() = default;

const QString& DlgPunctuation::getWordText() const {
  // Apostrophes and hyphens join the words around them in a sentence; other
  // marks are not spoken.
  if (name_ == QLatin1String("'") || name_ == QLatin1String("-"))
    return name_;
  return emptyText();
}

bool DlgPunctuation::isType(int code) const { return code == ElementType::Punctuation; }

bool DlgPunctuation::match(const QString& word) { return word.isEmpty(); }

bool DlgPunctuation::consume(QList<DlgElement*>&, QString&, float&) { return match(QString()); }

bool DlgPunctuation::consumePhonetic(QString&, QString&) { return true; }

}  // namespace Dialog
}  // namespace ZE
