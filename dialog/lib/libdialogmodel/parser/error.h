#pragma once
// Error: one reported problem of a topic file (a syntax error, an include that
// cannot be found, a file that cannot be read). Collected in lists, never
// thrown.
//
// `message` is what users see; `initialMessage` keeps the text the record was
// built with (setMessage leaves it alone); `text` is the offending token, the
// missing include name or the failing file's path; `position` is the column of
// a formatted syntax error or the byte offset of an include record; `line` is
// 1-based, -1 when the error has no line.
#include <QString>

namespace ZE {
namespace Dialog {

class Error {
public:
  Error();
  Error(const QString& message, const QString& text, int position, int line);
  Error(const Error&) = default;
  Error& operator=(const Error&) = default;
  virtual ~Error();

  QString getMessage() const { return message; }
  QString getInitialMessage() const { return initialMessage; }
  QString getText() const { return text; }
  int getPosition() const { return position; }
  int getLine() const { return line; }

  void setMessage(const QString& value) { message = value; }
  void setPosition(int value) { position = value; }
  void setLine(int value) { line = value; }

private:
  QString message;
  QString initialMessage;
  QString text;
  int position;
  int line;
};

}  // namespace Dialog
}  // namespace ZE
