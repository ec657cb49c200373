#include "compiler/executable.h"

namespace ZE {
namespace Dialog {

Executable::~Executable() = default;

}  // namespace Dialog
}  // namespace ZE
