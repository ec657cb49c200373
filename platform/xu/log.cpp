/*
 * Keeps one process-wide registry of named log categories and their levels, filters and formats
 * records, and hands them to a single sink. Categories are created on first use and never removed.
 * Their levels come from a default, per-name overrides, the VANTOREX_LOG_LEVELS spec read when the
 * registry is first reached, and later setLevel, setAllLevels or applyLevelSpec calls. log builds
 * a Record only for a visible level and passes it to the installed sink, or with none to stderr as
 * formatted by formatRecord; CapturingSink swaps in a sink that keeps records in memory.
 */
#include "xu/log.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

namespace xu {
namespace log {
namespace {

// Any level outside the named ones is shown as "D".
const char* levelLetter(int level) {
  switch (level) {
    case LogLevel_Fatal: return "F";
    case LogLevel_Error: return "E";
    case LogLevel_Warning: return "W";
    case LogLevel_Info: return "I";
    case LogLevel_Verbose: return "V";
    default: return "D";
  }
}

// Texts carry paths and words from outside (file names, topic texts): a
// line break or a terminal control in them must not start a line that looks
// like another message, so control characters (C0, DEL and, in UTF-8, C1)
// are written as escapes.
void appendEscaped(std::string& line, const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  for (std::string::size_type i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    unsigned int code = c;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0 &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80) {
      code = static_cast<unsigned char>(text[++i]);  // U+0080 to U+009F
    } else if (c >= 0x20 && c != 0x7F) {
      line += static_cast<char>(c);
      continue;
    }
    // Here code is a C0 control, DEL or a C1 code point: 0x1B becomes "\x1b" and 0x7F becomes
    // "\x7f".
    switch (code) {
      case '\n': line += "\\n"; break;
      case '\r': line += "\\r"; break;
      case '\t': line += "\\t"; break;
      default:
        line += code < 0x80 ? "\\x" : "\\u00";
        line += kHex[code >> 4];
        line += kHex[code & 0xF];
    }
  }
}

void defaultSink(const Record& record) {
  std::string line = formatRecord(record);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

class Registry {
public:
  static Registry& instance() {
    // Never destroyed: the event-loop worker and other threads that outlive
    // main may still log while static destructors run.
    static Registry* registry = new Registry();
    return *registry;
  }

  CategoryHandle add(const std::string& name, bool personal) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The override is looked up first so that a category made personal later keeps a level set for
    // it by name rather than the capped default.
    auto override = overrides_.find(name);
    auto it = categories_.find(name);
    if (it != categories_.end()) {
      Category* found = it->second.get();
      // Personal only ever turns on here; makeOrdinary is the only way back.
      if (personal && !found->personal) {
        found->personal = true;
        if (override == overrides_.end()) found->level = xLevelFor(*found, defaultLevel_);
      }
      return found;
    }
    auto category = std::make_unique<Category>();
    category->name = name;
    category->personal = personal;
    // A spec entry may name a category before it exists; the new category then takes that level
    // uncapped.
    category->level = override != overrides_.end() ? override->second : xLevelFor(*category, defaultLevel_);
    CategoryHandle handle = category.get();
    categories_.emplace(name, std::move(category));
    return handle;
  }

  void makeOrdinary(const std::string& name) {
    // add creates the category if needed and takes the lock itself, so the lock is taken again
    // only afterwards.
    CategoryHandle handle = add(name, false);
    std::lock_guard<std::mutex> lock(mutex_);
    handle->personal = false;
    if (overrides_.find(name) == overrides_.end()) handle->level = defaultLevel_;
  }

  void setLevel(const std::string& name, int level) {
    CategoryHandle handle = add(name, false);
    std::lock_guard<std::mutex> lock(mutex_);
    // The override is kept so a later makeOrdinary or add does not reset this level.
    overrides_[name] = level;
    handle->level = level;
  }

  void setAll(int level) {
    std::lock_guard<std::mutex> lock(mutex_);
    defaultLevel_ = level;
    overrides_.clear();
    for (auto& entry : categories_) entry.second->level = xLevelFor(*entry.second, level);
  }

  void write(const Record& record) {
    // The sink is copied under the lock and called outside it, so a slow sink does not hold the
    // registry, and one installed meanwhile affects only later records.
    Sink sink;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      sink = sink_;
    }
    if (sink) {
      sink(record);
    } else {
      // Only the stderr writer is serialised here; an installed sink must guard itself, as
      // CapturingSink does.
      std::lock_guard<std::mutex> lock(writeMutex_);
      defaultSink(record);
    }
  }

  void setSink(Sink sink) {
    std::lock_guard<std::mutex> lock(mutex_);
    sink_ = std::move(sink);
  }

private:
  Registry() {
    // Read once, on the first use of any log function.
    if (const char* spec = std::getenv("VANTOREX_LOG_LEVELS")) {
      if (!applySpecLocked(spec))
        std::fprintf(stderr, "[W] xu.log: ignoring malformed VANTOREX_LOG_LEVELS '%s'\n", spec);
    }
  }

public:
  bool applySpec(const std::string& spec) {
    std::lock_guard<std::mutex> lock(mutex_);
    return applySpecLocked(spec);
  }

private:
  bool applySpecLocked(const std::string& spec);

