#include "parser/parseerrorlist.h"

#include <QByteArray>

namespace ZE {
namespace Dialog {

ParseErrorList::ParseErrorList() : position(kNoError), line(-1) {}

void ParseErrorList::setError(const QString& newText, const QString& newToken, int newPosition,
                              int newLine) {
  text = newText;
  token = newToken;
  position = newPosition;
  line = newLine;
  if (newPosition != -1) lastMessage = newText;
}

void ParseErrorList::clearPending() { position = kNoError; }

void ParseErrorList::clear() {
  position = kNoError;
  lastMessage.clear();
}

int ParseErrorList::commitError() {
  if (position == kNoError) return kNoError;
  errors.append(Error(text, token, position, line));
  token.clear();
  return position;
}

int ParseErrorList::column(const QByteArray& source, int position, int line) {
  if (line < 1) return position;
  // Start of the line: one past the newline that ends line - 1.
  int lineStart = 0;
  for (int i = 1; i < line; ++i) {
    const int newline = source.indexOf('\n', lineStart);
    if (newline < 0) break;
    lineStart = newline + 1;
  }
  const int prefixBytes = position - 1 - lineStart;
  // The token of an error at the end of input is the newline that ended the
  // previous line, so the prefix can be negative; keep the byte arithmetic then.
  if (prefixBytes <= 0 || lineStart + prefixBytes > source.size()) return prefixBytes + 1;
  const QString prefix = QString::fromUtf8(source.constData() + lineStart, prefixBytes);
  return prefix.toUcs4().size() + 1;
}

void ParseErrorList::formatErrors(const QString& source) {
  const QByteArray bytes = source.toUtf8();
  QList<Error> formatted;
  for (const Error& error : errors) {
    int line = error.getLine();
    int col = column(bytes, error.getPosition(), line);
    // A token spanning lines (a block) is counted on the line where it ends,
    // which puts its start before that line; name the line it starts on.
    if (col < 1 && error.getText().contains(QLatin1Char('\n')))
      startOfToken(bytes, error.getPosition(), line, col);
    // The generated parser's own words when its stack is full.
    const bool tooDeep = error.getMessage().endsWith(QLatin1String(" memory exhausted"));
    const QString message = (tooDeep ? QStringLiteral(" nesting too deep: \"") : QStringLiteral(" unexpected \"")) +
                            printable(error.getText()) + QStringLiteral("\" at line ") + QString::number(line) +
                            QStringLiteral(" (character ") + QString::number(col) +
                            QStringLiteral(") ");
    formatted.append(Error(message, error.getText(), col, line));
  }
  errors = formatted;
}

void ParseErrorList::startOfToken(const QByteArray& source, int position, int& line, int& col) {
  const int offset = qBound(0, position - 1, int(source.size()));
  line = source.left(offset).count('\n') + 1;
  // lastIndexOf from -1 would search from the end, so the first line is
  // handled apart.
  const int lineStart = offset > 0 ? source.lastIndexOf('\n', offset - 1) + 1 : 0;
  col = QString::fromUtf8(source.constData() + lineStart, offset - lineStart).toUcs4().size() + 1;
}

QString ParseErrorList::printable(const QString& token) {
  // The message ends up on a terminal: control characters from the file are
  // shown as escapes, never sent as they are.
  QString shown;
  shown.reserve(token.size());
  for (const QChar c : token) {
    if (c == QLatin1Char('\n')) shown += QStringLiteral("\\n");
    else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
      shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    else shown += c;
  }
  return shown;
}

void ParseErrorList::addError(const Error& error) { errors.append(error); }

QString ParseErrorList::errorsText() const {
  QString all;
  for (const Error& error : errors) all += error.getMessage() + QLatin1Char('\n');
  return all.isEmpty() ? lastMessage : all;
}

}  // namespace Dialog
}  // namespace ZE
