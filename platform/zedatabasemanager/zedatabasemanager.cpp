/*
 * Wraps one SQLite connection behind a recursive mutex and offers table, index and row operations
 * on it. Each operation checks its table and column names, builds a single statement with those
 * names in backticks, and hands that statement and its values, an Array of parameters, to
 * xExecute. xExecute prepares, binds and steps the statement and collects the result rows as an
 * Array of Arrays. Every failure passes through xFail, which logs it and stores the message and
 * code that lastError and lastErrorCode return. A transaction holds the mutex from
 * beginTransaction until commitTransaction or rollbackTransaction, so calls from other threads
 * wait for it.
 */
#include "zedatabasemanager.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <limits>
#include <system_error>
#include <thread>

#include "xu/logstream.h"

namespace ZE {

namespace {

xu::log::CategoryHandle kLog = xu::log::addCategory("ZEDbManager");

// A name in backticks: SQLite reads a double-quoted name it cannot resolve
// as a text (the default that SQL another program wrote, a view's or a
// trigger's, and a caller's condition rely on), never one in backticks. A
// backtick inside the name is doubled, so the name stays exact (the tables a
// reset drops are named by the file).
std::string quoted(const std::string& identifier) {
  // Example: a`b becomes `a``b`.
  std::string out = "`";
  for (const char c : identifier) {
    if (c == '`') out += '`';
    out += c;
  }
  return out + '`';
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string trimmed(const std::string& text) {
  // Example: "  x \n" gives "x"; a text of blanks only gives "".
  const auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return std::string();
  const auto end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

bool isAllowedType(const std::string& type) {
  // Matching ignores case and takes one bare word, so "INTEGER" passes while "varchar(10)" or "int
  // not null" does not.
  static const char* const kTypes[] = {"int", "integer", "text", "real", "float", "double", "numeric", "blob"};
  const std::string wanted = lower(type);
  return std::any_of(std::begin(kTypes), std::end(kTypes), [&](const char* t) { return wanted == t; });
}

// "(a int, b text)" -> "(`a` int, `b` text)"; empty when malformed.
std::string columnDefinitions(const std::string& spec) {
  std::string body = trimmed(spec);
  // The outer parentheses are required; "a int" alone is malformed.
  if (body.size() < 2 || body.front() != '(' || body.back() != ')') return std::string();
  body = body.substr(1, body.size() - 2);
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = body.find(',', start);
    // Each comma-separated piece must be a name, a blank and a type. "(a)" has no blank, and "(a
    // int,)" ends on an empty piece; both give "".
    const std::string column = trimmed(body.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    const std::size_t blank = column.find_first_of(" \t");
    if (blank == std::string::npos) return std::string();
    const std::string name = column.substr(0, blank);
    const std::string type = trimmed(column.substr(blank));
    if (!ZEDatabaseManager::isIdentifier(name) || !isAllowedType(type)) return std::string();
    if (!out.empty()) out += ", ";
    // Types are written lower case, so "( id INTEGER )" becomes "(`id` integer)".
    out += quoted(name) + ' ' + lower(type);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return '(' + out + ')';
}

std::string whereClause(const std::string& condition) {
  // A blank condition means no WHERE at all, so the statement covers every row. Any other
  // condition is appended as it was given, as raw SQL.
  return trimmed(condition).empty() ? std::string() : " WHERE " + condition;
}

int bindValue(sqlite3_stmt* statement, int index, const ZEValue& value) {
  switch (value.getType()) {
    case ZEValue::TypeInvalid:
      // An invalid value binds SQL NULL, and a bool binds 0 or 1.
      return sqlite3_bind_null(statement, index);
    case ZEValue::TypeInt:
      return sqlite3_bind_int(statement, index, static_cast<int>(value));
    case ZEValue::TypeBool:
      return sqlite3_bind_int(statement, index, static_cast<bool>(value) ? 1 : 0);
    case ZEValue::TypeFloat:
      return sqlite3_bind_double(statement, index, static_cast<float>(value));
    case ZEValue::TypeString: {
      const std::string& text = value;
      // SQLITE_TRANSIENT makes SQLite copy the bytes, so the statement does not depend on the
      // ZEValue outliving the bind.
      return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    case ZEValue::TypeBinary:
    case ZEValue::TypeObject: {
      const std::vector<char>& bytes = value;
      return sqlite3_bind_blob64(statement, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    }
    default:
      // Any other type fails the bind, and xExecute then reports "Cannot bind parameter n".
      return SQLITE_MISMATCH;
  }
}

ZEValue columnValue(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER: {
      const sqlite3_int64 number = sqlite3_column_int64(statement, column);
      // An integer outside the range of int is returned as its decimal text instead, so 3000000000
      // comes back as "3000000000".
      if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        return ZEValue(std::to_string(number));
      return ZEValue(static_cast<int>(number));
    }
    case SQLITE_FLOAT:
      return ZEValue(sqlite3_column_double(statement, column));
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      // The length comes from sqlite3_column_bytes, so a text with an embedded zero byte keeps its
      // full length.
      return ZEValue(std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
    }
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
      // A zero-length blob gives an empty vector.
      return ZEValue(std::vector<char>(bytes, bytes + sqlite3_column_bytes(statement, column)));
    }
    default:
      return ZEValue();
  }
}

ZEValue emptyArray() {
  ZEValue rows;
  // Sizing to zero turns the value into an Array with no elements, so a query without rows answers
  // an empty Array rather than a value that is not an Array.
  rows.arraySetSize(0);
  return rows;
}

}  // namespace

ZEDatabaseManager::ZEDatabaseManager(const std::string& path, bool readOnly, int busyTimeoutMs) : path_(path) {
  if (!readOnly) {
    // Missing parent folders are created only for a writable open. A failure is ignored here
    // because sqlite3_open_v2 reports it next.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    if (!folder.empty()) std::filesystem::create_directories(folder, error);
  }
  const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                    SQLITE_OPEN_FULLMUTEX;
  sqlite3* db = nullptr;
  // SQLITE_OPEN_FULLMUTEX also serializes the connection inside SQLite, on top of mutex_.
  const int code = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (code != SQLITE_OK) {
    // A failed open may still allocate a handle that carries the message. The handle is closed,
    // and db_ stays null, so every later xExecute fails with "is not open".
    xFail(code, "Cannot open database " + path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(code)));
    sqlite3_close(db);
    return;
  }
  db_ = db;
  // With extended codes off, results stay primary codes, which is what isBusy and isDamage compare
  // against.
  sqlite3_extended_result_codes(db_, 0);
  sqlite3_busy_timeout(db_, busyTimeoutMs);
  if (!readOnly) xEnterWal(busyTimeoutMs);
}

void ZEDatabaseManager::xEnterWal(int busyTimeoutMs) {
  // Changing the journal mode answers "database is locked" at once, without
  // the busy handler, while another connection writes (another process
  // creating the file, say): it is tried again until the busy timeout has
  // passed, as any other statement would wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(busyTimeoutMs);
  int code;
  while (isBusy(code = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr)) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // A damaged file fails here already; the calls that follow report it too.
  if (code != SQLITE_OK) xFail(code, std::string(sqlite3_errmsg(db_)) + " in " + path_);
}

ZEDatabaseManager::~ZEDatabaseManager() {
  // The _v2 close defers freeing the connection until any statement still unfinalized is
  // finalized.
  if (db_) sqlite3_close_v2(db_);
}

std::string ZEDatabaseManager::lastError() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return lastError_;
}

int ZEDatabaseManager::lastErrorCode() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return lastErrorCode_;
}

bool ZEDatabaseManager::isDamage(int code) {
  // These codes mean the file itself is bad, not merely busy or misused.
  return code == SQLITE_CORRUPT || code == SQLITE_NOTADB || code == SQLITE_FORMAT;
}

bool ZEDatabaseManager::isBusy(int code) { return code == SQLITE_BUSY || code == SQLITE_LOCKED; }

bool ZEDatabaseManager::isIdentifier(const std::string& name) {
  // A name is a letter or underscore followed by letters, digits or underscores. "_x1" passes;
  // "1a", "a-b" and "" do not.
  if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

int ZEDatabaseManager::xFail(int code, const std::string& message) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  lastError_ = message;
  // SQLITE_OK is stored as SQLITE_ERROR, so a recorded failure never reads as success to callers
  // that test the returned code.
  lastErrorCode_ = code == SQLITE_OK ? SQLITE_ERROR : code;
  XU_LOG_ERROR(kLog) << message;
  return lastErrorCode_;
}

int ZEDatabaseManager::xExecute(const std::string& sql, const ZEValue* parameters, ZEValue* rows) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!db_) return xFail(SQLITE_CANTOPEN, "Database " + path_ + " is not open");
  sqlite3_stmt* statement = nullptr;
  const char* tail = nullptr;
  int code = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &statement, &tail);
  if (code != SQLITE_OK) return xFail(code, std::string(sqlite3_errmsg(db_)) + " in " + path_);
  // The finalizer runs on every return below, including the early failures.
  struct Finalizer {
    sqlite3_stmt* statement;
    ~Finalizer() { sqlite3_finalize(statement); }
  } finalizer{statement};
  // A text of only blanks or comments prepares without error but gives no statement.
  if (!statement) return xFail(SQLITE_MISUSE, "Empty statement for " + path_);
  // Anything other than blanks after the first statement is refused, so "SELECT 1; SELECT 2" fails
  // with SQLITE_MISUSE instead of silently dropping the second statement.
  if (tail && !trimmed(std::string(tail, sql.c_str() + sql.size())).empty())
    return xFail(SQLITE_MISUSE, "Only one statement per call is allowed (" + path_ + ")");

  const int expected = sqlite3_bind_parameter_count(statement);
  // A null or invalid parameters value counts as zero parameters. A valid value that is not an
  // Array is refused.
  const int given = parameters && parameters->isArray() ? parameters->getSize() : 0;
  if (parameters && parameters->isValid() && !parameters->isArray())
    return xFail(SQLITE_MISUSE, "Parameters must be an Array");
  // Example: "DELETE FROM `t` WHERE id = ?" with an empty Array expects 1 and gets 0, so it fails
  // with SQLITE_RANGE before anything runs.
  if (given != expected)
    return xFail(SQLITE_RANGE, "Statement expects " + std::to_string(expected) + " parameters, got " +
                                   std::to_string(given));
  for (int i = 0; i < given; ++i) {
    // SQLite numbers parameters from 1, while the Array is numbered from 0.
    code = bindValue(statement, i + 1, (*parameters)[static_cast<unsigned>(i)]);
    if (code != SQLITE_OK) return xFail(code, "Cannot bind parameter " + std::to_string(i + 1));
  }
  // rows is reset before stepping, so it holds only this statement's results. Each row is an Array
  // of column values in select order.
  if (rows) *rows = emptyArray();
  while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
    if (!rows) continue;
    ZEValue row = emptyArray();
    for (int c = 0; c < sqlite3_column_count(statement); ++c) row.appendElement(columnValue(statement, c));
    rows->appendElement(row);
  }
  if (code != SQLITE_DONE) {
    // A step that fails part way discards the rows already collected, so a caller never sees a
    // partial result that looks complete.
    if (rows) rows->clear();
    return xFail(code, std::string(sqlite3_errmsg(db_)) + " in " + path_);
  }
  return SQLITE_OK;
}

