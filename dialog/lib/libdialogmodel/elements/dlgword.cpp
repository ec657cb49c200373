#include "elements/dlgword.h"

#include <cmath>
#include <typeinfo>

namespace ZE {
namespace Dialog {

namespace {
// Names this long or longer also accept a word containing them with one
// character more or less.
constexpr int kTolerantLength = 4;
}  // namespace

DlgWord::DlgWord(const QString& text) : DlgElement(text), phonetic_(text) {}

DlgWord::~DlgWord() = default;

const QString& DlgWord::getWordText() const { return name_; }

OutputCommand DlgWord::instantiate() {
  if (textCommand_.getType() != OutputType::Text) textCommand_ = OutputCommand(OutputType::Text, name_);
  return textCommand_;
}

bool DlgWord::isType(int code) const { return code == ElementType::Word; }

bool DlgWord::match(const QString& word) {
  const int length = name_.size();
  if (length >= kTolerantLength)
    return std::abs(word.size() - length) < 2 && word.indexOf(name_, 0, Qt::CaseInsensitive) >= 0;
  return word.toLower() == name_.toLower();
}

bool DlgWord::consume(QList<DlgElement*>& input, QString& bound, float& distance) {
  if (input.isEmpty())
    return false;
  const QString& token = input.first()->getName();
  const int length = name_.size();
  if (length >= kTolerantLength) {
    // The distance is reported even when the token is then refused.
    distance = static_cast<float>(std::abs(token.size() - length));
    if (distance >= 2.0f)
      return false;
    if (token.indexOf(name_, 0, Qt::CaseInsensitive) < 0)
      return false;
  } else if (token.toLower() != name_.toLower()) {
    return false;
  }
  bound = name_;
  input.removeFirst();
  return true;
}

bool DlgWord::consumePhonetic(QString& phonetic, QString& bound) {
  bound = phonetic_;
  if (!phonetic.startsWith(phonetic_))
    return false;
  phonetic.remove(0, phonetic_.size());
  return true;
}

float DlgWord::getMinLength() const { return name_.isEmpty() ? 0.0f : 1.0f; }

float DlgWord::getMaxLength() const { return getMinLength(); }

bool DlgWord::operator==(const DlgElement& other) const {
  // Numbers and punctuation derive from words but are other elements: a word
  // "12" and the number "12" differ, in both directions.
  if (typeid(other) != typeid(*this)) return false;
  const DlgWord& word = static_cast<const DlgWord&>(other);
  return name_ == word.name_ && frequency_ == word.frequency_;
}

}  // namespace Dialog
}  // namespace ZE
