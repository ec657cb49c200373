#pragma once
// LongTermMemory: what the dialog engine keeps across runs, per-user
// variables and learned concepts, in table databases "user", "learning" and
// "testLearning" (<folder>/<name>.sqlite; by default the user-writable
// "databases" folder, created when missing). With no folder (an empty one:
// there is no user data folder) no database opens, which is logged (level
// 2), and the operations answer as for a database that is not open.
//
// Contract:
// - The constructor opens the three databases, creates the "variable" and
//   "concept" tables of "user" when missing, and runs a read-back test (the
//   file's structural check, then a probe value written to and read back
//   from a table of its own, "readBackTest", so no user variable is
//   touched). Only damage (a failed structural check, a file that is no
//   database, a probe read back wrong) sets the file aside: it is closed,
//   renamed with a ".damaged-<time>" suffix so it can be recovered by hand
//   (its WAL files with it, and only when it could be moved itself), and
//   re-created once; if that fails too, "user" stays absent and its
//   operations answer empty results. The new file's "leftover" table gets a
//   row without a key: the keys earlier sessions left went with the old file,
//   so the table is incomplete (`readLeftovers`) until a data manager has
//   taken what the robot memory holds as left (`updateLeftovers`, settled). A file that another process holds
//   locked past the busy timeout, or that cannot be reached, is reported at
//   level 2 and kept as it is; the check (and the setting aside of a damaged
//   file) runs again at the next operation on "user", each one until it ends.
// - Every operation holds the lock (always exclusive) for its whole run: a
//   read-then-write (`insertRow` of a variable, `learnConcept`) is one
//   transaction, also against other processes sharing the folder, so a
//   variable or concept has one row at most.
// - Values are bound parameters and come back exactly as stored. Database
//   names must be identifiers; table operations on a database that is not
//   open log "Cannot find database <name>" and answer false / empty.
// - The condition texts of the table operations are SQL fragments of the
//   embedding application (trusted code) with `?` for bound parameters.
// - Concepts are stored as their entries joined with "|" and read back split
//   at "|" (an entry holding "|" reads back as several, with a warning when
//   learned).
// - The robot-memory keys a session's close could not remove (see
//   `LeftoverKeys`) are kept in a table of their own, "leftover", made when
//   the first is kept: a database that never had one keeps its tables as
//   they were. A key is kept with a digest of the value it held, never the
//   value, or with none when that value was unknown. The table is read in
//   one query, and `updateLeftovers` writes and drops any number of rows in
//   one transaction: a store another process holds costs one wait. A table
//   whose columns another process renamed or dropped does not read (an
//   error), never as rows of other values; nor does the table of a store
//   whose tables cannot be listed (busy, out of reach, no database), never
//   as no table.
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <boost/shared_ptr.hpp>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "zedatabasemanager.h"
#include "zevalue.h"

namespace ZE {

namespace Dialog {

class LongTermMemory {
public:
  // The default folder: the user-writable data folder "databases".
  static std::string defaultFolder();
  // True when the folder holds the "user" database: opening it there makes no file.
  static bool holdsUserDatabase(const std::string& folder);

  explicit LongTermMemory(const std::string& folder = defaultFolder(),
                          int busyTimeoutMs = ZEDatabaseManager::kDefaultBusyTimeoutMs);
  ~LongTermMemory();
  LongTermMemory(const LongTermMemory&) = delete;
  LongTermMemory& operator=(const LongTermMemory&) = delete;

  const std::string& getFolder() const { return folder_; }
  bool hasDatabase(const std::string& name) const;
  // Opens (reset: and empties, as `resetDatabase`) a database; false for a
  // name that is no identifier.
  bool createDatabase(const std::string& name, bool reset = false, bool flag = false);

  // ---- table operations on a named database (true: the component succeeded)
  bool createTable(const std::string& database, const std::string& table, const std::string& columns);
  bool dropTable(const std::string& database, const std::string& table);
  bool addColumn(const std::string& database, const std::string& table, const std::string& column,
                 const std::string& type);
  bool deleteRow(const std::string& database, const std::string& table, const std::string& condition,
                 const ZEValue& parameters = ZEValue());
  bool insertRow(const std::string& database, const std::string& table, const ZEValue& values);
  bool updateRow(const std::string& database, const std::string& table, const ZEValue& values,
                 const std::string& condition, const ZEValue& parameters = ZEValue());
  // Empties the database; "user" gets its tables back at once, and keeps its
  // "leftover" table, rows and mark, in the reset's own transaction: the keys
  // it names are still in the robot memory. One that does not read keeps
  // only the mark.
  bool resetDatabase(const std::string& database);
  // An empty String value when the database is not open.
  ZEValue select(const std::string& database, const std::string& table, const std::string& condition,
                 const std::string& column, const ZEValue& parameters = ZEValue());
  ZEValue intersect(const std::string& database, const std::string& table1, const std::string& column1,
                    const std::string& condition1, const std::string& table2, const std::string& column2,
                    const std::string& condition2, const ZEValue& parameters = ZEValue());
  std::vector<std::string> getTableNames(const std::string& database);