int ZEDatabaseManager::resetDatabase() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Dropping happens inside one transaction, so a failed drop is rolled back and leaves every
  // table in place.
  int code = beginTransaction();
  if (code != SQLITE_OK) return code;
  code = dropTablesBut({});
  if (code != SQLITE_OK) {
    rollbackTransaction();
    return code;
  }
  return commitTransaction();
}

int ZEDatabaseManager::dropTablesBut(const std::vector<std::string>& kept) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // A listing that failed is no empty file: nothing is dropped then.
  std::vector<std::string> tables;
  // The kept names must match the listed names exactly, since std::find compares the strings as
  // they are.
  int code = getTableNames(tables);
  if (code != SQLITE_OK) return code;
  for (const std::string& table : tables) {
    if (std::find(kept.begin(), kept.end(), table) != kept.end()) continue;
    code = xExecute("DROP TABLE IF EXISTS " + quoted(table), nullptr, nullptr);
    if (code != SQLITE_OK) return code;
  }
  return SQLITE_OK;
}

int ZEDatabaseManager::createTable(const std::string& table, const std::string& columns) {
  const std::string definitions = columnDefinitions(columns);
  if (!isIdentifier(table) || definitions.empty())
    return xFail(SQLITE_MISUSE, "Invalid table definition: " + table + " " + columns);
  // The table name is checked and quoted, and the column list is rebuilt by columnDefinitions, so
  // no text from the caller reaches the SQL unchecked.
  return xExecute("CREATE TABLE " + quoted(table) + ' ' + definitions, nullptr, nullptr);
}

