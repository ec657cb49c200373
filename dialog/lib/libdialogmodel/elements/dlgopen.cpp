/*
 * Implements the wildcard element. It matches any non-empty word, takes exactly one word or
 * punctuation token off the front of the input and binds that token's name, and reports a length
 * of one.
 */
#include "elements/dlgopen.h"

namespace ZE {
namespace Dialog {

DlgOpen::~DlgOpen() = default;

const QString& DlgOpen::wildcardText() {
  // A function-local static: one shared string, built on first use.
  static const QString text = QStringLiteral("<...>");
  return text;
}

const QString& DlgOpen::getWordText() const { return wildcardText(); }

OutputCommand DlgOpen::instantiate() { return OutputCommand(OutputType::Text, wildcardText()); }

bool DlgOpen::isType(int code) const { return code == ElementType::Open; }

bool DlgOpen::match(const QString& word) { return !word.isEmpty(); }

bool DlgOpen::consume(QList<DlgElement*>& input, QString& bound, float&) {
  if (input.isEmpty())
    return false;
  DlgElement* token = input.first();
  // A null token, or a token of any other type, fails and leaves the input untouched.
  if (!token || !(token->isType(ElementType::Word) || token->isType(ElementType::Punctuation)))
    return false;
  bound = token->getName();
  input.removeFirst();
  return true;
}

float DlgOpen::getMinLength() const { return 1.0f; }

float DlgOpen::getMaxLength() const { return 1.0f; }

}  // namespace Dialog
}  // namespace ZE
