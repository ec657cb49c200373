/*
 * Builds error records; the full constructor also copies the message into initialMessage, so later
 * setMessage calls keep the original.
 */
#include "parser/error.h"

namespace ZE {
namespace Dialog {

Error::Error() : position(0), line(-1) {}

Error::Error(const QString& message, const QString& text, int position, int line)
    : message(message), initialMessage(message), text(text), position(position), line(line) {}

Error::~Error() = default;

}  // namespace Dialog
}  // namespace ZE
