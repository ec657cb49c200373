#include "elements/dlgword.h"

#include <QStringList>
#include <cmath>
#include <mutex>
#include <typeinfo>

#include "elements/asciitext.h"
#include "elements/phoneticencoder.h"

namespace ZE {
namespace Dialog {

namespace {
// Names this long or longer also accept a word containing them with one
// character more or less.
constexpr int kTolerantLength = 4;

// a.toLower() == b.toLower(), without building either while both texts are
// ASCII (heard words are compared with every short rule word). Lower-casing
// maps ASCII characters one to one, so the first differing ASCII pair decides;
// anything else takes the full comparison.
bool sameLowerCased(const QString& a, const QString& b) {
  const int size = a.size();
  if (size == b.size()) {
    const QChar* x = a.constData();
    const QChar* y = b.constData();
    for (int i = 0; i < size; ++i) {
      const ushort p = x[i].unicode();
      const ushort q = y[i].unicode();
      if ((p | q) >= 0x80)
        return a.toLower() == b.toLower();
      if (asciiLower(p) != asciiLower(q))
        return false;
    }
    return true;
  }
  if (isAsciiText(a) && isAsciiText(b))
    return false;
  return a.toLower() == b.toLower();
}
// token.indexOf(name, 0, Qt::CaseInsensitive) >= 0 for a token at most one
// character longer than the name, without the general search while both
// texts are ASCII (where case folding is lower-casing).
bool containsIgnoringCase(const QString& token, const QString& name) {
  const int extra = token.size() - name.size();
  if (extra < 0)
    return false;
  if (!isAsciiText(token) || !isAsciiText(name))
    return token.indexOf(name, 0, Qt::CaseInsensitive) >= 0;
  const QChar* t = token.constData();
  const QChar* n = name.constData();
  for (int offset = 0; offset <= extra; ++offset) {
    int i = 0;
    while (i < name.size() && asciiLower(t[offset + i].unicode()) == asciiLower(n[i].unicode()))
      ++i;
    if (i == name.size())
      return true;
  }
  return false;
}
}  // namespace

DlgWord::DlgWord(const QString& text) : DlgElement(text), phonetic_(text) {}

void DlgWord::xMakeNameUtf8() const {
  static std::mutex making;
  const std::lock_guard<std::mutex> lock(making);
  if (nameUtf8Made_.value.load(std::memory_order_relaxed)) return;
  nameUtf8_ = name_.toUtf8();
  nameUtf8Made_.value.store(true, std::memory_order_release);
}

DlgWord::~DlgWord() = default;

const QString& DlgWord::getWordText() const { return name_; }

OutputCommand DlgWord::instantiate() {
  if (textCommand_.getType() != OutputType::Text) textCommand_ = OutputCommand(OutputType::Text, name_);
  return textCommand_;
}

bool DlgWord::isType(int code) const { return code == ElementType::Word; }

bool DlgWord::match(const QString& word) {
  float distance = 0.0f;
  return takes(word, distance);
}

bool DlgWord::takes(const QString& token, float& distance) const {
  const int length = name_.size();
  if (length >= kTolerantLength) {
    // The distance is reported even when the token is then refused.
    distance = static_cast<float>(std::abs(token.size() - length));
    return distance < 2.0f && containsIgnoringCase(token, name_);
  }
  return sameLowerCased(token, name_);
}

bool DlgWord::consume(QList<DlgElement*>& input, QString& bound, float& distance) {
  if (input.isEmpty())
    return false;
  // constFirst: reading the token must not copy a list shared with the caller.
  if (!takes(input.constFirst()->getName(), distance))
    return false;
  bound = name_;
  input.removeFirst();
  return true;
}

void DlgWord::xEncodePhonetic() const {
  // The encoder holds nothing but its letter index: one serves every word.
  static const PhoneticEncoder encoder;
  QStringList keys;
  if (phoneticRules_ == PhoneticRules::French)
    encoder.encodeFrench(name_, keys);
  else
    encoder.encodeEnglish(name_, keys);
  phoneticRules_ = PhoneticRules::None;
  if (!keys.isEmpty())
    phonetic_ = keys.first();
}

bool DlgWord::consumePhonetic(QString& phonetic, QString& bound) {
  const QString& key = getPhonetic();
  bound = key;
  if (!phonetic.startsWith(key))
    return false;
  phonetic.remove(0, key.size());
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