int ZEDatabaseManager::dropTable(const std::string& table) {
  if (!isIdentifier(table)) return xFail(SQLITE_MISUSE, "Invalid table name: " + table);
  return xExecute("DROP TABLE " + quoted(table), nullptr, nullptr);
}

int ZEDatabaseManager::addColumn(const std::string& table, const std::string& column, const std::string& type) {
  if (!isIdentifier(table) || !isIdentifier(column) || !isAllowedType(trimmed(type)))
    return xFail(SQLITE_MISUSE, "Invalid column: " + table + " " + column + " " + type);
  // The type is trimmed before both the check and the statement, so " Text " is written as "text".
  return xExecute("ALTER TABLE " + quoted(table) + " ADD COLUMN " + quoted(column) + ' ' + lower(trimmed(type)),
                  nullptr, nullptr);
}

int ZEDatabaseManager::createIndex(const std::string& index, const std::string& table,
                                   const std::vector<std::string>& columns) {
  bool valid = isIdentifier(index) && isIdentifier(table) && !columns.empty();
  std::string list;
  for (const std::string& column : columns) {
    valid = valid && isIdentifier(column);
    list += (list.empty() ? "" : ", ") + quoted(column);
  }
  // One invalid column makes the whole index invalid. An index of that name that already exists is
  // left as it is, without error.
  if (!valid) return xFail(SQLITE_MISUSE, "Invalid index: " + index + " on " + table);
  return xExecute("CREATE INDEX IF NOT EXISTS " + quoted(index) + " ON " + quoted(table) + " (" + list + ')',
                  nullptr, nullptr);
}

