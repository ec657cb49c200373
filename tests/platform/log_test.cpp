#include <gtest/gtest.h>

#include "xu/logstream.h"

namespace {

struct LevelGuard {
  explicit LevelGuard(const char* name) : name(name) {}
  ~LevelGuard() { xu::log::setLevel(name, xu::log::LogLevel_Info); }
  const char* name;
};

int composed = 0;
std::string expensive() {
  ++composed;
  return "composed";
}

}  // namespace

namespace ZE {
namespace Dialog {
struct Probe {
  void run(xu::log::CategoryHandle category) { XU_LOG_WARNING(category) << "warn " << 3; }
};
}  // namespace Dialog
}  // namespace ZE

TEST(Log, MessageBelowLevelIsNeverComposed) {
  LevelGuard guard("Test.Quiet");
  xu::log::CategoryHandle category = xu::log::addCategory("Test.Quiet");
  xu::log::setLevel("Test.Quiet", xu::log::LogLevel_Warning);
  xu::log::CapturingSink sink;
  composed = 0;
  XU_LOG_INFO(category) << expensive();
  XU_LOG_VERBOSE(category) << expensive();
  EXPECT_EQ(composed, 0);
  EXPECT_TRUE(sink.records().empty());
  XU_LOG_ERROR(category) << expensive();
  EXPECT_EQ(composed, 1);
  ASSERT_EQ(sink.records().size(), 1u);
}

TEST(Log, RecordCarriesLevelCategoryFunctionAndText) {
  xu::log::CategoryHandle category = xu::log::addCategory("Test.Record");
  xu::log::CapturingSink sink;
  ZE::Dialog::Probe().run(category);
  auto records = sink.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, 3);
  EXPECT_EQ(records[0].category, "Test.Record");
  EXPECT_EQ(records[0].function, "ZE::Dialog::Probe::run");
  EXPECT_EQ(records[0].text, "warn 3");
  EXPECT_GT(records[0].line, 0);
}

TEST(Log, AddCategoryIsIdempotentAndDefaultsToInfo) {
  xu::log::CategoryHandle a = xu::log::addCategory("Test.Same");
  EXPECT_EQ(a, xu::log::addCategory("Test.Same"));
  EXPECT_EQ(a->level.load(), xu::log::LogLevel_Info);
}

TEST(Log, LevelSpecSetsDefaultAndPerCategory) {
  LevelGuard g1("Test.SpecA");
  LevelGuard g2("Test.SpecB");
  xu::log::CategoryHandle a = xu::log::addCategory("Test.SpecA");
  xu::log::CategoryHandle b = xu::log::addCategory("Test.SpecB");
  ASSERT_TRUE(xu::log::applyLevelSpec("2,Test.SpecB=5"));
  EXPECT_EQ(a->level.load(), 2);
  EXPECT_EQ(b->level.load(), 5);
  EXPECT_EQ(xu::log::addCategory("Test.SpecLater")->level.load(), 2);
  EXPECT_FALSE(xu::log::applyLevelSpec("Test.SpecA=loud"));
  EXPECT_EQ(a->level.load(), 2) << "a malformed spec changes nothing";
  xu::log::setAllLevels(xu::log::LogLevel_Info);
}

TEST(Log, QualifiedFunctionNames) {
  struct Case { const char* pretty; const char* expected; };
  const Case cases[] = {
      {"void ZE::Dialog::ContentTester::generateSentences(int)", "ZE::Dialog::ContentTester::generateSentences"},
      {"int main(int, char**)", "main"},
      {"ZE::Dialog::Foo::Foo()", "ZE::Dialog::Foo::Foo"},
      {"QList<int> ZE::Dialog::Rule::ids() const", "ZE::Dialog::Rule::ids"},
      {"bool ZE::Dialog::Nfa::operator()(int)", "ZE::Dialog::Nfa::operator()"},
  };
  for (const Case& c : cases) EXPECT_EQ(xu::log::qualifiedFunction(c.pretty), c.expected) << c.pretty;
}
