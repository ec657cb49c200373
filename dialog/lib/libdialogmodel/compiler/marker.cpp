#include "compiler/marker.h"

namespace ZE {
namespace Dialog {

Marker::~Marker() = default;

}  // namespace Dialog
}  // namespace ZE
