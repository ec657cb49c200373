#pragma once
// The log stream: a string stream built with a level, a category and the
// qualified function name; its destructor hands the text to `xu::log::log`.
//
// Use it through XU_LOG (or the level shortcuts), which tests the category's
// level first, so the operands of `<<` are not even evaluated when the message
// would not be written:
//
//   static xu::log::CategoryHandle kLog = xu::log::addCategory("Dialog.Parser");
//   XU_LOG_INFO(kLog) << "Parsed " << path << " in " << ms << " ms";
//
// Logging never throws: errors are logged in catch blocks and on threads,
// often because memory ran out, and the destructor is noexcept. A part that
// cannot be composed cuts the message there; a message that cannot be
// handed over at all is dropped.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <sstream>
#include <string>

#include "xu/log.h"

namespace xu {
namespace log {

// "ZE::Dialog::ContentTester::generateSentences" from a compiler's pretty
// function text such as "void ZE::Dialog::ContentTester::generateSentences(int)".
std::string qualifiedFunction(const char* prettyFunction);

class LogStream {
public:
  LogStream(int level, CategoryHandle category, const char* file, const char* prettyFunction, int line) noexcept
      : level_(level), category_(category), file_(file), prettyFunction_(prettyFunction), line_(line) {}
  ~LogStream();
  LogStream(const LogStream&) = delete;
  LogStream& operator=(const LogStream&) = delete;

  template <typename T>
  LogStream& operator<<(const T& value) noexcept {
    if (!cut_) {
      try {
        stream_ << value;
      } catch (...) {
        cut_ = true;
      }
    }
    return *this;
  }
  LogStream& operator<<(const QString& text) noexcept;
  LogStream& operator<<(const QByteArray& bytes) noexcept { return *this << bytes.constData(); }
  LogStream& operator<<(const QStringList& list) noexcept;

private:
  int level_;
  CategoryHandle category_;
  const char* file_;
  const char* prettyFunction_;
  int line_;
  bool cut_ = false;  // a part could not be composed: nothing more is added
  std::ostringstream stream_;
};

// Makes XU_LOG one expression of type void: with no `if` of its own it
// cannot take a caller's `else`. `&` binds after the `<<` of the message.
struct LogVoidify {
  void operator&(const LogStream&) const {}
};

}  // namespace log
}  // namespace xu

#define XU_LOG(level, category)                                   \
  !::xu::log::isVisible((category), (level))                      \
      ? (void)0                                                   \
      : ::xu::log::LogVoidify() &                                 \
            ::xu::log::LogStream((level), (category), __FILE__, __PRETTY_FUNCTION__, __LINE__)

#define XU_LOG_ERROR(category) XU_LOG(::xu::log::LogLevel_Error, category)
#define XU_LOG_WARNING(category) XU_LOG(::xu::log::LogLevel_Warning, category)
#define XU_LOG_INFO(category) XU_LOG(::xu::log::LogLevel_Info, category)
#define XU_LOG_VERBOSE(category) XU_LOG(::xu::log::LogLevel_Verbose, category)
