// The long-term memory: its databases and tables, user variables and
// concepts stored exactly, damaged files, concurrent writers in one process
// and in several.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <future>
#include <boost/make_shared.hpp>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "runtime/longtermmemory.h"
#include "zedatabasemanager.h"
#include "runtime_support.h"
#include "xu/log.h"

using namespace ZE::Dialog;
using ZE::ZEValue;

namespace {

ZEValue params(std::initializer_list<ZEValue> values) {
  ZEValue array;
  array.arraySetSize(0);
  for (const ZEValue& value : values) array.appendElement(value);
  return array;
}

int rowCount(LongTermMemory& store, int userId, const QString& name) {
  return store.select("user", "variable", "userID=? AND variableName=?", "variableValue",
                      params({userId, name.toStdString()}))
      .getSize();
}

std::vector<std::string> texts(const std::vector<xu::log::Record>& records, const std::string& category) {
  std::vector<std::string> out;
  for (const auto& record : records)
    if (record.category == category) out.push_back(record.text);
  return out;
}

TEST(LongTermMemoryTest, FirstStartCreatesTheDatabasesAndTables) {
  vxtest::ScratchFolder folder;
  const std::string databases = folder.file("databases");  // missing: created
  LongTermMemory store(databases);
  for (const char* name : {"user", "learning", "testLearning"}) {
    EXPECT_TRUE(store.hasDatabase(name));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(databases + "/" + name + ".sqlite"))) << name;
  }
  EXPECT_EQ(store.getTableNames("user"), (std::vector<std::string>{"concept", "readBackTest", "variable"}));
  // The read-back probe has a table of its own: no user has variables yet.
  EXPECT_TRUE(store.getUserList().isEmpty());
  EXPECT_EQ(LongTermMemory::defaultFolder().substr(LongTermMemory::defaultFolder().size() - 10), "/databases");
}

TEST(LongTermMemoryTest, VariablesAreWrittenOnceAndReadBackExactly) {
  vxtest::ScratchFolder folder;
  LongTermMemory store(folder.path());
  const QString name = QStringLiteral("user/name");
  store.insertRow(name, QStringLiteral("first"), 7);
  store.insertRow(name, QStringLiteral("O'Brien \"Bob\""), 7);
  EXPECT_EQ(rowCount(store, 7, name), 1);
  EXPECT_EQ(store.getData(name, 7), QStringLiteral("O'Brien \"Bob\""));
  EXPECT_TRUE(store.getData(QStringLiteral("never"), 7).isEmpty());
  EXPECT_TRUE(store.getData(name, 8).isEmpty());

  const QString hostile[] = {
      QStringLiteral("x' OR '1'='1"), QStringLiteral("a; DELETE FROM variable; --"), QStringLiteral("é \"日本\""),
      QString(QChar(0)) + QStringLiteral("nul"), QString(1 << 20, QLatin1Char('M')),
  };
  for (const QString& text : hostile) {
    store.insertRow(text, text, 9);
    EXPECT_EQ(store.getData(text, 9), text) << text.left(20).toStdString();
  }
  EXPECT_EQ(store.getUserVariables(9).size(), 5);
  EXPECT_EQ(store.getData(name, 7), QStringLiteral("O'Brien \"Bob\""));  // nothing else changed
  EXPECT_EQ(store.getUserList(), (QSet<int>{7, 9}));
  store.removeUserData(9);
  EXPECT_EQ(store.getUserList(), QSet<int>{7});
}

TEST(LongTermMemoryTest, TheReadBackTestLeavesEveryVariableAlone) {
  vxtest::ScratchFolder folder;
  { LongTermMemory(folder.path()).insertRow(QStringLiteral("testDatabase"), QStringLiteral("mine"), 1); }
  LongTermMemory store(folder.path());
  EXPECT_EQ(store.getData(QStringLiteral("testDatabase"), 1), QStringLiteral("mine"));
  EXPECT_EQ(store.getUserVariables(1), QStringList{QStringLiteral("testDatabase")});
}

