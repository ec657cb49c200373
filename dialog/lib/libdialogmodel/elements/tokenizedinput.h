#pragma once
// TokenizedInput: the result of tokenizing a text: the word elements of the
// input in text order (DlgWord, DlgNumber, DlgPunctuation; an event element for
// event matching) and the normalised text. The elements belong to the element
// manager and are not deleted with the list. A plain value; copy freely.
#include <QList>
#include <QString>

namespace ZE {
namespace Dialog {

class DlgElement;

struct TokenizedInput {
  QList<DlgElement*> words;
  QString text;
};

}  // namespace Dialog
}  // namespace ZE