  // Personal categories follow a level for every category only up to
  // warnings; only an entry naming the category raises them further.
  static int xLevelFor(const Category& category, int level) {
    return category.personal && level > LogLevel_Warning ? LogLevel_Warning : level;
  }

  std::mutex mutex_;
  std::mutex writeMutex_;
  std::map<std::string, std::unique_ptr<Category>> categories_;
  std::map<std::string, int> overrides_;
  int defaultLevel_ = LogLevel_Info;
  Sink sink_;
};

bool parseLevel(const std::string& text, int& level) {
  if (text.empty()) return false;
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  // Rejects trailing characters ("3x") and values past LogLevel_Debug; level is left untouched on
  // failure.
  if (*end != '\0' || value < 0 || value > LogLevel_Debug) return false;
  level = static_cast<int>(value);
  return true;
}

// Called from the constructor (no lock needed yet) and from applyLevelSpec.
bool Registry::applySpecLocked(const std::string& spec) {
  // All entries are parsed before any is applied, so a malformed entry anywhere leaves every level
  // unchanged.
  std::vector<std::pair<std::string, int>> entries;
  std::stringstream stream(spec);
  std::string item;
  while (std::getline(stream, item, ',')) {
    if (item.empty()) continue;
    // The last '=' splits, so "a=b=3" names category "a=b"; "=3" is refused by the eq == 0 check.
    std::string::size_type eq = item.rfind('=');
    int level = 0;
    if (eq == std::string::npos) {
      if (!parseLevel(item, level)) return false;
      entries.emplace_back(std::string(), level);
    } else {
      if (eq == 0 || !parseLevel(item.substr(eq + 1), level)) return false;
      entries.emplace_back(item.substr(0, eq), level);
    }
  }
  for (const auto& entry : entries) {
    // Entries apply in order: a bare level clears all overrides, so in "net=5,3" net falls back to
    // 3, while "3,net=5" keeps net at 5.
    if (entry.first.empty()) {
      defaultLevel_ = entry.second;
      overrides_.clear();
      for (auto& category : categories_) category.second->level = xLevelFor(*category.second, entry.second);
    } else {
      overrides_[entry.first] = entry.second;
      auto it = categories_.find(entry.first);
      if (it != categories_.end()) it->second->level = entry.second;
    }
  }
  return true;
}

}  // namespace

CategoryHandle addCategory(const std::string& name) { return Registry::instance().add(name, false); }

CategoryHandle addPersonalCategory(const std::string& name) { return Registry::instance().add(name, true); }

void log(int level, CategoryHandle category, const std::string& text,
         const char* file, const char* function, int line) {
  // The level check comes first so a hidden message costs no Record or copies.
  if (!isVisible(category, level)) return;
  Record record;
  record.level = level;
  record.category = category->name;
  record.text = text;
  record.file = file ? file : "";
  record.function = function ? function : "";
  record.line = line;
  Registry::instance().write(record);
}

void treatAsOrdinary(const std::string& name) { Registry::instance().makeOrdinary(name); }

void setLevel(const std::string& category, int level) { Registry::instance().setLevel(category, level); }

void setAllLevels(int level) { Registry::instance().setAll(level); }

bool applyLevelSpec(const std::string& spec) {
  return Registry::instance().applySpec(spec);
}

void setSink(Sink sink) { Registry::instance().setSink(std::move(sink)); }

// Gives a line such as "[W] net: disk full (save)"; file and line are not written.
std::string formatRecord(const Record& record) {
  std::string line = "[";
  line += levelLetter(record.level);
  line += "] ";
  line += record.category;
  line += ": ";
  appendEscaped(line, record.text);
  if (!record.function.empty()) {
    line += " (";
    line += record.function;
    line += ")";
  }
  return line;
}

struct CapturingSink::Impl {
  mutable std::mutex mutex;
  std::vector<Record> records;
};

CapturingSink::CapturingSink() : d(new Impl) {
  Impl* impl = d;
  // The sink holds the raw Impl pointer, which stays valid until the destructor has replaced the
  // sink.
  setSink([impl](const Record& record) {
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->records.push_back(record);
  });
}

CapturingSink::~CapturingSink() {
  // With the sink emptied, later records go to stderr again before the storage is freed.
  setSink(Sink());
  delete d;
}

std::vector<Record> CapturingSink::records() const {
  std::lock_guard<std::mutex> lock(d->mutex);
  return d->records;
}

void CapturingSink::clear() {
  std::lock_guard<std::mutex> lock(d->mutex);
  d->records.clear();
}

}  // namespace log
}  // namespace xu