// The robot-memory keys a close could not remove: a table of their own,
// made with the first, so a database that never had one keeps its tables;
// no user's data, and read back by a store opened anew.
TEST(LongTermMemoryTest, KeysLeftInTheRobotMemoryAreKeptApartFromTheUsers) {
  vxtest::ScratchFolder folder;
  {
    LongTermMemory store(folder.path());
    ASSERT_TRUE(store.insertRow(QStringLiteral("user/name"), QStringLiteral("Ann"), 1));
    LongTermMemory::LeftoverDigests read;
    EXPECT_TRUE(store.readLeftovers(read));
    EXPECT_TRUE(read.isEmpty());
    EXPECT_TRUE(store.dropLeftover(QStringLiteral("user/none")));
    EXPECT_EQ(store.getTableNames("user"), (std::vector<std::string>{"concept", "readBackTest", "variable"}));

    EXPECT_TRUE(store.keepLeftover(QStringLiteral("user/name"), QStringLiteral("d1")));
    EXPECT_TRUE(store.keepLeftover(QStringLiteral("user/name"), QStringLiteral("d2")));  // replaces
    EXPECT_TRUE(store.keepLeftover(QStringLiteral("user/secret"), QStringLiteral("")));
    EXPECT_TRUE(store.keepLeftover(QStringLiteral("user/pet"), std::nullopt));
    EXPECT_TRUE(store.dropLeftover(QStringLiteral("user/pet")));
    EXPECT_TRUE(store.keepLeftover(QStringLiteral("user/code"), std::nullopt));
    store.removeUserData(1);
    EXPECT_EQ(store.getUserList(), QSet<int>());
  }
  LongTermMemory store(folder.path());
  LongTermMemory::LeftoverDigests read;
  ASSERT_TRUE(store.readLeftovers(read));
  EXPECT_EQ(read, (LongTermMemory::LeftoverDigests{{QStringLiteral("user/name"), QStringLiteral("d2")},
                                                   {QStringLiteral("user/secret"), QStringLiteral("")},
                                                   {QStringLiteral("user/code"), std::nullopt}}));
  EXPECT_TRUE(store.getUserList().isEmpty());
}