  // ---- user variables and concepts ("user" database) ----------------------
  // The writers answer false when nothing was stored (the failure is logged).
  bool insertRow(const QString& variableName, const QString& value, int userId);
  // Writes several variables of one user in one transaction (all or none);
  // false when nothing was written.
  bool insertRows(const QList<QPair<QString, QString>>& variables, int userId);
  QString getData(const QString& variableName, int userId);
  QStringList getUserVariables(int userId);
  // Appends the user's variables (name, value) read under one lock; false,
  // with nothing appended, when they could not be read, which an empty list
  // from the two reads above cannot tell apart from a user without any.
  bool readUserVariables(int userId, QList<QPair<QString, QString>>& variables);
  QSet<int> getUserList();
  void removeUserData(int userId);
  bool learnConcept(const QString& conceptName, const QString& language, const QStringList& entries);
  QHash<QString, QStringList> getConcepts(const QString& language);
  void clearConcept(const QString& conceptName, const QString& language);
  void clearConcepts();

  // ---- robot-memory keys left by a session ("user" database) ------------
  // A digest, or none (std::nullopt) when the value was unknown.
  using LeftoverDigests = QHash<QString, std::optional<QString>>;
  bool keepLeftover(const QString& key, const std::optional<QString>& digest);
  bool dropLeftover(const QString& key);
  // Keeps (writes or replaces) and drops rows in one transaction: all or
  // none, so a store another process holds is waited for once, up to the
  // busy timeout, whatever the number of rows; false when nothing was written
  // (also when the table cannot be looked for).
  // Settled: the keys the table lacked since the file was set aside are
  // among those kept, and it is complete again. Unsettled: what was left is
  // not known (the data manager could not learn it), so the table is marked
  // incomplete as a file set aside is, if it is not already.
  bool updateLeftovers(const LeftoverDigests& keep, const QSet<QString>& drop, bool settled = false,
                       bool unsettled = false);
  // Appends the kept keys, read in one query; false, with nothing appended,
  // when they could not be read, the table's existence included (a store
  // busy past the timeout, out of reach or no database is no empty one).
  // `complete` (when given) tells whether the table may lack keys: false
  // while it is marked so (the file that held them set aside, or a data
  // manager that could not know them) and no data manager settled it since.
  bool readLeftovers(LeftoverDigests& leftovers, bool* complete = nullptr);

private:
  using Database = boost::shared_ptr<ZEDatabaseManager>;

  Database xFind(const std::string& name) const;
  // Runs the check of "user" first while it is pending.
  Database xFindLogged(const std::string& name);
  bool xCreateDatabase(const std::string& name, bool reset);
  // Empties the database; false when nothing was reset.
  bool xReset(const std::string& name, const Database& db);
  // Drops the user data but the leftover table, in one transaction; 0, else
  // the failing call's code.
  static int xResetUserData(ZEDatabaseManager& user);
  bool xEnsureUserTables(const Database& user);
  // 0 when the probe went in and came back, else the failing call's code.
  static int xReadBackTest(ZEDatabaseManager& db);
  void xSetUpUserDatabase();
  // Marks the new file's leftover table incomplete (here alone when the file
  // cannot take the mark).
  void xMarkLeftoversLost(ZEDatabaseManager& db);
  // False when the database file could not be moved (nothing was).
  bool xSetAsideUserDatabase();
  // In one transaction: update the rows under the condition, or insert one;
  // false when nothing was stored.
  bool xUpsert(const std::string& table, const std::string& condition, const ZEValue& parameters,
               const ZEValue& insertValues, const ZEValue& updateValues);
  // The same inside the caller's transaction; false when a call failed.
  static bool xUpsertIn(ZEDatabaseManager& db, const std::string& table, const std::string& condition,
                        const ZEValue& parameters, const ZEValue& insertValues, const ZEValue& updateValues);
  static bool xUpsertVariable(ZEDatabaseManager& db, const QString& name, const QString& value, int userId);
  // 0 with `has` set, else the code of the listing that failed.
  static int xHasTable(ZEDatabaseManager& db, const char* table, bool& has);

  mutable std::shared_mutex lock_;
  std::string folder_;
  int busyTimeoutMs_;
  std::map<std::string, Database> databases_;
  // The file was set aside and the new one could not record that its
  // leftover table is incomplete.
  bool leftoversLost_ = false;
  // The attempt of the check of "user" that the store did not let end (busy,
  // out of reach), run again at the next operation on "user"; 0: none.
  int pendingCheck_ = 0;
};

using LongTermMemoryPtr = boost::shared_ptr<LongTermMemory>;

}  // namespace Dialog
}  // namespace ZE
