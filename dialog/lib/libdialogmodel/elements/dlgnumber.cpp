#include "elements/dlgnumber.h"

namespace ZE {
namespace Dialog {

DlgNumber::~DlgNumber() = default;

bool DlgNumber::match(const QString& word) { return word == name_; }

}  // namespace Dialog
}  // namespace ZE
