// SQL the project does not write, over the long-term memory's files: the
// views and triggers another program put there, and an application's
// conditions, read as SQLite's defaults read them (a double-quoted text is
// a text), while every name the project writes stays a name.
#include <gtest/gtest.h>

#include <QString>
#include <boost/make_shared.hpp>
#include <string>

#include "runtime/datamanager.h"
#include "runtime/longtermmemory.h"
#include "runtime_support.h"
#include "zedatabasemanager.h"

using namespace ZE::Dialog;
using ZE::ZEValue;
using vxtest::runSql;

namespace {

ZEValue array(std::initializer_list<ZEValue> elements) {
  ZEValue value;
  value.arraySetSize(0);
  for (const ZEValue& element : elements) value.appendElement(element);
  return value;
}

ZEValue pair(const char* column, const ZEValue& value) { return array({ZEValue(column), value}); }

// In "learning": a view selecting a double-quoted text, a trigger inserting
// one and a trigger whose WHEN compares to one; and a condition of the
// application's own holding double-quoted texts.
TEST(StoreSqlTest, ViewsTriggersAndConditionsReadDoubleQuotedTextsAsTexts) {
  vxtest::ScratchFolder folder;
  auto store = boost::make_shared<LongTermMemory>(folder.path());
  DataManager data(boost::make_shared<vxtest::RecordingMemory>(), PreferenceProviderPtr(), store);
  runSql(folder.file("learning.sqlite"),
         "CREATE TABLE t (k text);"
         "CREATE TABLE log (v text);"
         "CREATE VIEW v AS SELECT \"lit\" AS c FROM t;"
         "CREATE TRIGGER onInsert AFTER INSERT ON t BEGIN INSERT INTO log VALUES (\"trig\"); END;"
         "CREATE TRIGGER onUpdate AFTER UPDATE ON t WHEN new.k = \"x\" BEGIN INSERT INTO log VALUES ('when'); END;");

  EXPECT_TRUE(data.insertRow("learning", "t", array({pair("k", ZEValue("a"))})));
  EXPECT_EQ(data.select("learning", "log", "", "v").toString(1), "[[\"trig\"]]");
  EXPECT_EQ(data.select("learning", "v", "", "c").toString(1), "[[\"lit\"]]");
  EXPECT_EQ(data.select("learning", "t", "k = \"a\"", "k").toString(1), "[[\"a\"]]");
  EXPECT_EQ(data.select("learning", "t", "k = \"b\"", "k").toString(1), "[]");

  EXPECT_TRUE(data.updateRow("learning", "t", array({pair("k", ZEValue("x"))}), "k = ?", array({ZEValue("a")})));
  EXPECT_EQ(data.select("learning", "log", "", "v").toString(1), "[[\"trig\"], [\"when\"]]");
  EXPECT_TRUE(data.updateRow("learning", "t", array({pair("k", ZEValue("y"))}), "k = \"x\""));
  EXPECT_EQ(data.select("learning", "t", "", "k").toString(1), "[[\"y\"]]");
  EXPECT_EQ(data.select("learning", "log", "", "v").getSize(), 2);
  // The names the project quotes are names still.
  EXPECT_FALSE(data.select("learning", "t", "", "lit").isValid());
  EXPECT_FALSE(data.select("learning", "lit", "", "k").isValid());
}

// Another tool audits user.sqlite's "variable" with a trigger inserting a
// double-quoted text: user 1's close stores, and the next user opens.
TEST(StoreSqlTest, AnAuditTriggerOnTheUsersVariablesKeepsSessionsGoing) {
  vxtest::ScratchFolder folder;
  { LongTermMemory firstStart(folder.path()); }  // makes "variable"
  runSql(folder.file("user.sqlite"),
         "CREATE TABLE audit (what text);"
         "CREATE TRIGGER auditInsert AFTER INSERT ON variable BEGIN INSERT INTO audit VALUES (\"stored\"); END;"
         "CREATE TRIGGER auditUpdate AFTER UPDATE ON variable BEGIN INSERT INTO audit VALUES (\"updated\"); END;");
  auto memory = boost::make_shared<vxtest::RecordingMemory>();
  auto store = boost::make_shared<LongTermMemory>(folder.path());
  DataManager data(memory, PreferenceProviderPtr(), store);
  data.setClock(vxtest::fixedNow);
  const QString name = QStringLiteral("user/name");

  ASSERT_FALSE(data.openSession(1, QStringLiteral("enu"), false, QStringLiteral("real")).isEmpty());
  data.insertData(name, QStringLiteral("Ann"));
  EXPECT_TRUE(data.closeSession());
  EXPECT_EQ(store->getData(name, 1).toStdString(), "Ann");
  ASSERT_FALSE(data.openSession(2, QStringLiteral("enu"), false, QStringLiteral("real")).isEmpty());
  EXPECT_EQ(data.getMemoryData(name).toStdString(), "");
  EXPECT_TRUE(data.closeSession());
  ASSERT_FALSE(data.openSession(1, QStringLiteral("enu"), false, QStringLiteral("real")).isEmpty());
  EXPECT_EQ(data.getMemoryData(name).toStdString(), "Ann");
  EXPECT_TRUE(data.closeSession());
  const ZEValue audit = store->select("user", "audit", "what = \"updated\"", "what");
  ASSERT_TRUE(audit.isArray());
  EXPECT_GT(audit.getSize(), 0);
}

}  // namespace
