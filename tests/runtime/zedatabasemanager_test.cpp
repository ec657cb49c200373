// The table database: results, bound values, checked names, one statement
// per call, damaged files.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime_support.h"
#include "xu/log.h"
#include "zedatabasemanager.h"

using ZE::ZEDatabaseManager;
using ZE::ZEValue;

namespace {

ZEValue row(std::initializer_list<std::pair<const char*, ZEValue>> cells) {
  ZEValue values;
  for (const auto& cell : cells) {
    ZEValue pair;
    pair.appendElement(ZEValue(cell.first));
    pair.appendElement(cell.second);
    values.appendElement(pair);
  }
  return values;
}

ZEValue params(std::initializer_list<ZEValue> values) {
  ZEValue array;
  array.arraySetSize(0);
  for (const ZEValue& value : values) array.appendElement(value);
  return array;
}

struct DatabaseTest : ::testing::Test {
  vxtest::ScratchFolder folder;
  ZEDatabaseManager db{folder.file("sub/folder/t.sqlite")};  // the folders are created
  void SetUp() override {
    ASSERT_TRUE(db.isOpen());
    ASSERT_EQ(db.createTable("variable", "(userID int, variableName text, variableValue text)"), 0);
  }
};

TEST_F(DatabaseTest, TablesRowsAndSelections) {
  EXPECT_NE(db.createTable("variable", "(a int)"), 0);  // already there
  ASSERT_EQ(db.createTable("other", "( a INT , b blob )"), 0);
  EXPECT_EQ(db.getTableNames(), (std::vector<std::string>{"other", "variable"}));
  EXPECT_EQ(db.insertRow("variable", row({{"userID", 1}, {"variableName", "a"}, {"variableValue", "x"}})), 0);
  EXPECT_EQ(db.insertRow("variable", row({{"userID", 2}, {"variableName", "a"}, {"variableValue", "y"}})), 0);
  EXPECT_EQ(db.select("variable", "", "variableValue").toString(1), "[[\"x\"], [\"y\"]]");
  EXPECT_EQ(db.select("variable", "userID=?", "userID", params({2})).toString(1), "[[2]]");
  EXPECT_EQ(db.select("variable", "userID=?", "userID", params({3})).getSize(), 0);
  EXPECT_TRUE(db.select("variable", "userID=?", "userID", params({3})).isArray());
  EXPECT_EQ(db.updateRow("variable", row({{"variableValue", "z"}}), "userID=?", params({1})), 0);
  EXPECT_EQ(db.intersect("variable", "variableName", "userID=?", "variable", "variableName", "variableValue=?",
                         params({1, "z"}))
                .toString(1),
            "[[\"a\"]]");
  EXPECT_EQ(db.addColumn("variable", "extra", "real"), 0);
  EXPECT_EQ(db.updateRow("variable", row({{"extra", 1.5f}}), "rowid>0"), 0);
  EXPECT_EQ(db.select("variable", "userID=1", "extra").toString(1), "[[1.5]]");
  EXPECT_EQ(db.deleteRow("variable", "userID=?", params({1})), 0);
  EXPECT_EQ(db.select("variable", "", "userID").toString(1), "[[2]]");
  EXPECT_EQ(db.dropTable("other"), 0);
  EXPECT_EQ(db.resetDatabase(), 0);
  EXPECT_TRUE(db.getTableNames().empty());
}

// Several columns in one statement, each row's values in the order named;
// a name that is no identifier, or no name at all, is refused.
TEST_F(DatabaseTest, SeveralColumnsAreSelectedInOneStatement) {
  EXPECT_EQ(db.insertRow("variable", row({{"userID", 1}, {"variableName", "a"}, {"variableValue", "x"}})), 0);
  EXPECT_EQ(db.insertRow("variable", row({{"userID", 2}, {"variableName", "b"}, {"variableValue", ZEValue()}})), 0);
  const ZEValue rows = db.selectColumns("variable", "", {"variableName", "variableValue", "userID"});
  ASSERT_EQ(rows.getSize(), 2);
  EXPECT_EQ(rows[0u].toString(1), "[\"a\", \"x\", 1]");
  ASSERT_EQ(rows[1u].getSize(), 3);
  EXPECT_EQ(rows[1u][0u].toString(1), "\"b\"");
  EXPECT_FALSE(rows[1u][1u].isValid());  // null
  EXPECT_EQ(rows[1u][2u].toString(1), "2");
  EXPECT_EQ(db.selectColumns("variable", "userID=?", {"variableValue"}, params({1})).toString(1), "[[\"x\"]]");
  EXPECT_EQ(db.selectColumns("variable", "userID=?", {"userID", "userID"}, params({3})).getSize(), 0);
  EXPECT_FALSE(db.selectColumns("variable", "", {}).isValid());
  EXPECT_FALSE(db.selectColumns("variable", "", {"userID", "x;DROP TABLE variable"}).isValid());
  EXPECT_FALSE(db.selectColumns("variable", "1=1; DROP TABLE variable", {"userID"}).isValid());
  EXPECT_EQ(db.getTableNames(), std::vector<std::string>{"variable"});
}

TEST_F(DatabaseTest, HostileValuesAreStoredAndReadBackExactly) {
  const std::string values[] = {
      "x' OR '1'='1", "'; DROP TABLE variable; --", "\"quoted\"", std::string("nul\0inside", 10),
      std::string(1 << 20, 'M'), "\xff\xfe not UTF-8 \xc3", "",
  };
  for (const std::string& value : values) {
    ASSERT_EQ(db.insertRow("variable", row({{"userID", 5}, {"variableName", value}, {"variableValue", value}})), 0);
    const ZEValue rows = db.select("variable", "variableName=?", "variableValue", params({value}));
    ASSERT_EQ(rows.getSize(), 1) << value.substr(0, 20);
    EXPECT_EQ(static_cast<const std::string&>(rows[0u][0u]), value);
  }
  EXPECT_EQ(db.select("variable", "", "userID").getSize(), 7);
  EXPECT_EQ(db.getTableNames(), std::vector<std::string>{"variable"});
}

TEST_F(DatabaseTest, NamesAreCheckedAndOneStatementRunsPerCall) {
  const char* badNames[] = {"", "1abc", "a b", "a\"b", "x;DROP TABLE variable", "t--"};
  for (const char* name : badNames) {
    EXPECT_NE(db.createTable(name, "(a int)"), 0) << name;
    EXPECT_NE(db.dropTable(name), 0) << name;
    EXPECT_NE(db.insertRow(name, row({{"a", 1}})), 0) << name;
    EXPECT_NE(db.insertRow("variable", row({{name, 1}})), 0) << name;
    EXPECT_FALSE(db.select("variable", "", name).isValid()) << name;
    EXPECT_NE(db.addColumn("variable", name, "text"), 0) << name;
  }
  EXPECT_NE(db.createTable("t", "(a int); DROP TABLE variable"), 0);
  EXPECT_NE(db.createTable("t", "(a varchar(10))"), 0);  // types outside the list
  EXPECT_NE(db.addColumn("variable", "b", "text; DROP TABLE variable"), 0);
  EXPECT_NE(db.deleteRow("variable", "1=1; DROP TABLE variable"), 0);
  EXPECT_FALSE(db.select("variable", "1=1; DROP TABLE variable", "userID").isValid());
  EXPECT_NE(db.deleteRow("variable", "userID=?"), 0);  // a parameter is missing
  EXPECT_EQ(db.getTableNames(), std::vector<std::string>{"variable"});
  EXPECT_FALSE(db.lastError().empty());
}

// A name that is no column of the table (or no table), one this connection
// never knew or one another connection renamed or dropped since, is an
// error: never read as a text every row would hold.
TEST_F(DatabaseTest, ANameThatIsNoColumnIsAnErrorNeverAText) {
  ASSERT_EQ(db.insertRow("variable", row({{"userID", 1}, {"variableName", "a"}, {"variableValue", "x"}})), 0);
  const auto expectRefused = [&](const char* table, const char* column) {
    SCOPED_TRACE(std::string(column) + " of " + table);
    EXPECT_FALSE(db.select(table, "", column).isValid());
    EXPECT_FALSE(db.selectColumns(table, "", {"userID", column}).isValid());
    EXPECT_FALSE(db.selectColumns(table, "", {column, "userID"}).isValid());
    EXPECT_FALSE(db.intersect(table, column, "", "variable", "variableName", "").isValid());
    EXPECT_NE(db.updateRow(table, row({{column, "y"}}), ""), 0);
    EXPECT_NE(db.insertRow(table, row({{column, "y"}})), 0);
    EXPECT_NE(db.lastError().find(db.path()), std::string::npos) << db.lastError();
  };
  expectRefused("variable", "nosuch");
  expectRefused("nosuchtable", "userID");
  // A caller's condition is its own SQL: read as SQLite's defaults read it.
  EXPECT_EQ(db.select("variable", "variableName = \"nosuch\"", "userID").toString(1), "[]");

  // Another connection (as another process would) renames one column and drops another.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db.path().c_str(), &other), SQLITE_OK);
  sqlite3_busy_timeout(other, 10000);
  ASSERT_EQ(sqlite3_exec(other, "ALTER TABLE variable RENAME COLUMN variableValue TO vv", nullptr, nullptr, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "ALTER TABLE variable DROP COLUMN variableName", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(other);
  expectRefused("variable", "variableValue");
  expectRefused("variable", "variableName");
  EXPECT_EQ(db.selectColumns("variable", "", {"userID", "vv"}).toString(1), "[[1, \"x\"]]");
  EXPECT_EQ(db.getTableNames(), std::vector<std::string>{"variable"});
}

// Tables another program named with quotes of each kind in them.
const std::vector<std::string> kQuotedTables = {"[h]", "a`b", "c\"d", "e`f\"g", "variable"};

void addQuotedTables(const std::string& path) {
  vxtest::runSql(path,
                 "CREATE TABLE \"a`b\" (x int); CREATE TABLE \"c\"\"d\" (x int);"
                 "CREATE TABLE `e``f\"g` (x int); CREATE TABLE \"[h]\" (x int);");
}

// A reset drops every one by its exact name.
TEST_F(DatabaseTest, AResetDropsTablesWhateverQuotesTheirNamesHold) {
  addQuotedTables(db.path());
  EXPECT_EQ(db.getTableNames(), kQuotedTables);
  EXPECT_EQ(db.resetDatabase(), 0) << db.lastError();
  EXPECT_TRUE(db.getTableNames().empty());
}

// The same inside the caller's transaction, but for the tables it keeps;
// its rollback undoes the drops.
TEST_F(DatabaseTest, TheTablesKeptAreLeftAndTheCallersRollbackUndoesTheDrops) {
  addQuotedTables(db.path());
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "rolled back");
    ASSERT_EQ(db.beginTransaction(), 0);
    EXPECT_EQ(db.dropTablesBut({"c\"d", "variable", "none"}), 0) << db.lastError();
    EXPECT_EQ(db.getTableNames(), (std::vector<std::string>{"c\"d", "variable"}));
    EXPECT_EQ(commit ? db.commitTransaction() : db.rollbackTransaction(), 0);
    EXPECT_EQ(ZEDatabaseManager(db.path()).getTableNames(),
              (commit ? std::vector<std::string>{"c\"d", "variable"} : kQuotedTables));
  }
}

TEST_F(DatabaseTest, TransactionsCommitOrRollBack) {
  ASSERT_EQ(db.beginTransaction(), 0);
  db.insertRow("variable", row({{"userID", 1}}));
  EXPECT_EQ(db.rollbackTransaction(), 0);
  EXPECT_EQ(db.select("variable", "", "userID").getSize(), 0);
  ASSERT_EQ(db.beginTransaction(), 0);
  db.insertRow("variable", row({{"userID", 1}}));
  EXPECT_EQ(db.commitTransaction(), 0);
  // Another connection (as another process would) sees the row.
  ZEDatabaseManager other(db.path());
  EXPECT_EQ(other.select("variable", "", "userID").getSize(), 1);
  EXPECT_EQ(other.checkIntegrity(), 0);
}

// A new file that another connection is writing (not yet in WAL mode):
// putting it in WAL mode waits for the writer, as every call does, instead
// of failing at once with "database is locked".
TEST(DatabaseFileTest, WalModeWaitsForAWriterWithinTheBusyTimeout) {
  vxtest::ScratchFolder folder;
  const std::string path = folder.file("new.sqlite");
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &writer), SQLITE_OK);
  // The writer waits for locks as every connection of ours does: its commit
  // can meet the other connection's read lock between two tries.
  sqlite3_busy_timeout(writer, 10000);
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE; CREATE TABLE first (a int);", nullptr, nullptr, nullptr), SQLITE_OK);
  int committed = SQLITE_ERROR;
  std::thread commit([writer, &committed] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    committed = sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
  });
  xu::log::CapturingSink sink;
  {
    ZEDatabaseManager db(path, false, 10000);
    commit.join();
    ASSERT_EQ(committed, SQLITE_OK);
    for (const auto& record : sink.records()) ADD_FAILURE() << record.text;
    EXPECT_EQ(db.getTableNames(), std::vector<std::string>{"first"});
  }
  sqlite3_close(writer);
  // A new connection reads the mode from the file.
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &reader), SQLITE_OK);
  std::string mode;
  sqlite3_exec(
      reader, "PRAGMA journal_mode",
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) = values[0] ? values[0] : "";
        return 0;
      },
      &mode, nullptr);
  EXPECT_EQ(mode, "wal");
  sqlite3_close(reader);
}

