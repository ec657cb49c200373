// Gotos: valid while an active rule carries the target tag, looked up in the
// goto's own topic or in a named one, and never before the tag table is given.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "compiler/modelrule.h"
#include "compiler/rulemanager.h"
#include "elements/dlggoto.h"
#include "elements/dlgtag.h"
#include "runtime_support.h"

using namespace ZE::Dialog;
using namespace ZE::Dialog::test;

namespace {

const QString kEnu = QStringLiteral("enu");

class GotoTest : public ::testing::Test {
protected:
  GotoTest() {
    rules->newRuleTree(kEnu, "home");
    // Two rules carry "ask" in topic "home", one carries "ask" in "other".
    for (const char* topic : {"home", "home", "other"}) {
      ModelRule* rule = rules->createRule(1, 1, RuleType::Proposal, 0, RuleModel::Standard);
      manager.getTag("ask", kEnu, topic, rule->getId());
      ids.append(rule->getId());
    }
  }
  DlgGoto* jump(int id, const QStringList& arguments, const QString& topic = "home") {
    return withArguments(manager.createGoto(id, kEnu, topic), manager, arguments);
  }
  void activate(int index, bool on) { rules->get(ids.at(index))->setActive(on); }

  boost::shared_ptr<RuleManager> rules = boost::make_shared<RuleManager>();
  DlgElementManager manager{DataManagerPtr(), rules};
  QList<int> ids;
};

TEST_F(GotoTest, ValidWhileATargetRuleIsActive) {
  DlgGoto* proposal = jump(12, {"ask"});
  EXPECT_FALSE(proposal->isValid());
  OutputCommand command = proposal->instantiate();
  EXPECT_EQ(command.getType(), 19);
  EXPECT_EQ(command.getArguments(), QStringList{"goto"});
  EXPECT_TRUE(proposal->match(QString()));  // passes whatever its target

  activate(1, true);
  command = proposal->instantiate();
  EXPECT_EQ(command.getType(), 12);
  EXPECT_EQ(command.getArguments(), QStringList{"ask"});
  EXPECT_EQ(command.getSourceText(), QStringLiteral("home"));
  activate(1, false);
  EXPECT_FALSE(proposal->isValid());
  // A rule of the same tag in another topic does not count.
  activate(2, true);
  EXPECT_FALSE(proposal->isValid());
}

TEST_F(GotoTest, TargetTable) {
  activate(2, true);  // only "other"'s rule is active
  const struct {
    int id;
    QStringList arguments;
    const char* topic;
    bool valid;
  } cases[] = {
      {50, {"other", "ask"}, "home", true},   // topic, then tag
      {50, {"ask"}, "other", true},           // one argument: the own topic
      {50, {"ask"}, "home", false},
      {13, {"other", "ask"}, "home", false},  // only "topictag" names a topic
      {13, {"ask"}, "other", true},
      {12, {"missing"}, "other", false},
      {50, {"nowhere", "ask"}, "home", false},
      {12, {}, "other", false},
  };
  const int tagCount = manager.getTags()->value(kEnu).size();
  for (const auto& c : cases) {
    DlgGoto* target = jump(c.id, c.arguments, c.topic);
    EXPECT_EQ(target->isValid(), c.valid) << c.id << " " << c.arguments.join(",").toStdString();
    EXPECT_EQ(target->instantiate().getType(), c.valid ? c.id : 19);
  }
  // The lookups created nothing.
  EXPECT_EQ(manager.getTags()->value(kEnu).size(), tagCount);
  EXPECT_FALSE(manager.getTags()->contains("frf"));
}

TEST_F(GotoTest, NoTableNoRuleManagerNoTarget) {
  activate(0, true);
  DlgGoto loaded(12, kEnu, "home", nullptr, rules);  // as after loading
  loaded.addArgument(text(manager, "ask"));
  EXPECT_EQ(loaded.instantiate().getType(), 19);
  loaded.setTagTable(manager.getTags());
  EXPECT_EQ(loaded.instantiate().getType(), 12);

  // The manager hands its table to every goto it holds.
  DlgGoto* held = jump(12, {"ask"});
  held->setTagTable(nullptr);
  EXPECT_FALSE(held->isValid());
  manager.setServices(DataManagerPtr(), ServicePtr(), ServicePtr());
  EXPECT_TRUE(held->isValid());

  DlgElementManager withoutRules;
  withoutRules.getTag("ask", kEnu, "home", 0);
  EXPECT_FALSE(withArguments(withoutRules.createGoto(12, kEnu, "home"), withoutRules, {"ask"})
                   ->isValid());
  EXPECT_TRUE(held->isType(17));
  EXPECT_FALSE(held->isType(9));
}

}  // namespace
