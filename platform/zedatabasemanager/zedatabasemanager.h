#pragma once
// ZEDatabaseManager: one table database file (SQLite), as the long-term
// memory uses it. Results are ints where 0 means success (otherwise an SQLite
// result code, with the message in `lastError` and in the "ZEDbManager" log);
// selections answer a ZEValue.
//
// Contract:
// - The file and its folder are created when missing. The file is opened in
//   WAL mode with a busy timeout (15 s unless the constructor is given
//   another), so processes sharing a folder wait for one another instead of
//   failing on a lock (putting the file in WAL mode waits for them too).
// - Table, column and index names must be identifiers ([A-Za-z_][A-Za-z0-9_]*)
//   and are emitted quoted in backticks: a name that is no column or table
//   of the file is an error (never read as a text, as SQLite reads a
//   double-quoted name it cannot resolve); column specifications are
//   "(name type, ...)" with type one of int, integer, text, real, float,
//   double, numeric, blob.
// - SQL this object does not write reads as SQLite's defaults read it: a
//   caller's condition, and the views and triggers another program put in
//   the file (a double-quoted text there is a text, as it always was).
// - Row values are an Array of [column, value] pairs and always travel as
//   bound parameters: Int, Bool -> integer, Float -> real, String -> text
//   (any bytes, NUL included), Binary and Object -> blob, Invalid -> null.
// - Conditions are SQL expressions of the calling code (never outside
//   input): `?` marks a parameter taken, in order, from the `parameters`
//   Array; an empty condition selects every row. Each call runs exactly one
//   statement: a condition that ends one statement and starts another is
//   refused.
// - `select` answers an Array of rows, each an Array of the selected column's
//   value (`selectColumns`: the selected columns' values, in the order
//   named) (integer -> Int, or its decimal String when it does not fit 32
//   bits; real -> Float; text -> String; blob -> Binary; null -> Invalid);
//   no rows give an empty Array; an error gives an Invalid value.
// - `beginTransaction` takes the write lock at once (waiting for other
//   processes up to the timeout); until `commitTransaction` or
//   `rollbackTransaction` every call of this object belongs to it, so callers
//   that share the object serialise their transactions.
// - Each call is thread-safe; the object closes the file when destroyed.
#include <mutex>
#include <string>
#include <vector>

#include "zevalue.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ZE {

class ZEDatabaseManager {
public:
  static constexpr int kDefaultBusyTimeoutMs = 15000;

  // readOnly opens an existing file without write access (nothing is created).
  explicit ZEDatabaseManager(const std::string& path, bool readOnly = false,
                             int busyTimeoutMs = kDefaultBusyTimeoutMs);
  ~ZEDatabaseManager();
  ZEDatabaseManager(const ZEDatabaseManager&) = delete;
  ZEDatabaseManager& operator=(const ZEDatabaseManager&) = delete;

  bool isOpen() const { return db_ != nullptr; }
  const std::string& path() const { return path_; }
  std::string lastError() const;
  // The result code of the last call that failed (0 before any failure).
  int lastErrorCode() const;

  // Drops every table (with its indexes) in one transaction; nothing when
  // the tables cannot be listed.
  int resetDatabase();
  // Drops every table but those named in `kept` (with their indexes), in the
  // caller's transaction, whose rollback undoes what a failure left done.
  int dropTablesBut(const std::vector<std::string>& kept);
  int createTable(const std::string& table, const std::string& columns);
  int dropTable(const std::string& table);
  int addColumn(const std::string& table, const std::string& column, const std::string& type);
  // CREATE INDEX IF NOT EXISTS index ON table (columns...).
  int createIndex(const std::string& index, const std::string& table, const std::vector<std::string>& columns);
  int insertRow(const std::string& table, const ZEValue& values);
  int updateRow(const std::string& table, const ZEValue& values, const std::string& condition,
                const ZEValue& parameters = ZEValue());
  int deleteRow(const std::string& table, const std::string& condition, const ZEValue& parameters = ZEValue());
  ZEValue select(const std::string& table, const std::string& condition, const std::string& column,
                 const ZEValue& parameters = ZEValue());
  // The same with several columns: each row an Array of their values, in the order named.
  ZEValue selectColumns(const std::string& table, const std::string& condition,
                        const std::vector<std::string>& columns, const ZEValue& parameters = ZEValue());
  // The values of column1 (rows of table1 under condition1) that column2 of
  // table2 also holds under condition2; parameters serve both conditions in turn.
  ZEValue intersect(const std::string& table1, const std::string& column1, const std::string& condition1,
                    const std::string& table2, const std::string& column2, const std::string& condition2,
                    const ZEValue& parameters = ZEValue());
  // The tables' names, sorted; empty as well when they cannot be listed,
  // which the overload below tells apart from a file without tables.
  std::vector<std::string> getTableNames();
  // 0 with the names (replacing what `names` held), else the failing code
  // with `names` untouched.
  int getTableNames(std::vector<std::string>& names);

  int beginTransaction();
  int commitTransaction();
  int rollbackTransaction();
  // 0 when SQLite's quick structural check of the whole file passes.
  int checkIntegrity();

  static bool isIdentifier(const std::string& name);
  // True for the codes of a file that is damaged or no database (a failed
  // integrity or format check), as opposed to one that is busy or out of reach.
  static bool isDamage(int code);
  // True for the codes of a lock another connection held past the timeout.
  static bool isBusy(int code);

private:
  // Puts the file in WAL mode, waiting up to the busy timeout for a writer.
  void xEnterWal(int busyTimeoutMs);
  int xExecute(const std::string& sql, const ZEValue* parameters, ZEValue* rows);
  int xFail(int code, const std::string& message);

  std::string path_;
  sqlite3* db_ = nullptr;
  mutable std::recursive_mutex mutex_;
  std::string lastError_;
  int lastErrorCode_ = 0;
};

}  // namespace ZE
