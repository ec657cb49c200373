#pragma once
// DlgPunctuation: a word element without any word character (type code 21
// only). It consumes no input (`match("")` and `consume` succeed without
// touching their arguments); its word text is its name only for "'" and "-".
// It still instantiates to its text and stands for one word in the lengths.
#include "elements/dlgword.h"

namespace ZE {
namespace Dialog {

class DlgPunctuation : public DlgWord {
public:
  DlgPunctuation() = default;
  explicit DlgPunctuation(const QString& text) : DlgWord(text) {}
  ~DlgPunctuation() override;

  const QString& getWordText() const override;
  bool isType(int code) const override;
  bool match(const QString& word) override;
  bool consume(QList<DlgElement*>& input, QString& bound, float& distance) override;
  bool consumePhonetic(QString& phonetic, QString& bound) override;
};

}  // namespace Dialog
}  // namespace ZE
