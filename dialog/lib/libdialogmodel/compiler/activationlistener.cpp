#include "compiler/activationlistener.h"

namespace ZE {
namespace Dialog {

ActivationListener::~ActivationListener() = default;

}  // namespace Dialog
}  // namespace ZE
