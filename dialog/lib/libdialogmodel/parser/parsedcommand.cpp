/*
 * Constructs and compares command records; a single argument becomes a one-element list.
 */
#include "parser/parsedcommand.h"

namespace ZE {
namespace Dialog {

ParsedCommand::ParsedCommand(const QString& name, const QString& argument, int position, int line)
    : name(name), arguments(argument), position(position), line(line) {}

ParsedCommand::ParsedCommand(const QString& name, const QStringList& arguments, int position,
                             int line)
    : name(name), arguments(arguments), position(position), line(line) {}

// One function-local empty text that argumentAt can return by reference for any missing index.
const QString& ParsedCommand::noText() {
  static const QString none;
  return none;
}

// Position and line count too: the same command elsewhere is unequal.
bool ParsedCommand::operator==(const ParsedCommand& other) const {
  return name == other.name && arguments == other.arguments && position == other.position &&
         line == other.line;
}

}  // namespace Dialog
}  // namespace ZE