// The rows a sync writes and drops go in one transaction: with the store
// free all of them (the table made for them), while another connection
// holds it none, after one wait of the busy timeout, not one per row; a
// reader is not held up meanwhile.
TEST(LongTermMemoryTest, LeftoverRowsAreWrittenAndDroppedTogether) {
  vxtest::ScratchFolder folder;
  const int busyTimeoutMs = 500;
  LongTermMemory store(folder.path(), busyTimeoutMs);
  const auto key = [](const char* name) { return QString::fromLatin1(name); };
  const auto rows = [&] {
    LongTermMemory::LeftoverDigests read;
    EXPECT_TRUE(store.readLeftovers(read));
    return read;
  };
  EXPECT_TRUE(store.updateLeftovers({}, {key("user/none")}));  // nothing to drop: no table made
  EXPECT_EQ(store.getTableNames("user"), (std::vector<std::string>{"concept", "readBackTest", "variable"}));
  const LongTermMemory::LeftoverDigests written = {
      {key("user/a"), key("d1")}, {key("user/b"), std::nullopt}, {key("user/c"), key("")}};
  ASSERT_TRUE(store.updateLeftovers(written, {key("user/none")}));
  EXPECT_EQ(rows(), written);

  const LongTermMemory::LeftoverDigests keep = {
      {key("user/a"), key("d9")}, {key("user/d"), key("d4")}, {key("user/e"), std::nullopt}};
  const QSet<QString> drop = {key("user/b"), key("user/c"), key("user/none")};
  {
    ZE::ZEDatabaseManager other(folder.file("user.sqlite"));
    ASSERT_EQ(other.beginTransaction(), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(store.updateLeftovers(keep, drop));
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(elapsed, 1.8 * busyTimeoutMs);
    EXPECT_EQ(rows(), written);
    ASSERT_EQ(other.rollbackTransaction(), 0);
  }
  ASSERT_TRUE(store.updateLeftovers(keep, drop));
  EXPECT_EQ(rows(), keep);
  EXPECT_EQ(LongTermMemory(folder.path()).getTableNames("user"),
            (std::vector<std::string>{"concept", "leftover", "readBackTest", "variable"}));
}

// A reset of the user data keeps what the leftover table says, its rows and
// its mark, whichever call resets: the keys it names are still in the robot
// memory. A table that does not read tells nothing, so the mark alone stays.
TEST(LongTermMemoryTest, AResetOfTheUserDataKeepsWhatWasLeft) {
  using Reset = std::function<bool(LongTermMemory&)>;
  const std::pair<const char*, Reset> resets[] = {
      {"resetDatabase", [](LongTermMemory& store) { return store.resetDatabase("user"); }},
      {"createDatabase with a reset", [](LongTermMemory& store) { return store.createDatabase("user", true); }},
  };
  const LongTermMemory::LeftoverDigests left = {{QStringLiteral("user/a"), QStringLiteral("d1")},
                                                {QStringLiteral("user/b"), std::nullopt}};
  struct Table {
    const char* name;
    bool marked;
    const char* change;  // another program's SQL on the table
    LongTermMemory::LeftoverDigests kept;
  };
  const Table tables[] = {
      {"rows", false, nullptr, left},
      {"rows and the mark", true, nullptr, left},
      {"a column renamed", false, "ALTER TABLE leftover RENAME COLUMN valueDigest TO vd", {}},
      {"a column dropped", true, "ALTER TABLE leftover DROP COLUMN variableName", {}},
  };
  for (const auto& reset : resets) {
    for (const Table& table : tables) {
      SCOPED_TRACE(std::string(reset.first) + ", " + table.name);
      vxtest::ScratchFolder folder;
      {
        LongTermMemory store(folder.path());
        ASSERT_TRUE(store.updateLeftovers(left, {}, false, table.marked));
        ASSERT_TRUE(store.insertRow(QStringLiteral("user/name"), QStringLiteral("Ann"), 1));
        ASSERT_TRUE(store.learnConcept(QStringLiteral("pets"), QStringLiteral("enu"), {QStringLiteral("cat")}));
        ASSERT_TRUE(store.createTable("user", "extra", "(a int)"));
        if (table.change) vxtest::runSql(folder.file("user.sqlite"), table.change);
        ASSERT_TRUE(reset.second(store));
        EXPECT_EQ(store.getTableNames("user"), (std::vector<std::string>{"concept", "leftover", "variable"}));
        EXPECT_TRUE(store.getUserList().isEmpty());
        EXPECT_TRUE(store.getConcepts(QStringLiteral("enu")).isEmpty());
      }
      LongTermMemory later(folder.path());  // what the file holds
      LongTermMemory::LeftoverDigests read;
      bool complete = true;
      ASSERT_TRUE(later.readLeftovers(read, &complete));
      EXPECT_EQ(read, table.kept);
      EXPECT_EQ(complete, !table.marked && !table.change);
    }
  }
}

TEST(LongTermMemoryTest, ConceptsKeepTheirEntriesPerLanguage) {
  vxtest::ScratchFolder folder;
  LongTermMemory store(folder.path());
  xu::log::CapturingSink sink;
  store.learnConcept(QStringLiteral("c"), QStringLiteral("frf"), {QStringLiteral("a"), QStringLiteral("b|c")});
  EXPECT_EQ(texts(sink.records(), "Dialog.LongTermMemory").size(), 1u);  // the separator is reported
  store.learnConcept(QStringLiteral("x' OR '1'='1"), QStringLiteral("frf"), {QStringLiteral("q")});
  store.learnConcept(QStringLiteral("c"), QStringLiteral("enu"), {QStringLiteral("e")});
  store.learnConcept(QStringLiteral("d"), QStringLiteral("frf"), {});
  QHash<QString, QStringList> frf = store.getConcepts(QStringLiteral("frf"));
  EXPECT_EQ(frf.value(QStringLiteral("c")),
            (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
  EXPECT_EQ(frf.value(QStringLiteral("d")), QStringList{QString()});
  EXPECT_EQ(frf.size(), 3);

  store.learnConcept(QStringLiteral("c"), QStringLiteral("frf"), {QStringLiteral("z")});  // replaces
  store.clearConcept(QStringLiteral("x' OR '1'='1"), QStringLiteral("frf"));  // that one only
  frf = store.getConcepts(QStringLiteral("frf"));
  EXPECT_EQ(frf.keys().size(), 2);
  EXPECT_EQ(frf.value(QStringLiteral("c")), QStringList{QStringLiteral("z")});
  EXPECT_EQ(store.getConcepts(QStringLiteral("enu")).size(), 1);
  store.clearConcepts();
  EXPECT_TRUE(store.getConcepts(QStringLiteral("frf")).isEmpty());
  EXPECT_TRUE(store.getConcepts(QStringLiteral("enu")).isEmpty());
}

TEST(LongTermMemoryTest, OperationsOnAnUnknownDatabaseFail) {
  vxtest::ScratchFolder folder;
  LongTermMemory store(folder.path());
  xu::log::CapturingSink sink;
  EXPECT_FALSE(store.createTable("other", "t", "(a int)"));
  EXPECT_FALSE(store.deleteRow("other", "t", ""));
  EXPECT_FALSE(store.resetDatabase("other"));
  EXPECT_TRUE(store.getTableNames("other").empty());
  const ZEValue selected = store.select("other", "t", "", "a");
  EXPECT_TRUE(selected.isString());
  EXPECT_EQ(static_cast<const std::string&>(selected), "");
  EXPECT_EQ(texts(sink.records(), "ZEDbManager"), std::vector<std::string>(5, "Cannot find database other"));
  // Names reach a path only when they are identifiers.
  EXPECT_FALSE(store.createDatabase("../escape"));
  EXPECT_TRUE(store.createDatabase("extra"));
  EXPECT_TRUE(QFile::exists(QString::fromStdString(folder.file("extra.sqlite"))));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(folder.path() + "/../escape.sqlite")));
  // A reset user database gets its tables back.
  store.insertRow(QStringLiteral("v"), QStringLiteral("1"), 3);
  EXPECT_TRUE(store.resetDatabase("user"));
  EXPECT_EQ(store.getTableNames("user"), (std::vector<std::string>{"concept", "variable"}));
  EXPECT_TRUE(store.getData(QStringLiteral("v"), 3).isEmpty());
}

TEST(LongTermMemoryTest, WithoutAFolderNothingIsStoredAnywhere) {
  // The default folder is empty when there is no user data folder (no home
  // folder): nothing is written, neither at the root nor here.
  xu::log::CapturingSink sink;
  LongTermMemory store("");
  EXPECT_FALSE(store.hasDatabase("user"));
  EXPECT_FALSE(store.insertRow(QStringLiteral("v"), QStringLiteral("1"), 3));
  EXPECT_FALSE(store.createDatabase("extra"));
  for (const char* file : {"/user.sqlite", "user.sqlite", "/extra.sqlite", "extra.sqlite"})
    EXPECT_FALSE(QFile::exists(QString::fromUtf8(file))) << file;
  const std::vector<std::string> errors = texts(sink.records(), "ZEDbManager");
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.front(),
            "No folder for the databases (there is no user data folder: no home folder): nothing is stored");
}

