#pragma once
// Test doubles of the runtime services: a robot memory that records every
// call, a preference store, a log client that records its uploads, a fixed
// clock, a scratch folder, another program's SQL on a file of the store and a
// look into captured log records.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDateTime>
#include <QTemporaryDir>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/localmemory.h"
#include "runtime/preferenceprovider.h"
#include "runtime/trekmoraclient.h"
#include "xu/log.h"

namespace vxtest {

// A LocalMemory whose calls are logged as "op key[ value]" lines.
class RecordingMemory : public ZE::Dialog::LocalMemory {
public:
  void raise(const std::string& key, const ZE::ZEValue& value) override {
    record("raise " + key + " " + value.toString(1));
    LocalMemory::raise(key, value);
  }
  void write(const std::string& key, const ZE::ZEValue& value) override {
    record("write " + key + " " + value.toString(1));
    LocalMemory::write(key, value);
  }
  void subscribe(const std::string& key, const std::string& module, const std::string& message,
                 const std::string& callback) override {
    record("subscribe " + key + " " + module + " " + message + " " + callback);
    LocalMemory::subscribe(key, module, message, callback);
  }
  void unsubscribe(const std::string& key, const std::string& module) override {
    record("unsubscribe " + key + " " + module);
    LocalMemory::unsubscribe(key, module);
  }
  void remove(const std::string& key) override {
    record("remove " + key);
    LocalMemory::remove(key);
  }
  std::vector<std::string> calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  // The recorded calls that start with the prefix.
  std::vector<std::string> calls(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& call : calls())
      if (call.compare(0, prefix.size(), prefix) == 0) out.push_back(call);
    return out;
  }
  void clearCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
  }
  std::string text(const std::string& key) {
    const ZE::ZEValue value = read(key);
    return value.isString() ? static_cast<const std::string&>(value) : value.toString(1);
  }

private:
  void record(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
  }
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

class FakePreferences : public ZE::Dialog::PreferenceProvider {
public:
  std::string value(const std::string& domain, const std::string& name) override {
    const auto it = values.find(domain + "|" + name);
    return it == values.end() ? std::string() : it->second;
  }
  void setValue(const std::string& domain, const std::string& name, const std::string& value) override {
    values[domain + "|" + name] = value;
  }
  std::map<std::string, std::string> values;
};

// Records every post (path, body); the audio requests fail as the real client's do.
class RecordingClient : public ZE::Dialog::TrekmoraClient {
public:
  bool post(const std::string& servicePath, const std::string& body) override {
    std::lock_guard<std::mutex> lock(mutex_);
    posts_.emplace_back(servicePath, body);
    return true;
  }
  std::vector<std::pair<std::string, std::string>> posts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return posts_;
  }

private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> posts_;
};

inline QDateTime fixedNow() { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89)); }

// A scratch folder for databases, removed with its contents.
struct ScratchFolder {
  QTemporaryDir dir;
  std::string path() const { return dir.path().toStdString(); }
  std::string file(const std::string& name) const { return path() + "/" + name; }
};

// What another program (or process) does to a file of the store: its SQL,
// through SQLite's own interface and with SQLite's defaults.
inline void runSql(const std::string& path, const char* sql) {
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  sqlite3_busy_timeout(other, 10000);
  EXPECT_EQ(sqlite3_exec(other, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
  sqlite3_close(other);
}

// Whether a record of `level` captured by `sink` mentions `text`.
inline bool loggedAt(const xu::log::CapturingSink& sink, xu::log::LogLevel level, const std::string& text) {
  for (const auto& record : sink.records())
    if (record.level == level && record.text.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace vxtest