namespace {
// Splits [[column, value], ...] into quoted names and a parameter Array; false when malformed.
bool splitRowValues(const ZEValue& values, std::vector<std::string>& names, ZEValue& parameters) {
  // An empty list is refused. Names are appended to the vector passed in, not replacing what it
  // holds.
  if (!values.isArray() || values.getSize() == 0) return false;
  parameters = emptyArray();
  for (int i = 0; i < values.getSize(); ++i) {
    const ZEValue& pair = values[static_cast<unsigned>(i)];
    if (!pair.isArray() || pair.getSize() != 2 || !pair[0u].isString()) return false;
    const std::string& name = pair[0u];
    // A value may not itself be an Array. Example: [["a",1],["b","x"]] gives `a`, `b` and the
    // parameters [1,"x"].
    if (!ZEDatabaseManager::isIdentifier(name) || pair[1u].isArray()) return false;
    names.push_back(quoted(name));
    parameters.appendElement(pair[1u]);
  }
  return true;
}
}  // namespace

int ZEDatabaseManager::insertRow(const std::string& table, const ZEValue& values) {
  std::vector<std::string> names;
  ZEValue parameters;
  if (!isIdentifier(table) || !splitRowValues(values, names, parameters))
    return xFail(SQLITE_MISUSE, "Invalid row for table " + table);
  std::string columns, marks;
  for (const std::string& name : names) {
    columns += (columns.empty() ? "" : ", ") + name;
    marks += marks.empty() ? "?" : ", ?";
  }
  // Example: the two pairs above give "INSERT INTO `t` (`a`, `b`) VALUES (?, ?)" bound to [1,"x"].
  return xExecute("INSERT INTO " + quoted(table) + " (" + columns + ") VALUES (" + marks + ')', &parameters, nullptr);
}

int ZEDatabaseManager::updateRow(const std::string& table, const ZEValue& values, const std::string& condition,
                                 const ZEValue& parameters) {
  std::vector<std::string> names;
  ZEValue all;
  if (!isIdentifier(table) || !splitRowValues(values, names, all) ||
      (parameters.isValid() && !parameters.isArray()))
    return xFail(SQLITE_MISUSE, "Invalid update of table " + table);
  std::string assignments;
  for (const std::string& name : names) assignments += (assignments.empty() ? "" : ", ") + name + " = ?";
  // The condition's values follow the assigned values, matching the order of the ? marks: SET
  // first, then WHERE. Example: [["a",1]] with "id = ?" and [7] binds [1,7].
  for (int i = 0; i < parameters.getSize() && parameters.isArray(); ++i)
    all.appendElement(parameters[static_cast<unsigned>(i)]);
  return xExecute("UPDATE " + quoted(table) + " SET " + assignments + whereClause(condition), &all, nullptr);
}

int ZEDatabaseManager::deleteRow(const std::string& table, const std::string& condition, const ZEValue& parameters) {
  if (!isIdentifier(table)) return xFail(SQLITE_MISUSE, "Invalid table name: " + table);
  // An empty condition deletes every row of the table.
  return xExecute("DELETE FROM " + quoted(table) + whereClause(condition), &parameters, nullptr);
}

ZEValue ZEDatabaseManager::select(const std::string& table, const std::string& condition, const std::string& column,
                                  const ZEValue& parameters) {
  ZEValue rows;
  if (!isIdentifier(table) || !isIdentifier(column)) {
    xFail(SQLITE_MISUSE, "Invalid selection: " + column + " of " + table);
    // An invalid ZEValue signals failure. A query that matches nothing still returns an empty
    // Array.
    return ZEValue();
  }
  // Each row comes back as a one-element Array.
  if (xExecute("SELECT " + quoted(column) + " FROM " + quoted(table) + whereClause(condition), &parameters, &rows) !=
      SQLITE_OK)
    return ZEValue();
  return rows;
}