// A damaged user database is set aside (kept for recovery by hand) and re-created.
void expectRecovery(const vxtest::ScratchFolder& folder) {
  xu::log::CapturingSink sink;
  LongTermMemory store(folder.path());
  EXPECT_EQ(texts(sink.records(), "Dialog.LongTermMemory"),
            (std::vector<std::string>{"User database corrupted", "User database re-creation succeed"}));
  // The damaged file stays beside the new one (with its WAL files, if any).
  const QStringList kept = QDir(QString::fromStdString(folder.path()))
                               .entryList({QStringLiteral("user.sqlite.damaged-*")})
                               .filter(QRegularExpression(QStringLiteral("damaged-\\d{14}$")));
  EXPECT_EQ(kept.size(), 1) << kept.join(QLatin1Char(' ')).toStdString();
  store.insertRow(QStringLiteral("v"), QStringLiteral("ok"), 2);
  EXPECT_EQ(store.getData(QStringLiteral("v"), 2), QStringLiteral("ok"));
}

TEST(LongTermMemoryRecoveryTest, GarbageFileIsSetAsideAndReplaced) {
  vxtest::ScratchFolder folder;
  std::ofstream(folder.file("user.sqlite"), std::ios::binary) << std::string(1024, '\xff');
  expectRecovery(folder);
}

