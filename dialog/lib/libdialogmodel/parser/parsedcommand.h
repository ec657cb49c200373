#pragma once
// ParsedCommand: one command record of the topic language, as the grammar
// produces it and the rule compiler consumes it.
//
// Contract: `position` is the 1-based byte offset, in the UTF-8 of the
// normalised topic text, of the token the scanner delivered last when the
// record was made; `line` is that token's 1-based line. Records the grammar
// synthesises (function definitions, predicates, pronunciations, inference and
// sparql bodies, tts marks) and the closing "endTopic" carry -1 for both.
// Plain copyable value. Records made with `new` (a QList keeps each in a node
// of its own) take their memory from the record pool.
#include <QString>
#include <QStringList>
#include <cstddef>

#include "parser/recordpool.h"

namespace ZE {
namespace Dialog {

class ParsedCommand {
public:
  ParsedCommand() : position(-1), line(-1) {}
  ParsedCommand(const QString& name, const QString& argument, int position, int line);
  ParsedCommand(const QString& name, const QStringList& arguments, int position, int line);

  QString getName() const { return name; }
  int getPosition() const { return position; }
  int getLine() const { return line; }
  // Argument i, or the empty text when the record has no such argument.
  QString getArgument(int i) const { return arguments.value(i); }
  // The same in place, for the callers that run every record of a topic: no
  // count taken on the text, which stays valid while the record lives
  // unchanged.
  const QString& argumentAt(int i) const { return i >= 0 && i < arguments.size() ? arguments.at(i) : noText(); }
  QStringList getArguments() const { return arguments; }
  int argumentCount() const { return arguments.size(); }

  bool operator==(const ParsedCommand& other) const;
  bool operator!=(const ParsedCommand& other) const { return !(*this == other); }

  static void* operator new(std::size_t size) { return RecordPool::allocate(size); }
  static void operator delete(void* record, std::size_t size) noexcept { RecordPool::release(record, size); }
  // Records may still be built in place (containers that store them inline).
  static void* operator new(std::size_t, void* place) noexcept { return place; }
  static void operator delete(void*, void*) noexcept {}

  QString name;
  QStringList arguments;
  int position;
  int line;

private:
  // The text `argumentAt` answers for an argument the record does not have.
  static const QString& noText();
};

}  // namespace Dialog
}  // namespace ZE
