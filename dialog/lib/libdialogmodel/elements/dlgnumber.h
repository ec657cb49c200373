#pragma once
// DlgNumber: a word element whose text reads as a number (type code 0).
// Behaves as DlgWord except that `match` needs the exact text
// (case-sensitive); `consume` keeps the tolerant word rule.
#include "elements/dlgword.h"

namespace ZE {
namespace Dialog {

class DlgNumber : public DlgWord {
public:
  DlgNumber() = default;
  explicit DlgNumber(const QString& text) : DlgWord(text) {}
  ~DlgNumber() override;

  bool match(const QString& word) override;
};

}  // namespace Dialog
}  // namespace ZE