TEST(LongTermMemoryRecoveryTest, FileTruncatedMidPageIsSetAsideAndReplaced) {
  vxtest::ScratchFolder folder;
  {
    LongTermMemory store(folder.path());
    for (int i = 0; i < 40; ++i) store.insertRow(QStringLiteral("v%1").arg(i), QString(300, QLatin1Char('x')), i);
  }
  const QString file = QString::fromStdString(folder.file("user.sqlite"));
  const qint64 size = QFileInfo(file).size();
  ASSERT_GT(size, 4 * 4096);
  ASSERT_TRUE(QFile::resize(file, size / 2 + 1000));
  expectRecovery(folder);
}

// The keys left went with the file set aside: the new file's table says so
// until it is settled, and reads no key of its own meanwhile.
TEST(LongTermMemoryRecoveryTest, TheLeftoverTableOfAFileSetAsideIsIncompleteUntilSettled) {
  vxtest::ScratchFolder folder;
  std::ofstream(folder.file("user.sqlite"), std::ios::binary) << std::string(1024, '\xff');
  const QString key = QStringLiteral("user/secret");
  {
    LongTermMemory store(folder.path());
    LongTermMemory::LeftoverDigests read;
    bool complete = true;
    ASSERT_TRUE(store.readLeftovers(read, &complete));
    EXPECT_FALSE(complete);
    EXPECT_TRUE(read.isEmpty());
    ASSERT_TRUE(store.updateLeftovers({{key, std::nullopt}}, {}));  // not settled: still incomplete
    ASSERT_TRUE(store.readLeftovers(read, &complete));
    EXPECT_FALSE(complete);
  }
  LongTermMemory store(folder.path());  // a later start: the mark is in the file
  LongTermMemory::LeftoverDigests read;
  bool complete = true;
  ASSERT_TRUE(store.readLeftovers(read, &complete));
  EXPECT_FALSE(complete);
  EXPECT_EQ(read, (LongTermMemory::LeftoverDigests{{key, std::nullopt}}));
  ASSERT_TRUE(store.updateLeftovers({}, {}, true));
  read.clear();
  ASSERT_TRUE(store.readLeftovers(read, &complete));
  EXPECT_TRUE(complete);
  EXPECT_EQ(read, (LongTermMemory::LeftoverDigests{{key, std::nullopt}}));
}

// A store whose tables cannot be listed (here user.sqlite is a folder, so
// no database opens) tells nothing of the keys left: the table does not
// read, and no write or drop of its rows is answered as done.
TEST(LongTermMemoryRecoveryTest, TheLeftoverTableOfAStoreOutOfReachDoesNotRead) {
  vxtest::ScratchFolder folder;
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder.file("user.sqlite"))));
  LongTermMemory store(folder.path(), 100);
  LongTermMemory::LeftoverDigests read;
  bool complete = true;
  EXPECT_FALSE(store.readLeftovers(read, &complete));
  EXPECT_TRUE(read.isEmpty());
  EXPECT_FALSE(store.dropLeftover(QStringLiteral("user/secret")));
  EXPECT_FALSE(store.updateLeftovers({}, {}, true));
  EXPECT_FALSE(store.keepLeftover(QStringLiteral("user/secret"), std::nullopt));
}

