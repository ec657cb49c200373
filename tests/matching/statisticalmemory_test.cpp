// Running out of memory while a statistical model is read is a refusal, not
// an exception: whichever allocation of setModel and of the snapshot load
// fails, both calls return and the model can be loaded again afterwards.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "../support/failing_new.h"
#include "datafolder.h"
#include "matching/statisticalsim.h"
#include "modelfolder.h"
#include "xu/log.h"

using namespace ZE::Dialog;

TEST(StatisticalSimMemory, AnAllocationThatFailsWhileTheModelIsReadIsLogged) {
  QTemporaryDir dir;
  const TemporaryDataFolder data;
  const std::string root = dir.path().toStdString();
  const std::map<int, std::vector<std::string>> rules = {{1, {"a", "c"}}, {2, {"a"}}};
  writeModelFolder(root, "xxx", handModel(), "0\n1\na c\n0.5 0.5\n1\n2\na\n1 0\n");
  xu::log::CapturingSink sink;
  long failures = 0;
  bool outOfMemoryLogged = false;
  for (long n = 0;; ++n) {
    SCOPED_TRACE(n);
    sink.clear();
    StatisticalSim sim;
    // The rules go by value: copied here, not by an allocation of the load.
    std::map<int, std::vector<std::string>> argument = rules;
    failing_new::failAt(n);
    EXPECT_NO_THROW(sim.setModel(root, "xxx"));
    EXPECT_NO_THROW(sim.loadDialogVectorsFromFile("index", std::move(argument), "xxx", false));
    const bool failed = failing_new::stop();
    for (const auto& record : sink.records())
      outOfMemoryLogged |= record.level == 2 && record.text.find("Out of memory") != std::string::npos;

    ASSERT_TRUE(sim.setModel(root, "xxx"));
    ASSERT_TRUE(sim.loadDialogVectorsFromFile("index", rules, "xxx", false));
    sim.enableRules({1, 2}, "xxx");
    std::vector<SimilarityGroup> groups;
    ASSERT_EQ(sim.matchInput("a", groups, "xxx"), 1);
    ASSERT_FALSE(groups.empty());
    EXPECT_EQ(groups[0].rules, std::vector<int>{2});
    if (!failed) break;
    ++failures;
  }
  // Every allocation of the two loads was made to fail once.
  EXPECT_GT(failures, 20);
  EXPECT_TRUE(outOfMemoryLogged);
}