// Another program leaves the schema malformed: the tables cannot be listed,
// which is told from a file without tables, and a reset commits nothing.
// Once the schema is whole again, every table is still there.
TEST(DatabaseFileTest, ATableListThatFailsIsNoEmptyOneAndResetsNothing) {
  vxtest::ScratchFolder folder;
  const std::string path = folder.file("t.sqlite");
  {
    ZEDatabaseManager maker(path);
    ASSERT_EQ(maker.createTable("a", "(x int)"), 0);
    ASSERT_EQ(maker.createTable("b", "(x int)"), 0);
  }
  const auto setSchemaOfB = [&](const char* sql) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    sqlite3_busy_timeout(other, 10000);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_prepare_v2(other, "UPDATE sqlite_master SET sql = ? WHERE name = 'b'", -1, &statement, nullptr),
              SQLITE_OK);
    sqlite3_bind_text(statement, 1, sql, -1, SQLITE_STATIC);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << sqlite3_errmsg(other);
    sqlite3_finalize(statement);
    sqlite3_close(other);
  };
  setSchemaOfB("CREATE TABLE b (x int");

  ZEDatabaseManager db(path);
  std::vector<std::string> names = {"untouched"};
  EXPECT_NE(db.getTableNames(names), 0);
  EXPECT_EQ(names, std::vector<std::string>{"untouched"});
  EXPECT_TRUE(db.getTableNames().empty());
  EXPECT_NE(db.resetDatabase(), 0);

  setSchemaOfB("CREATE TABLE b (x int)");
  ZEDatabaseManager again(path);
  EXPECT_EQ(again.getTableNames(names), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
}

TEST(DatabaseFileTest, GarbageFileFailsEveryCallWithoutCrashing) {
  vxtest::ScratchFolder folder;
  const std::string path = folder.file("garbage.sqlite");
  std::ofstream(path, std::ios::binary) << std::string(4096, '\xff');
  ZEDatabaseManager db(path);
  EXPECT_TRUE(db.getTableNames().empty());
  EXPECT_NE(db.createTable("t", "(a int)"), 0);
  EXPECT_NE(db.checkIntegrity(), 0);
  EXPECT_FALSE(db.select("t", "", "a").isValid());
}

}  // namespace
