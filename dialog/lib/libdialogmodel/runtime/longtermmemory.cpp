#include "runtime/longtermmemory.h"

#include <QDateTime>
#include <algorithm>
#include <boost/make_shared.hpp>
#include <cstdio>
#include <exception>
#include <mutex>
#include <sys/stat.h>

#include "xu/logstream.h"
#include "xu/path.h"
#include "zedatabasemanager.h"

namespace ZE {
namespace Dialog {

namespace {

xu::log::CategoryHandle kLog = xu::log::addCategory("Dialog.LongTermMemory");
xu::log::CategoryHandle kDbLog = xu::log::addCategory("Dialog.db");
xu::log::CategoryHandle kManagerLog = xu::log::addCategory("ZEDbManager");

const char* const kUser = "user";
const char* const kVariableColumns = "(userID int, variableName text, variableValue text)";
const char* const kConceptColumns = "(language text, conceptName text, conceptContent text)";
const char* const kOneVariable = "userID=? AND variableName=?";
const char* const kOneConcept = "language=? AND conceptName=?";
// The read-back probe: a table of its own, so no variable a user may have
// is touched.
const char* const kProbeTable = "readBackTest";
const char* const kProbeColumns = "(value text)";
const char* const kProbeValue = "ReadBackTest";
// The read-back test's answer when the file gave back another value.
constexpr int kDamagedReadBack = -1;
// The robot-memory keys a close could not remove; made with the first.
const char* const kLeftoverTable = "leftover";
const char* const kLeftoverColumns = "(variableName text, valueDigest text)";
const char* const kOneLeftover = "variableName=?";
// A row without a key: the table may lack rows, since the file that held
// the keys earlier sessions left was set aside. Readers that skip rows
// without a key (every build before this row) read the rest as before.
const char* const kLostLeftovers = "variableName IS NULL";

ZEValue array(std::initializer_list<ZEValue> elements) {
  ZEValue value;
  value.arraySetSize(0);
  for (const ZEValue& element : elements) value.appendElement(element);
  return value;
}

ZEValue pair(const char* column, const ZEValue& value) { return array({ZEValue(column), value}); }

ZEValue utf8(const QString& text) { return ZEValue(text.toUtf8().toStdString()); }

ZEValue lostLeftoversRow() { return array({pair("variableName", ZEValue())}); }

// The text of a selected value: a String as stored, other scalars in their
// compact text form, null as the empty text.
QString textOf(const ZEValue& value) {
  if (!value.isValid()) return QString();
  if (value.isString()) return QString::fromStdString(static_cast<const std::string&>(value));
  return QString::fromStdString(value.toString(1));
}

bool hasRows(const ZEValue& rows) { return rows.isArray() && rows.getSize() > 0; }

// Rolls an open transaction back unless it was committed.
class Transaction {
public:
  explicit Transaction(ZEDatabaseManager& db) : db_(db), open_(db.beginTransaction() == 0) {}
  ~Transaction() {
    if (open_) db_.rollbackTransaction();
  }
  bool isOpen() const { return open_; }
  int commit() {
    open_ = false;
    return db_.commitTransaction();
  }

private:
  ZEDatabaseManager& db_;
  bool open_;
};

}  // namespace

std::string LongTermMemory::defaultFolder() { return xu::path::userWritableDataPath("databases", ""); }

bool LongTermMemory::holdsUserDatabase(const std::string& folder) {
  struct stat status {};
  return !folder.empty() && ::stat((folder + "/" + kUser + ".sqlite").c_str(), &status) == 0;
}

LongTermMemory::LongTermMemory(const std::string& folder, int busyTimeoutMs)
    : folder_(folder), busyTimeoutMs_(busyTimeoutMs) {
  if (folder_.empty()) {
    // Not "/user.sqlite": there is no user data folder (no home folder).
    XU_LOG_ERROR(kManagerLog) << "No folder for the databases (there is no user data folder: no home folder): "
                                 "nothing is stored";
    return;
  }
  xCreateDatabase(kUser, false);
  xCreateDatabase("learning", false);
  xCreateDatabase("testLearning", false);
  xSetUpUserDatabase();
}

LongTermMemory::~LongTermMemory() = default;

bool LongTermMemory::hasDatabase(const std::string& name) const {
  std::unique_lock<std::shared_mutex> lock(lock_);
  return databases_.count(name) != 0;
}

bool LongTermMemory::createDatabase(const std::string& name, bool reset, bool) {
  std::unique_lock<std::shared_mutex> lock(lock_);
  if (pendingCheck_ != 0 && name == kUser) xSetUpUserDatabase();
  return xCreateDatabase(name, reset);
}

bool LongTermMemory::xCreateDatabase(const std::string& name, bool reset) {
  if (!ZEDatabaseManager::isIdentifier(name)) {
    XU_LOG_ERROR(kManagerLog) << "Invalid database name " << name;
    return false;
  }
  if (folder_.empty()) {
    XU_LOG_ERROR(kManagerLog) << "Cannot open database " << name << ": there is no folder for the databases";
    return false;
  }
  auto it = databases_.find(name);
  if (it == databases_.end())
    it = databases_
             .emplace(name, boost::make_shared<ZEDatabaseManager>(folder_ + "/" + name + ".sqlite", false, busyTimeoutMs_))
             .first;
  if (reset) xReset(name, it->second);
  return true;
}

bool LongTermMemory::xReset(const std::string& name, const Database& db) {
  if (name != kUser) return db->resetDatabase() == 0;
  return xResetUserData(*db) == 0 && xEnsureUserTables(db);
}

int LongTermMemory::xResetUserData(ZEDatabaseManager& user) {
  // The keys the leftover table names are still in the robot memory, which
  // a reset does not touch, and it holds digests, never values: it stays, in
  // the reset's own transaction, so no stop between the two loses it.
  Transaction transaction(user);
  if (!transaction.isOpen()) return user.lastErrorCode();
  bool has = false;
  if (const int code = xHasTable(user, kLeftoverTable, has)) return code;
  // A table that does not read tells nothing of what was left: its mark
  // alone stays, never an empty table that says nothing was.
  const bool reads = has && user.selectColumns(kLeftoverTable, "", {"variableName", "valueDigest"}).isValid();
  std::vector<std::string> kept;
  if (reads) kept.push_back(kLeftoverTable);
  if (const int code = user.dropTablesBut(kept)) return code;
  if (has && !reads) {
    if (const int code = user.createTable(kLeftoverTable, kLeftoverColumns)) return code;
    if (const int code = user.insertRow(kLeftoverTable, lostLeftoversRow())) return code;
  }
  return transaction.commit();
}

LongTermMemory::Database LongTermMemory::xFind(const std::string& name) const {
  const auto it = databases_.find(name);
  return it == databases_.end() ? Database() : it->second;
}

LongTermMemory::Database LongTermMemory::xFindLogged(const std::string& name) {
  if (pendingCheck_ != 0 && name == kUser) xSetUpUserDatabase();
  Database db = xFind(name);
  if (!db) {
    XU_LOG_ERROR(kManagerLog) << "Cannot find database " << name;
  }
  return db;
}

bool LongTermMemory::xEnsureUserTables(const Database& user) {
  // Looked at and created in one transaction, which holds the write lock:
  // another process starting on the same empty folder creates them first or
  // finds them made, never both.
  Transaction transaction(*user);
  if (!transaction.isOpen()) return false;
  std::vector<std::string> tables;
  if (user->getTableNames(tables) != 0) return false;
  const auto has = [&](const char* table) { return std::find(tables.begin(), tables.end(), table) != tables.end(); };
  bool ok = true;
  if (!has("variable")) ok = user->createTable("variable", kVariableColumns) == 0 && ok;
  if (!has("concept")) ok = user->createTable("concept", kConceptColumns) == 0 && ok;
  // Look-ups go by these keys; the indexes change no stored format.
  ok = user->createIndex("variable_user_name", "variable", {"userID", "variableName"}) == 0 && ok;
  ok = user->createIndex("concept_language_name", "concept", {"language", "conceptName"}) == 0 && ok;
  return ok && transaction.commit() == 0;
}

void LongTermMemory::xSetUpUserDatabase() {
  const int first = std::max(pendingCheck_, 1);
  pendingCheck_ = 0;
  for (int attempt = first; attempt <= 2; ++attempt) {
    xCreateDatabase(kUser, false);
    Database user = xFind(kUser);
    int code = user->checkIntegrity();
    if (code == 0 && !xEnsureUserTables(user)) code = user->lastErrorCode();
    if (code == 0) code = xReadBackTest(*user);
    if (code == 0) {
      if (attempt == 2) {
        XU_LOG_INFO(kLog) << "User database re-creation succeed";
        xMarkLeftoversLost(*user);
      }
      return;
    }
    if (code != kDamagedReadBack && !ZEDatabaseManager::isDamage(code)) {
      // A lock another process held past the busy timeout, or a file out of
      // reach, is no damage: the file stays, and the check runs again at the
      // next reach of "user", so a damaged file is set aside without a
      // restart. A new file not checked lacks its mark meanwhile.
      XU_LOG_ERROR(kLog) << "User database " << user->path()
                         << (ZEDatabaseManager::isBusy(code) ? " is busy: " : " cannot be used: ") << user->lastError();
      pendingCheck_ = attempt;
      if (attempt == 2) leftoversLost_ = true;
      return;
    }
    XU_LOG_INFO(kLog) << "User database corrupted";
    if (attempt == 2 || !xSetAsideUserDatabase()) {
      databases_.erase(kUser);
      return;
    }
  }
}

void LongTermMemory::xMarkLeftoversLost(ZEDatabaseManager& db) {
  // Kept in the file, not only here: a process started later over the new
  // file, before any data manager took the robot memory's keys as left,
  // must not take the empty table for one that knows every key.
  Transaction transaction(db);
  bool has = false;
  const bool marked = transaction.isOpen() && xHasTable(db, kLeftoverTable, has) == 0 &&
                      (has || db.createTable(kLeftoverTable, kLeftoverColumns) == 0) &&
                      db.insertRow(kLeftoverTable, lostLeftoversRow()) == 0 &&
                      transaction.commit() == 0;
  if (!marked) {
    leftoversLost_ = true;
    XU_LOG_ERROR(kLog) << "The new user database " << db.path()
                       << " cannot record that the robot-memory keys earlier sessions left are unknown: "
                       << db.lastError();
  }
}

int LongTermMemory::xReadBackTest(ZEDatabaseManager& db) {
  // The probe's table is looked for and made under the same write lock as
  // the test (see xEnsureUserTables).
  Transaction transaction(db);
  if (!transaction.isOpen()) return db.lastErrorCode();
  std::vector<std::string> tables;
  if (const int code = db.getTableNames(tables)) return code;
  if (std::find(tables.begin(), tables.end(), kProbeTable) == tables.end()) {
    if (const int code = db.createTable(kProbeTable, kProbeColumns)) return code;
  }
  if (const int code = db.deleteRow(kProbeTable, "")) return code;
  if (const int code = db.insertRow(kProbeTable, array({pair("value", ZEValue(kProbeValue))}))) return code;
  const ZEValue rows = db.select(kProbeTable, "", "value");
  if (!rows.isValid()) return db.lastErrorCode();
  if (const int code = transaction.commit()) return code;
  // A file that gives back another value than it took is damaged.
  return rows.getSize() == 1 && textOf(rows[0u][0u]) == QLatin1String(kProbeValue) ? 0 : kDamagedReadBack;
}

bool LongTermMemory::xSetAsideUserDatabase() {
  databases_.erase(kUser);  // closes the file before it moves
  // Named by the folder's bytes: its name need not be text, and no decoding
  // into a QString gives such bytes back.
  const std::string base = folder_ + "/" + kUser + ".sqlite";
  const std::string stamp =
      ".damaged-" + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")).toStdString();
  const std::string extras[] = {"-wal", "-shm"};
  const auto exists = [](const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
  };
  const auto taken = [&](const std::string& suffix) {
    return exists(base + suffix) || exists(base + suffix + extras[0]) || exists(base + suffix + extras[1]);
  };
  std::string suffix = stamp;
  for (int n = 1; taken(suffix); ++n) suffix = stamp + "-" + std::to_string(n);
  // The database first: its WAL files belong with it, wherever it stays.
  if (::rename(base.c_str(), (base + suffix).c_str()) != 0) {
    XU_LOG_ERROR(kLog) << "Cannot move the damaged database " << base << " aside";
    return false;
  }
  for (const std::string& extra : extras) {
    if (exists(base + extra) && ::rename((base + extra).c_str(), (base + suffix + extra).c_str()) != 0) {
      XU_LOG_ERROR(kLog) << "Cannot move " << base + extra << " aside";
    }
  }
  return true;
}

// ---- table operations -------------------------------------------------------

bool LongTermMemory::createTable(const std::string& database, const std::string& table, const std::string& columns) {
  std::unique_lock<std::shared_mutex> lock(lock_);
  Database db = xFindLogged(database);
  return db && db->createTable(table, columns) == 0;
}

bool LongTermMemory::dropTable(const std::string& database, const std::string& table) {
  std::unique_lock<std::shared_mutex> lock(lock_);
  Database db = xFindLogged(database);
  return db && db->dropTable(table) == 0;
}

bool LongTermMemory::addColumn(const std::string& database, const std::string& table, const std::string& column,
                               const std::string& type) {
  std::unique_lock<std::shared_mutex> lock(lock_);
  Database db = xFindLogged(database);
  return db && db->addColumn(table, column, type) == 0;
}

bool LongTermMemory::deleteRow(const std::string& database, const std::string& table, const std::string& condition,
                               const ZEValue& parameters) {
  std::unique_lock<std::shared_mutex> lock(lock_);
  Database db = xFindLogged(database);
  return db && db->deleteRow(table, condition, parameters) == 0;
}

bool LongTermMemory::insertRow(const std::string& database, const std::string& table, const ZEValue& values) {
  std::unique_lock<std::shared_mutex> lock(lock_);
  Database db = xFindLogged(database);
  return db && db->insertRow(table, values) == 0;
}

bool LongTermMemory::updateRow(const std::string& database, const std::string& table, const ZEValue& values,
                               const std::string& condition, const ZEValue& parameters) {
  std::unique_lock<std::shared_mutex> lock(lock_);
  Database db = xFindLogged(database);
  return db && db->updateRow(table, values, condition, parameters) == 0;
}

bool LongTermMemory::resetDatabase(const std::string& database) {
  std::unique_lock<std::shared_mutex> lock(lock_);
  Database db = xFindLogged(database);
  return db && xReset(database, db);
}

ZEValue LongTermMemory::select(const std::string& database, const std::string& table, const std::string& condition,
                               const std::string& column, const ZEValue& parameters) {
  std::unique_lock<std::shared_mutex> lock(lock_);
  Database db = xFindLogged(database);
  return db ? db->select(table, condition, column, parameters) : ZEValue("");
}

ZEValue LongTermMemory::intersect(const std::string& database, const std::string& table1, const std::string& column1,
                                  const std::string& condition1, const std::string& table2,
                                  const std::string& column2, const std::string& condition2,
                                  const ZEValue& parameters) {
  std::unique_lock<std::shared_mutex> lock(lock_);
  Database db = xFindLogged(database);
  return db ? db->intersect(table1, column1, condition1, table2, column2, condition2, parameters) : ZEValue("");
}

std::vector<std::string> LongTermMemory::getTableNames(const std::string& database) {
  std::unique_lock<std::shared_mutex> lock(lock_);
  Database db = xFindLogged(database);
  return db ? db->getTableNames() : std::vector<std::string>();
}

// ---- user variables and concepts ---------------------------------------------

bool LongTermMemory::xUpsertIn(ZEDatabaseManager& db, const std::string& table, const std::string& condition,
                               const ZEValue& parameters, const ZEValue& insertValues, const ZEValue& updateValues) {
  const ZEValue rows = db.select(table, condition, "rowid", parameters);
  if (!rows.isValid()) return false;
  return (hasRows(rows) ? db.updateRow(table, updateValues, condition, parameters)
                        : db.insertRow(table, insertValues)) == 0;
}

bool LongTermMemory::xUpsertVariable(ZEDatabaseManager& db, const QString& name, const QString& value, int userId) {
  return xUpsertIn(db, "variable", kOneVariable, array({ZEValue(userId), utf8(name)}),
                   array({pair("userID", ZEValue(userId)), pair("variableName", utf8(name)),
                          pair("variableValue", utf8(value))}),
                   array({pair("variableValue", utf8(value))}));
}

bool LongTermMemory::xUpsert(const std::string& table, const std::string& condition, const ZEValue& parameters,
                             const ZEValue& insertValues, const ZEValue& updateValues) {
  Database user = xFindLogged(kUser);
  if (!user) return false;
  Transaction transaction(*user);
  return transaction.isOpen() && xUpsertIn(*user, table, condition, parameters, insertValues, updateValues) &&
         transaction.commit() == 0;
}

bool LongTermMemory::insertRow(const QString& variableName, const QString& value, int userId) {
  std::unique_lock<std::shared_mutex> lock(lock_);
  Database user = xFindLogged(kUser);
  if (!user) return false;
  Transaction transaction(*user);
  return transaction.isOpen() && xUpsertVariable(*user, variableName, value, userId) && transaction.commit() == 0;
}

bool LongTermMemory::insertRows(const QList<QPair<QString, QString>>& variables, int userId) {
  std::unique_lock<std::shared_mutex> lock(lock_);
  if (variables.isEmpty()) return true;
  Database user = xFindLogged(kUser);
  if (!user) return false;
  Transaction transaction(*user);
  if (!transaction.isOpen()) return false;
  for (const auto& variable : variables)
    if (!xUpsertVariable(*user, variable.first, variable.second, userId)) return false;  // rolled back
  return transaction.commit() == 0;
}

QString LongTermMemory::getData(const QString& variableName, int userId) {
  std::unique_lock<std::shared_mutex> lock(lock_);
  Database user = xFindLogged(kUser);
  if (!user) return QString();
  try {
    const ZEValue rows =
        user->select("variable", kOneVariable, "variableValue", array({ZEValue(userId), utf8(variableName)}));
    return hasRows(rows) ? textOf(rows[0u][0u]) : QString();
  } catch (const std::exception& e) {
    XU_LOG_ERROR(kDbLog) << "Db error: " << e.what();
    return QString();
  }
}

QStringList LongTermMemory::getUserVariables(int userId) {
  std::unique_lock<std::shared_mutex> lock(lock_);
  QStringList names;
  Database user = xFindLogged(kUser);
  if (!user) return names;
  try {
    const ZEValue rows = user->select("variable", "userID=?", "variableName", array({ZEValue(userId)}));
    for (int i = 0; hasRows(rows) && i < rows.getSize(); ++i)
      names.append(QString::fromStdString(static_cast<const std::string&>(rows[static_cast<unsigned>(i)][0u])));
  } catch (const std::exception& e) {
    XU_LOG_ERROR(kDbLog) << "Db error: " << e.what();
  }
  return names;
}

bool LongTermMemory::readUserVariables(int userId, QList<QPair<QString, QString>>& variables) {
  std::unique_lock<std::shared_mutex> lock(lock_);
  Database user = xFindLogged(kUser);
  if (!user) return false;
  QList<QPair<QString, QString>> read;
  try {
    const ZEValue names = user->select("variable", "userID=?", "variableName", array({ZEValue(userId)}));
    if (!names.isValid()) return false;
    for (int i = 0; i < names.getSize(); ++i) {
      const ZEValue& name = names[static_cast<unsigned>(i)][0u];
      if (!name.isString()) continue;  // a name stored as a number by another writer is no memory key
      const ZEValue values = user->select("variable", kOneVariable, "variableValue", array({ZEValue(userId), name}));
      if (!values.isValid()) return false;
      read.append(qMakePair(QString::fromStdString(static_cast<const std::string&>(name)),
                            hasRows(values) ? textOf(values[0u][0u]) : QString()));
    }
  } catch (const std::exception& e) {
    XU_LOG_ERROR(kDbLog) << "Db error: " << e.what();
    return false;
  }
  variables.append(read);
  return true;
}

QSet<int> LongTermMemory::getUserList() {
  std::unique_lock<std::shared_mutex> lock(lock_);
  QSet<int> users;
  Database user = xFindLogged(kUser);
  if (!user) return users;
  try {
    const ZEValue rows = user->select("variable", "rowid>0", "userID");
    for (int i = 0; hasRows(rows) && i < rows.getSize(); ++i) {
      const ZEValue& id = rows[static_cast<unsigned>(i)][0u];
      id.xAssertType(ZEValue::TypeInt);
      users.insert(static_cast<int>(id));
    }
  } catch (const std::exception& e) {
    XU_LOG_ERROR(kDbLog) << "Db error: " << e.what();
  }
  return users;
}

void LongTermMemory::removeUserData(int userId) {
  std::unique_lock<std::shared_mutex> lock(lock_);
  Database user = xFindLogged(kUser);
  if (user) user->deleteRow("variable", "userID=?", array({ZEValue(userId)}));
}

bool LongTermMemory::learnConcept(const QString& conceptName, const QString& language, const QStringList& entries) {
  for (const QString& entry : entries)
    if (entry.contains(QLatin1Char('|'))) {
      XU_LOG_WARNING(kLog) << "Concept " << conceptName << ": the entry \"" << entry
                           << "\" holds the separator '|' and will read back as several entries";
    }
  const ZEValue content = utf8(entries.join(QLatin1Char('|')));
  std::unique_lock<std::shared_mutex> lock(lock_);
  return xUpsert("concept", kOneConcept, array({utf8(language), utf8(conceptName)}),
                 array({pair("language", utf8(language)), pair("conceptName", utf8(conceptName)),
                        pair("conceptContent", content)}),
                 array({pair("conceptContent", content)}));
}

QHash<QString, QStringList> LongTermMemory::getConcepts(const QString& language) {
  std::unique_lock<std::shared_mutex> lock(lock_);
  QHash<QString, QStringList> concepts;
  Database user = xFindLogged(kUser);
  if (!user) return concepts;
  const ZEValue names = user->select("concept", "language=?", "conceptName", array({utf8(language)}));
  for (int i = 0; hasRows(names) && i < names.getSize(); ++i) {
    const QString name = textOf(names[static_cast<unsigned>(i)][0u]);
    const ZEValue content =
        user->select("concept", kOneConcept, "conceptContent", array({utf8(language), utf8(name)}));
    concepts.insert(name, (hasRows(content) ? textOf(content[0u][0u]) : QString()).split(QLatin1Char('|')));
  }
  return concepts;
}

void LongTermMemory::clearConcept(const QString& conceptName, const QString& language) {
  std::unique_lock<std::shared_mutex> lock(lock_);
  Database user = xFindLogged(kUser);
  if (user) user->deleteRow("concept", kOneConcept, array({utf8(language), utf8(conceptName)}));
}

void LongTermMemory::clearConcepts() {
  std::unique_lock<std::shared_mutex> lock(lock_);
  Database user = xFindLogged(kUser);
  if (user) user->deleteRow("concept", "rowid>0");
}

// ---- robot-memory keys left by a session ----------------------------------------

int LongTermMemory::xHasTable(ZEDatabaseManager& db, const char* table, bool& has) {
  std::vector<std::string> tables;
  if (const int code = db.getTableNames(tables)) return code;
  has = std::find(tables.begin(), tables.end(), table) != tables.end();
  return 0;
}

bool LongTermMemory::keepLeftover(const QString& key, const std::optional<QString>& digest) {
  return updateLeftovers({{key, digest}}, {});
}

bool LongTermMemory::dropLeftover(const QString& key) { return updateLeftovers({}, {key}); }

bool LongTermMemory::updateLeftovers(const LeftoverDigests& keep, const QSet<QString>& drop, bool settled,
                                     bool unsettled) {
  if (keep.isEmpty() && drop.isEmpty() && !settled && !unsettled) return true;
  std::unique_lock<std::shared_mutex> lock(lock_);
  Database user = xFindLogged(kUser);
  if (!user) return false;
  bool has = false;
  // Without the table there is nothing to drop, and no write lock to wait
  // for; a table that cannot be looked for may hold any row.
  if (keep.isEmpty() && !unsettled) {
    if (xHasTable(*user, kLeftoverTable, has) != 0) return false;
    if (!has) {
      if (settled) leftoversLost_ = false;
      return true;
    }
  }
  // One transaction, so a store another process holds is waited for once
  // however many rows there are, and a failure leaves every row as it was.
  Transaction transaction(*user);
  if (!transaction.isOpen() || xHasTable(*user, kLeftoverTable, has) != 0) return false;
  if (!has) {
    if (keep.isEmpty() && !unsettled) {  // dropped meanwhile by another process
      if (settled) leftoversLost_ = false;
      return true;
    }
    if (user->createTable(kLeftoverTable, kLeftoverColumns) != 0) return false;
  }
  for (auto it = keep.cbegin(); it != keep.cend(); ++it) {
    const ZEValue digest = it.value() ? utf8(*it.value()) : ZEValue();  // null: unknown
    if (!xUpsertIn(*user, kLeftoverTable, kOneLeftover, array({utf8(it.key())}),
                   array({pair("variableName", utf8(it.key())), pair("valueDigest", digest)}),
                   array({pair("valueDigest", digest)})))
      return false;  // rolled back
  }
  for (const QString& key : drop)
    if (user->deleteRow(kLeftoverTable, kOneLeftover, array({utf8(key)})) != 0) return false;  // rolled back
  if (settled && user->deleteRow(kLeftoverTable, kLostLeftovers) != 0) return false;  // rolled back
  if (unsettled) {
    const ZEValue marks = user->select(kLeftoverTable, kLostLeftovers, "rowid");
    if (!marks.isValid()) return false;  // rolled back
    if (!hasRows(marks) && user->insertRow(kLeftoverTable, lostLeftoversRow()) != 0)
      return false;  // rolled back
  }
  if (transaction.commit() != 0) return false;
  if (settled) leftoversLost_ = false;
  return true;
}

bool LongTermMemory::readLeftovers(LeftoverDigests& leftovers, bool* complete) {
  std::unique_lock<std::shared_mutex> lock(lock_);
  Database user = xFindLogged(kUser);
  if (!user) return false;
  bool whole = !leftoversLost_;
  // A store whose tables cannot be listed (busy, out of reach, no database)
  // tells nothing of what was left: no answer, never "no table".
  bool has = false;
  if (xHasTable(*user, kLeftoverTable, has) != 0) return false;
  if (!has) {
    if (complete) *complete = whole;
    return true;
  }
  LeftoverDigests read;
  try {
    const ZEValue rows = user->selectColumns(kLeftoverTable, "", {"variableName", "valueDigest"});
    if (!rows.isValid()) return false;
    for (int i = 0; i < rows.getSize(); ++i) {
      const ZEValue& row = rows[static_cast<unsigned>(i)];
      const ZEValue& key = row[0u];
      if (!key.isValid()) whole = false;  // the mark of a table that may lack rows
      if (!key.isString()) continue;
      const QString name = QString::fromStdString(static_cast<const std::string&>(key));
      // A key another writer kept twice reads as its first row.
      if (read.contains(name)) continue;
      const ZEValue& digest = row[1u];
      read.insert(name, digest.isString() ? std::optional<QString>(textOf(digest)) : std::nullopt);
    }
  } catch (const std::exception& e) {
    XU_LOG_ERROR(kDbLog) << "Db error: " << e.what();
    return false;
  }
  for (auto it = read.cbegin(); it != read.cend(); ++it) leftovers.insert(it.key(), it.value());
  if (complete) *complete = whole;
  return true;
}

}  // namespace Dialog
}  // namespace ZE
