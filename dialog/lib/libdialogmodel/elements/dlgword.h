#pragma once
// DlgWord: a word of a rule or of a heard sentence (type code 0).
//
// Interned per language and text by the element manager. Carries its own
// occurrence count and a phonetic key: the text itself, or the first key of
// the phonetic rules the manager names, made when the key is first asked for
// (only the phonetic matcher and the archive ask; a word never asked costs no
// encoding). Matching is tolerant: a name of four characters or
// more accepts a word whose length differs by at most one and that contains it
// (case-insensitive); a shorter name needs equality after lower-casing.
// `consume` binds the element's own name, not the token's text.
#include <QByteArray>
#include <atomic>
#include <typeinfo>

#include "elements/dlgelement.h"

namespace ZE {
namespace Dialog {

class DlgWord : public DlgElement {
public:
  DlgWord() = default;
  explicit DlgWord(const QString& text);
  ~DlgWord() override;

  // The phonetic rules a word may be encoded with.
  enum class PhoneticRules : quint8 { None, English, French };

  const QString& getPhonetic() const {
    if (phoneticRules_ != PhoneticRules::None) xEncodePhonetic();
    return phonetic_;
  }
  void setPhonetic(const QString& phonetic) {
    phonetic_ = phonetic;
    phoneticRules_ = PhoneticRules::None;
  }
  // The key becomes the first key of `rules` for the word's text, made when
  // first asked for.
  void setPhoneticRules(PhoneticRules rules) { phoneticRules_ = rules; }
  void incrementFrequency() { ++frequency_; }

  // The name's UTF-8 bytes, made on first use: sentence walks copy a word's
  // bytes for every rule that uses it. Safe to ask from several threads at
  // once (sentence files are set up on more than one): the first asking
  // makes them, the others wait for them.
  const QByteArray& getNameUtf8() const {
    if (!nameUtf8Made_.value.load(std::memory_order_acquire)) xMakeNameUtf8();
    return nameUtf8_;
  }

  const QString& getWordText() const override;
  OutputCommand instantiate() override;
  bool isType(int code) const override;
  bool match(const QString& word) override;
  bool consume(QList<DlgElement*>& input, QString& bound, float& distance) override;
  // The comparison behind `match` and `consume`: true when this word accepts
  // the heard `token`. For a tolerant (long) name `distance` gets the length
  // difference, even when the token is refused. Allocates nothing for ASCII.
  bool takes(const QString& token, float& distance) const;
  // True when `element` is a word itself, not a number, punctuation or other
  // class built on words. Compares the type's identity only: answers false
  // rather than pay for a name comparison when a type is seen through two
  // copies of its type information (callers then take the general road).
  static bool isPlainWord(const DlgElement* element) { return &typeid(*element) == &typeid(DlgWord); }
  bool consumePhonetic(QString& phonetic, QString& bound) override;
  float getMinLength() const override;
  float getMaxLength() const override;
  int getFrequency() const override { return frequency_; }
  // Equal names and equal counts; false for an element that is no word element.
  bool operator==(const DlgElement& other) const override;
  void setServices(const DataManagerPtr&, const ServicePtr&, const ServicePtr&) override {}

  template <class Archive>
  friend void serialize(Archive& ar, DlgWord& word, const unsigned int version);

private:
  void xEncodePhonetic() const;
  void xMakeNameUtf8() const;

  // Whether `nameUtf8_` is made; a copied word makes its own again.
  struct MadeFlag {
    std::atomic<bool> value{false};
    MadeFlag() = default;
    MadeFlag(const MadeFlag&) {}
    MadeFlag& operator=(const MadeFlag&) {
      value.store(false, std::memory_order_relaxed);
      return *this;
    }
  };

  int frequency_ = 0;
  // The key, or the text while the rules below are still to be run.
  mutable QString phonetic_;
  mutable PhoneticRules phoneticRules_ = PhoneticRules::None;
  mutable QByteArray nameUtf8_;
  mutable MadeFlag nameUtf8Made_;
  // The text command, made once: sentence walks instantiate words millions
  // of times, and a copy only shares the command's data. Built on first use,
  // so a word read from an archive (named after construction) gets its own.
  OutputCommand textCommand_;
};

}  // namespace Dialog
}  // namespace ZE
