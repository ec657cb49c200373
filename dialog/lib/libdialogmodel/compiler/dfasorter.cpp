#include "compiler/dfasorter.h"

namespace ZE {
namespace Dialog {

DfaSorter::~DfaSorter() = default;

}  // namespace Dialog
}  // namespace ZE
