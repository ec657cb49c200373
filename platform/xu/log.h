#pragma once
// Logging of the middleware stand-in.
//
// Categories are registered by name (`addCategory`) and answer a handle whose
// level callers read before composing a message; a message is written only
// when the category's level is at least the message's level. Levels: 1 fatal,
// 2 error, 3 warning, 4 info (the default), 5 verbose, 6 debug.
//
// The registry is created on first use and never destroyed, so categories may
// be registered from static initialisers of any unit and threads still running
// after main returns may log. Everything here is thread-safe.
//
// Personal categories (`addPersonalCategory`) carry personal data such as
// heard sentences and matched texts: they start at warnings, and a level given
// for every category raises them to warnings at most, so only an entry that
// names such a category shows its information messages.
//
// Levels can be changed per category or for all, in code (`setLevel`,
// `setAllLevels`) or through the environment variable VANTOREX_LOG_LEVELS, read
// once when the registry is first used: a comma-separated list of `level`
// (every category) and `category=level` entries, e.g. "3,Dialog.Parser=5".
#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace xu {
namespace log {

enum LogLevel {
  LogLevel_Silent = 0,
  LogLevel_Fatal = 1,
  LogLevel_Error = 2,
  LogLevel_Warning = 3,
  LogLevel_Info = 4,
  LogLevel_Verbose = 5,
  LogLevel_Debug = 6
};

// One registered category; lives until the process ends.
struct Category {
  std::string name;
  std::atomic<int> level{LogLevel_Info};
  bool personal = false;
};
using CategoryHandle = Category*;

// Registers `name` (or finds it when already registered) and returns its handle.
CategoryHandle addCategory(const std::string& name);
// The same for a category of personal data (see above); an existing category
// becomes personal.
CategoryHandle addPersonalCategory(const std::string& name);
// Makes a personal category an ordinary one again in this process (its
// level then the one for every category, unless the level list names it):
// for a program whose messages there carry no personal data.
void treatAsOrdinary(const std::string& name);

// True when a message of `level` in `category` would be written.
inline bool isVisible(CategoryHandle category, int level) {
  return category && category->level.load(std::memory_order_relaxed) >= level;
}

// Writes one message to the current sink when the category's level allows it.
void log(int level, CategoryHandle category, const std::string& text,
         const char* file, const char* function, int line);

// Sets the level of one category (registering it when unknown).
void setLevel(const std::string& category, int level);
// Sets the level of every category, present and future.
void setAllLevels(int level);
// Applies a level list in the VANTOREX_LOG_LEVELS form; false when malformed.
bool applyLevelSpec(const std::string& spec);

// One written message, as a sink receives it.
struct Record {
  int level = 0;
  std::string category;
  std::string text;
  std::string file;
  std::string function;
  int line = 0;
};
using Sink = std::function<void(const Record&)>;

// Replaces the sink; an empty function restores the default standard-error sink.
void setSink(Sink sink);

// Formats a record as the default sink prints it, on one line:
// "[W] Dialog.Parser: text (function)", with the control characters of the
// text escaped ("\n", "\r", "\t", "\x1b", "\u0085").
std::string formatRecord(const Record& record);

// Test helper: captures every record written while it lives, then restores
// the default sink.
class CapturingSink {
public:
  CapturingSink();
  ~CapturingSink();
  CapturingSink(const CapturingSink&) = delete;
  CapturingSink& operator=(const CapturingSink&) = delete;
  std::vector<Record> records() const;
  void clear();

private:
  struct Impl;
  Impl* d;
};

}  // namespace log
}  // namespace xu
