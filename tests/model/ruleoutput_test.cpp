// What a rule's output walk may change: the bindings and enumerations of the
// output it gives, nothing for an output it fails to give, nothing at all
// when its paths are only listed.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <string>
#include <vector>

#include "compiler/modelrule.h"
#include "model/dialogmodel.h"
#include "runtime/datamanager.h"
#include "runtime/localmemory.h"
#include "semantic_support.h"

using namespace ZE::Dialog;
using semantic_support::records;

namespace {

const char* kOutputs =
    "topic: ~outputs ()\nlanguage: enu\n"
    "concept:(four) [a b c d]\n"
    "u:(failing) $v=one $missing ok\n"
    "u:(assigning) $w=two ok\n"
    "u:(choosing) ^first[\"$x=three $missing\" four]\n"
    "u:(listing) ^enumerate(~four, 2)\n";

class RuleOutputTest : public ::testing::Test {
protected:
  RuleOutputTest() { model.execute(records(kOutputs)); }

  ModelRule* ruleWith(const QString& word) {
    for (ModelRule* rule : model.getRules())
      if (rule->getType() == RuleType::Trigger && rule->getLexicon().contains(word)) return rule;
    ADD_FAILURE() << "no rule with " << word.toStdString();
    return nullptr;
  }
  // The texts of one output, or "-" when the rule gives none.
  std::string output(ModelRule* rule) {
    QList<OutputCommand> out;
    if (!rule->getOutput(out)) {
      EXPECT_TRUE(out.isEmpty());
      return "-";
    }
    QStringList texts;
    for (const OutputCommand& command : out)
      if (command.getType() == OutputType::Text) texts << command.getArgument(0);
    return texts.join(QLatin1Char('|')).toStdString();
  }
  // How many bindings `name` has (each pop uncovers the next).
  int bindings(const QString& name) {
    int count = 0;
    for (; !data->getMemoryVariable(name).isEmpty(); ++count) data->popMemoryVariable(name);
    return count;
  }

  boost::shared_ptr<LocalMemory> memory = boost::make_shared<LocalMemory>();
  DataManagerPtr data = boost::make_shared<DataManager>(memory, PreferenceProviderPtr());
  DialogModel model{data, ServicePtr(), ServicePtr()};
};

TEST_F(RuleOutputTest, AnOutputNotGivenBindsNothing) {
  ModelRule* failing = ruleWith("failing");
  for (int run = 0; run < 3; ++run) {
    EXPECT_EQ(output(failing), "-");
    EXPECT_EQ(bindings("v"), 0) << run;
  }
  // A given output keeps the one binding of its assignment, and only that.
  EXPECT_EQ(output(ruleWith("assigning")), "ok");
  EXPECT_EQ(bindings("w"), 1);
  ModelRule* choosing = ruleWith("choosing");
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(output(choosing), "four");
    EXPECT_EQ(bindings("x"), 0) << run;
  }
}

TEST_F(RuleOutputTest, ListingOutputPathsRunsNoElement) {
  for (const char* word : {"assigning", "listing"}) {
    QList<QList<DlgElement*>> paths;
    ruleWith(word)->getOutputPaths(paths);
    EXPECT_EQ(paths.size(), 1) << word;
  }
  EXPECT_EQ(bindings("w"), 0);
  EXPECT_FALSE(memory->contains("Dialog/Enumerate/Count"));
  // The enumeration starts at its first items.
  EXPECT_EQ(output(ruleWith("listing")), "a \\pau=1000\\ b");
}

TEST_F(RuleOutputTest, ACappedEnumerationCyclesAsTheElementDoes) {
  // Four items two by two: the call after the last two meets the end and
  // gives nothing, the next one starts again.
  ModelRule* listing = ruleWith("listing");
  std::vector<std::string> outputs;
  for (int call = 0; call < 5; ++call) outputs.push_back(output(listing));
  EXPECT_EQ(outputs, (std::vector<std::string>{"a \\pau=1000\\ b", "c \\pau=1000\\ d", "-", "a \\pau=1000\\ b",
                                  "c \\pau=1000\\ d"}));
}

}  // namespace