ZEValue ZEDatabaseManager::selectColumns(const std::string& table, const std::string& condition,
                                         const std::vector<std::string>& columns, const ZEValue& parameters) {
  ZEValue rows;
  bool valid = isIdentifier(table) && !columns.empty();
  std::string list;
  for (const std::string& column : columns) {
    valid = valid && isIdentifier(column);
    list += (list.empty() ? "" : ", ") + quoted(column);
  }
  if (!valid) {
    xFail(SQLITE_MISUSE, "Invalid selection: " + list + " of " + table);
    return ZEValue();
  }
  if (xExecute("SELECT " + list + " FROM " + quoted(table) + whereClause(condition), &parameters, &rows) != SQLITE_OK)
    return ZEValue();
  return rows;
}

ZEValue ZEDatabaseManager::intersect(const std::string& table1, const std::string& column1,
                                     const std::string& condition1, const std::string& table2,
                                     const std::string& column2, const std::string& condition2,
                                     const ZEValue& parameters) {
  ZEValue rows;
  if (!isIdentifier(table1) || !isIdentifier(column1) || !isIdentifier(table2) || !isIdentifier(column2)) {
    xFail(SQLITE_MISUSE, "Invalid intersection of " + table1 + " and " + table2);
    return ZEValue();
  }
  // One parameters Array serves both conditions, with the ? marks of condition1 bound before those
  // of condition2.
  const std::string sql = "SELECT " + quoted(column1) + " FROM " + quoted(table1) + whereClause(condition1) +
                          " INTERSECT SELECT " + quoted(column2) + " FROM " + quoted(table2) + whereClause(condition2);
  if (xExecute(sql, &parameters, &rows) != SQLITE_OK) return ZEValue();
  return rows;
}

std::vector<std::string> ZEDatabaseManager::getTableNames() {
  std::vector<std::string> names;
  // The returned code is ignored here, so a failed listing reads as an empty list; the int
  // overload tells the two apart.
  getTableNames(names);
  return names;
}

int ZEDatabaseManager::getTableNames(std::vector<std::string>& names) {
  ZEValue rows;
  const int code = xExecute(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
      "ORDER BY name",
      nullptr, &rows);
  if (code != SQLITE_OK) return code;
  std::vector<std::string> listed;
  for (int i = 0; i < rows.getSize(); ++i) {
    const ZEValue& name = rows[static_cast<unsigned>(i)][0u];
    if (name.isString()) listed.push_back(static_cast<const std::string&>(name));
  }
  // The caller's vector is replaced only on success; on failure it keeps its contents.
  names.swap(listed);
  return SQLITE_OK;
}

int ZEDatabaseManager::beginTransaction() {
  mutex_.lock();  // held until commit or rollback, so other threads wait for the transaction
  // IMMEDIATE takes the write lock at BEGIN, so contention surfaces here, after the busy timeout,
  // rather than at a later write. A recursive mutex must be unlocked by the thread that locked it,
  // so the same thread must end the transaction.
  const int code = xExecute("BEGIN IMMEDIATE", nullptr, nullptr);
  if (code != SQLITE_OK) mutex_.unlock();
  return code;
}

int ZEDatabaseManager::commitTransaction() {
  int code = xExecute("COMMIT", nullptr, nullptr);
  if (code != SQLITE_OK) {
    // The code returned is that of the failed COMMIT, not that of the ROLLBACK. The mutex is
    // released either way.
    xExecute("ROLLBACK", nullptr, nullptr);
  }
  mutex_.unlock();
  return code;
}

int ZEDatabaseManager::rollbackTransaction() {
  const int code = xExecute("ROLLBACK", nullptr, nullptr);
  mutex_.unlock();
  return code;
}

int ZEDatabaseManager::checkIntegrity() {
  ZEValue rows;
  const int code = xExecute("PRAGMA quick_check", nullptr, &rows);
  if (code != SQLITE_OK) return code;
  // quick_check answers a single row "ok" when it finds nothing wrong. Any other answer is
  // recorded as SQLITE_CORRUPT.
  if (rows.getSize() == 1 && rows[0u][0u].isString() && static_cast<const std::string&>(rows[0u][0u]) == "ok")
    return SQLITE_OK;
  return xFail(SQLITE_CORRUPT, "Integrity check failed for " + path_);
}

}  // namespace ZE