QStringList setAside(const vxtest::ScratchFolder& folder) {
  return QDir(QString::fromStdString(folder.path())).entryList({QStringLiteral("*.damaged-*")});
}

// Another connection (as another process would) holds the write lock past
// the busy timeout: the start reports it and keeps the file, which both go on
// using.
TEST(LongTermMemoryRecoveryTest, ABusyDatabaseIsReportedAndKept) {
  vxtest::ScratchFolder folder;
  { LongTermMemory(folder.path()).insertRow(QStringLiteral("user/name"), QStringLiteral("Ann"), 5); }
  ZE::ZEDatabaseManager other(folder.file("user.sqlite"));
  ASSERT_EQ(other.beginTransaction(), 0);
  xu::log::CapturingSink sink;
  LongTermMemory store(folder.path(), 100);
  EXPECT_TRUE(setAside(folder).isEmpty()) << setAside(folder).join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(store.hasDatabase("user"));
  bool busy = false;
  for (const auto& record : sink.records()) {
    EXPECT_NE(record.text, "User database corrupted");
    busy = busy || (record.category == "Dialog.LongTermMemory" && record.level == xu::log::LogLevel_Error &&
                    record.text.find(" is busy: ") != std::string::npos);
  }
  EXPECT_TRUE(busy);

  ASSERT_EQ(other.insertRow("variable", params({params({"userID", 6}), params({"variableName", "x"}),
                                                params({"variableValue", "y"})})),
            0);
  ASSERT_EQ(other.commitTransaction(), 0);
  EXPECT_EQ(store.getData(QStringLiteral("user/name"), 5), QStringLiteral("Ann"));
  EXPECT_EQ(store.getData(QStringLiteral("x"), 6), QStringLiteral("y"));
}

// Two first starts on one empty folder: the other one creates the tables
// (and the read-back probe's) while this one looks for them. Neither logs an
// error, and both use the file.
TEST(LongTermMemoryConcurrencyTest, AFirstStartBesideAnotherFindsItsTablesWithoutAnError) {
  vxtest::ScratchFolder folder;
  // A transaction belongs to the thread that began it.
  std::promise<void> created;
  std::thread other([&] {
    ZE::ZEDatabaseManager db(folder.file("user.sqlite"));
    EXPECT_EQ(db.beginTransaction(), 0);
    EXPECT_EQ(db.createTable("variable", "(userID int, variableName text, variableValue text)"), 0);
    EXPECT_EQ(db.createTable("concept", "(language text, conceptName text, conceptContent text)"), 0);
    EXPECT_EQ(db.createTable("readBackTest", "(value text)"), 0);
    created.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(db.commitTransaction(), 0);
  });
  created.get_future().wait();
  xu::log::CapturingSink sink;
  LongTermMemory store(folder.path(), 10000);
  other.join();
  for (const auto& record : sink.records()) EXPECT_GT(record.level, xu::log::LogLevel_Warning) << record.text;
  EXPECT_TRUE(store.hasDatabase("user"));
  store.insertRow(QStringLiteral("name"), QStringLiteral("Ann"), 3);
  EXPECT_EQ(store.getData(QStringLiteral("name"), 3), QStringLiteral("Ann"));
  EXPECT_EQ(store.getTableNames("user"), (std::vector<std::string>{"concept", "readBackTest", "variable"}));
}

