#include "xu/logstream.h"

#include <cctype>
#include <cstring>

namespace xu {
namespace log {
namespace {

bool isIdentifierChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// True when the keyword "operator" starts at `at` as a whole word.
bool isOperatorKeyword(const std::string& text, std::string::size_type at) {
  static const char kKeyword[] = "operator";
  const std::string::size_type length = sizeof(kKeyword) - 1;
  if (text.compare(at, length, kKeyword) != 0) return false;
  if (at > 0 && isIdentifierChar(text[at - 1])) return false;
  return at + length >= text.size() || !isIdentifierChar(text[at + length]);
}

// The end of an operator's name whose keyword starts at `at`: the parameter
// list follows it. Symbol operators ("<<", "<", "->", "()") must not be read
// as template brackets or as the parameter list; a conversion operator's
// type may hold template arguments ("operator std::vector<char>&").
std::string::size_type operatorNameEnd(const std::string& text, std::string::size_type at) {
  std::string::size_type i = at + std::strlen("operator");
  while (i < text.size() && text[i] == ' ') ++i;
  if (text.compare(i, 2, "()") == 0) return i + 2;
  if (i < text.size() && !isIdentifierChar(text[i]) && text[i] != ':') {
    while (i < text.size() && text[i] != '(') ++i;
    return i;
  }
  int angle = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<') ++angle;
    else if (c == '>' && angle > 0) --angle;
    else if (c == '(' && angle == 0) break;
  }
  return i;
}

// The start of the qualified name ending before `end`: just after the last
// blank, '*' or '&' outside template brackets (the return type's end).
std::string::size_type nameStart(const std::string& text, std::string::size_type end) {
  int angle = 0;
  for (std::string::size_type i = end; i-- > 0;) {
    const char c = text[i];
    if (c == '>') ++angle;
    else if (c == '<' && angle > 0) --angle;
    else if ((c == ' ' || c == '*' || c == '&') && angle == 0) return i + 1;
  }
  return 0;
}

}  // namespace

std::string qualifiedFunction(const char* prettyFunction) {
  if (!prettyFunction) return std::string();
  const std::string text(prettyFunction);
  // The name ends at the parameter list: the first '(' outside template
  // brackets, unless an operator's name comes first.
  int angle = 0;
  for (std::string::size_type i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (angle == 0 && isOperatorKeyword(text, i)) {
      const std::string::size_type begin = nameStart(text, i);
      return text.substr(begin, operatorNameEnd(text, i) - begin);
    }
    if (c == '<') ++angle;
    else if (c == '>' && angle > 0) --angle;
    else if (c == '(' && angle == 0) {
      const std::string::size_type begin = nameStart(text, i);
      return text.substr(begin, i - begin);
    }
  }
  return text.substr(nameStart(text, text.size()));
}

LogStream::~LogStream() {
  try {
    const std::string function = qualifiedFunction(prettyFunction_);
    log(level_, category_, stream_.str(), file_, function.c_str(), line_);
  } catch (...) {
    // Nothing to compose the message with: it is dropped.
  }
}

LogStream& LogStream::operator<<(const QString& text) noexcept {
  if (cut_) return *this;
  try {
    return *this << text.toUtf8();
  } catch (...) {
    cut_ = true;
    return *this;
  }
}

LogStream& LogStream::operator<<(const QStringList& list) noexcept {
  if (cut_) return *this;
  try {
    return *this << list.join(QStringLiteral(", "));
  } catch (...) {
    cut_ = true;
    return *this;
  }
}

}  // namespace log
}  // namespace xu
