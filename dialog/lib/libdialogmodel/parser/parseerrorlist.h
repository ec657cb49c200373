#pragma once
// ParseErrorList: the error collector of the generated grammars.
//
// The grammar's error routine records one pending error (setError); the front
// end commits it into an `Error` (commitError) and rewrites committed syntax
// errors into their final message (formatErrors):
//   ' unexpected "TOKEN" at line L (character C) '
// or, where the parser's stack ran out (nesting deeper than it holds):
//   ' nesting too deep: "TOKEN" at line L (character C) '
// A pending position of -2 means that nothing is pending. Plain copyable value.
#include <QList>
#include <QString>

#include "parser/error.h"

namespace ZE {
namespace Dialog {

class ParseErrorList {
public:
  static constexpr int kNoError = -2;

  ParseErrorList();

  // Records the pending error; `lastMessage` follows it unless position is -1.
  void setError(const QString& text, const QString& token, int position, int line);
  void clearPending();
  void clear();
  // Appends the pending error (message = text, text = token) and empties the
  // pending token; returns the pending position, -2 when nothing was pending.
  int commitError();
  // Replaces every committed error by its user-facing form. `source` is the
  // normalised text that was parsed; positions are its UTF-8 byte offsets and
  // the column is counted in characters from the start of the error's line.
  void formatErrors(const QString& source);
  void addError(const Error& error);

  QList<Error> getErrors() const { return errors; }
  int errorCount() const { return errors.size(); }
  QString getLastMessage() const { return lastMessage; }
  QString getText() const { return text; }
  QString getToken() const { return token; }
  int getPosition() const { return position; }
  int getLine() const { return line; }
  // Every committed message followed by "\n"; `lastMessage` when there is none.
  QString errorsText() const;

  // Column of a byte position on a line, as formatErrors reports it.
  static int column(const QByteArray& source, int position, int line);
  // Line and column where the token at byte `position` begins.
  static void startOfToken(const QByteArray& source, int position, int& line, int& col);
  // The token as a message shows it: control characters escaped.
  static QString printable(const QString& token);

private:
  QString lastMessage;
  QString text;
  QString token;
  int position;
  int line;
  QList<Error> errors;
};

}  // namespace Dialog
}  // namespace ZE
