#pragma once
// PhoneticEncoder: turns one word into a primary and an alternate phonetic
// key, so that words that sound alike get equal keys.
//
// Two rule sets: English (a Double Metaphone variant: keys up to 32
// characters, digits copied, characters outside the letter index handled as
// a vowel, nothing rather than a blank for the silent alternates) and French
// (the English rules with French final letters, nasal M and sibilants). Keys
// are stored in model archives, so the output must stay stable: change the
// rules only with a model-format change.
//
// Both operations append exactly two strings (primary, then alternate) to the
// caller's list without clearing it; they never fail. Not copyable.
#include <QHash>
#include <QString>
#include <QStringList>

namespace ZE {
namespace Dialog {

class PhoneticEncoder {
public:
  PhoneticEncoder();
  ~PhoneticEncoder();
  PhoneticEncoder(const PhoneticEncoder&) = delete;
  PhoneticEncoder& operator=(const PhoneticEncoder&) = delete;

  void encodeEnglish(const QString& word, QStringList& keys) const;
  void encodeFrench(const QString& word, QStringList& keys) const;

  // Longest key kept.
  static constexpr int kMaxKeyLength = 32;

private:
  void xEncode(const QString& word, QStringList& keys, bool french) const;

  QHash<QChar, int>* letterIndex_;
};

}  // namespace Dialog
}  // namespace ZE