// Eight threads over two stores of one folder (two connections, as two
// processes would have) write and read the same users at once.
TEST(LongTermMemoryConcurrencyTest, WritersOfTheSameUsersLoseNothingAndDuplicateNothing) {
  vxtest::ScratchFolder folder;
  auto first = boost::make_shared<LongTermMemory>(folder.path());
  auto second = boost::make_shared<LongTermMemory>(folder.path());
  constexpr int kThreads = 8;
  constexpr int kRounds = 12;
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      LongTermMemory& store = t % 2 ? *second : *first;
      ++ready;
      while (ready < kThreads) std::this_thread::yield();
      for (int r = 0; r < kRounds; ++r) {
        const QString value = QStringLiteral("t%1r%2").arg(t).arg(r);
        store.insertRow(QStringLiteral("shared"), value, r % 2);
        store.insertRow(QStringLiteral("own%1").arg(t), value, r % 2);
        store.learnConcept(QStringLiteral("concept"), QStringLiteral("enu"), {value});
        const QString read = store.getData(QStringLiteral("shared"), r % 2);
        EXPECT_TRUE(read.startsWith(QLatin1Char('t'))) << read.toStdString();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int user : {0, 1}) {
    EXPECT_EQ(rowCount(*first, user, QStringLiteral("shared")), 1);
    const QString shared = first->getData(QStringLiteral("shared"), user);
    EXPECT_TRUE(shared.contains(QRegularExpression(QStringLiteral("^t[0-7]r\\d+$")))) << shared.toStdString();
    EXPECT_EQ(shared.section(QLatin1Char('r'), 1).toInt() % 2, user);
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_EQ(rowCount(*second, user, QStringLiteral("own%1").arg(t)), 1);
      // Each thread's last write for this user is the one that stays.
      EXPECT_EQ(second->getData(QStringLiteral("own%1").arg(t), user),
                QStringLiteral("t%1r%2").arg(t).arg(kRounds - 2 + user));
    }
  }
  EXPECT_EQ(first->select("user", "concept", "", "conceptName").getSize(), 1);
}

// Run by the test below in child processes; skipped otherwise.
TEST(LongTermMemoryProcessTest, ChildWriter) {
  const QByteArray folder = qgetenv("VX_LTM_CHILD_FOLDER");
  if (folder.isEmpty()) GTEST_SKIP() << "runs only as a child of WritersInTwoProcessesLoseNothing";
  const int id = qEnvironmentVariableIntValue("VX_LTM_CHILD_ID");
  LongTermMemory store(folder.toStdString());
  for (int r = 0; r < 20; ++r) {
    store.insertRow(QStringLiteral("mine%1").arg(r), QStringLiteral("c%1v%2").arg(id).arg(r), 100 + id);
    store.insertRow(QStringLiteral("shared"), QStringLiteral("c%1v%2").arg(id).arg(r), 1000);
  }
  store.learnConcept(QStringLiteral("from%1").arg(id), QStringLiteral("enu"), {QStringLiteral("e%1").arg(id)});
}

TEST(LongTermMemoryProcessTest, WritersInTwoProcessesLoseNothing) {
  vxtest::ScratchFolder folder;
  { LongTermMemory created(folder.path()); }
  std::vector<std::unique_ptr<QProcess>> children;
  for (int id = 0; id < 2; ++id) {
    auto child = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VX_LTM_CHILD_FOLDER"), QString::fromStdString(folder.path()));
    environment.insert(QStringLiteral("VX_LTM_CHILD_ID"), QString::number(id));
    child->setProcessEnvironment(environment);
    child->start(QStringLiteral("/proc/self/exe"),
                 {QStringLiteral("--gtest_filter=LongTermMemoryProcessTest.ChildWriter")});
    children.push_back(std::move(child));
  }
  for (auto& child : children) {
    ASSERT_TRUE(child->waitForFinished(60000));
    EXPECT_EQ(child->exitCode(), 0) << child->readAllStandardOutput().toStdString();
  }
  // A later process reads everything both wrote.
  LongTermMemory store(folder.path());
  for (int id = 0; id < 2; ++id) {
    EXPECT_EQ(store.getUserVariables(100 + id).size(), 20);
    for (int r = 0; r < 20; ++r)
      EXPECT_EQ(store.getData(QStringLiteral("mine%1").arg(r), 100 + id), QStringLiteral("c%1v%2").arg(id).arg(r));
  }
  EXPECT_EQ(rowCount(store, 1000, QStringLiteral("shared")), 1);
  EXPECT_TRUE(store.getData(QStringLiteral("shared"), 1000).endsWith(QStringLiteral("v19")));
  EXPECT_EQ(store.getConcepts(QStringLiteral("enu")).size(), 2);
}

}  // namespace
