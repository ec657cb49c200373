/*
 * Tests the xu logging macros and helpers. It checks that levels are tested before a message is
 * composed, that the macros act as one statement, and that formatRecord escapes control
 * characters. It also covers how categories and level specs set levels, and that logging survives
 * failed allocations and static destruction. The global operator new below throws once a request
 * reaches failAllocationsFrom, so a test can make memory run out on demand.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "xu/eventloop.h"
#include "xu/logstream.h"

// Every allocation through `new` of at least this many bytes fails (as when
// memory runs out); none by default.
static std::atomic<std::size_t> failAllocationsFrom{static_cast<std::size_t>(-1)};

// Replaces the allocator for the whole test binary. A request of failAllocationsFrom bytes or more
// throws bad_alloc, and any other goes to malloc. A size of 0 asks malloc for 1 byte, so an empty
// request still gets a block.
void* operator new(std::size_t size) {
  if (size >= failAllocationsFrom.load(std::memory_order_relaxed)) throw std::bad_alloc();
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}
// Every block comes from malloc, so both the plain and the sized delete release it with free.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

// Puts the named category back to Info when the test ends, even when a failed ASSERT has returned
// early.
struct LevelGuard {
  explicit LevelGuard(const char* name) : name(name) {}
  ~LevelGuard() { xu::log::setLevel(name, xu::log::LogLevel_Info); }
  const char* name;
};

// Counts calls to expensive(), so a test can tell whether the operands after << were evaluated at
// all.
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

// The category is set to Warning, so the Info and Verbose lines must not call expensive(): the
// level is tested before any operand is evaluated. Only the Error line composes, which leaves
// composed at 1 and one record in the sink.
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

TEST(Log, OneStatementWhereverItStands) {
  // Unbraced under an `if` with an `else`: the `else` stays the caller's.
  xu::log::CategoryHandle category = xu::log::addCategory("Test.Statement");
  xu::log::CapturingSink sink;
  for (bool first : {true, false})
    if (first)
      XU_LOG_INFO(category) << "first";
    else
      XU_LOG_WARNING(category) << "second";
  // Exactly two records, in order, show that each pass logged once and that the else stayed bound
  // to the loop's if.
  const auto records = sink.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].text, "first");
  EXPECT_EQ(records[1].text, "second");
}

TEST(Log, ControlCharactersAreEscapedSoAMessageStaysOneLine) {
  // The NUL case is built with an explicit length of 7, because a plain literal would end at its
  // embedded zero byte.
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"x\n[E] Fake.Category: forged line_enu.top", "x\\n[E] Fake.Category: forged line_enu.top"},
      {"a\r\tb\x1b[31mc\x7f", "a\\r\\tb\\x1b[31mc\\x7f"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"next line \xC2\x85, csi \xC2\x9B", "next line \\u0085, csi \\u009b"},
      {"\xC3\xA9t\xC3\xA9 \xC2\xA0 \\n", "\xC3\xA9t\xC3\xA9 \xC2\xA0 \\n"},  // printable text as it is
      {"cut \xC2", "cut \xC2"},
  };
  for (const auto& c : cases) {
    xu::log::Record record;
    record.level = xu::log::LogLevel_Error;
    record.category = "Test.Escape";
    record.text = c.text;
    EXPECT_EQ(xu::log::formatRecord(record), "[E] Test.Escape: " + c.shown);
  }
}

// A warning record carries level 3, the category name, and the function qualified by namespace and
// class without return type or parameters. It also carries the streamed text and a positive line
// number.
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

// A bare number sets every category, and also the default for categories registered later;
// name=number sets one category. Here A and SpecLater get 2 and B gets 5. A non-numeric level
// makes the whole spec fail and leaves every level as it was.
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

// These tests map the levels as Error 2, Warning 3, Info 4 and Verbose 5. A personal category
// starts at Warning, and a bare default does not raise it; only an entry naming it lifts it, here
// to Info.
TEST(Log, PersonalCategoriesShowInformationOnlyWhenNamed) {
  xu::log::CategoryHandle personal = xu::log::addPersonalCategory("Test.Heard.personalData");
  EXPECT_EQ(personal->level.load(), xu::log::LogLevel_Warning);
  ASSERT_TRUE(xu::log::applyLevelSpec("5"));
  EXPECT_EQ(personal->level.load(), xu::log::LogLevel_Warning);
  ASSERT_TRUE(xu::log::applyLevelSpec("5,Test.Heard.personalData=4"));
  EXPECT_EQ(personal->level.load(), xu::log::LogLevel_Info);
  // setAllLevels lowers a personal category like any other, but raising all categories to Info
  // leaves it at Warning.
  xu::log::setAllLevels(xu::log::LogLevel_Error);
  EXPECT_EQ(personal->level.load(), xu::log::LogLevel_Error);
  xu::log::setAllLevels(xu::log::LogLevel_Info);
  EXPECT_EQ(personal->level.load(), xu::log::LogLevel_Warning);
  // An ordinary category registered again as personal becomes one.
  xu::log::CategoryHandle later = xu::log::addCategory("Test.Later.personalData");
  EXPECT_EQ(later->level.load(), xu::log::LogLevel_Info);
  EXPECT_EQ(xu::log::addPersonalCategory("Test.Later.personalData"), later);
  EXPECT_EQ(later->level.load(), xu::log::LogLevel_Warning);
  // A program whose messages there are not personal makes it ordinary again;
  // an entry naming it still wins.
  ASSERT_TRUE(xu::log::applyLevelSpec("Test.Later.personalData=2"));
  // Once made ordinary, a category takes the level an ordinary one would have. The entry =2
  // applied above gives this category Error. The other category then reads Info, and a bare 5
  // raises it to Verbose.
  xu::log::treatAsOrdinary("Test.Later.personalData");
  EXPECT_EQ(later->level.load(), xu::log::LogLevel_Error);
  xu::log::treatAsOrdinary("Test.Heard.personalData");
  EXPECT_EQ(personal->level.load(), xu::log::LogLevel_Info);
  ASSERT_TRUE(xu::log::applyLevelSpec("5"));
  EXPECT_EQ(personal->level.load(), xu::log::LogLevel_Verbose);
  xu::log::setAllLevels(xu::log::LogLevel_Info);
}

// At a threshold of 1, every allocation fails, so not even the first fragment is kept and the
// message is dropped. At 4096 the short fragments fit, but appending the 64 KiB string cannot. The
// text therefore stops there: it starts with "start ", stays under 4096 bytes and lacks " end".
TEST(Log, AMessageThatCannotBeComposedIsCutOrDroppedAndNothingThrows) {
  // Errors are logged in catch blocks and on threads, often because memory
  // ran out: composing must neither throw nor end the process.
  xu::log::CategoryHandle category = xu::log::addCategory("Test.NoMemory");
  xu::log::CapturingSink sink;
  const std::string big(1 << 16, 'x');
  // Nothing can be allocated: the message is dropped.
  EXPECT_NO_THROW({
    failAllocationsFrom = 1;
    XU_LOG_ERROR(category) << "Cannot write " << QStringLiteral("out/a.slm") << ": " << big << std::string("!");
    failAllocationsFrom = static_cast<std::size_t>(-1);
  });
  EXPECT_TRUE(sink.records().empty());
  // Only large blocks fail: the message is cut where it could not grow.
  EXPECT_NO_THROW({
    failAllocationsFrom = 4096;
    XU_LOG_ERROR(category) << "start " << big << " end";
    failAllocationsFrom = static_cast<std::size_t>(-1);
  });
  ASSERT_EQ(sink.records().size(), 1u);
  const std::string cut = sink.records()[0].text;
  EXPECT_EQ(cut.rfind("start ", 0), 0u);
  EXPECT_LT(cut.size(), 4096u);
  EXPECT_EQ(cut.find(" end"), std::string::npos);
  // Then messages are whole again.
  XU_LOG_ERROR(category) << "whole " << 1;
  ASSERT_EQ(sink.records().size(), 2u);
  EXPECT_EQ(sink.records()[1].text, "whole 1");
}

// qualifiedFunction reduces GCC-style pretty function strings to the qualified name. It drops the
// return type, static, the parameters, const and the [with ...] suffix. It keeps the () of
// operator(), the target type of a conversion operator, and symbols such as < and ->. A name that
// merely contains Operator is not treated as an operator.
TEST(Log, QualifiedFunctionNames) {
  struct Case { const char* pretty; const char* expected; };
  const Case cases[] = {
      {"void ZE::Dialog::ContentTester::generateSentences(int)", "ZE::Dialog::ContentTester::generateSentences"},
      {"int main(int, char**)", "main"},
      {"ZE::Dialog::Foo::Foo()", "ZE::Dialog::Foo::Foo"},
      {"QList<int> ZE::Dialog::Rule::ids() const", "ZE::Dialog::Rule::ids"},
      {"bool ZE::Dialog::Nfa::operator()(int)", "ZE::Dialog::Nfa::operator()"},
      {"ZE::ZEValue::operator int&()", "ZE::ZEValue::operator int&"},
      {"ZE::ZEValue::operator const string&() const", "ZE::ZEValue::operator const string&"},
      {"ZE::ZEValue::operator std::vector<char>&()", "ZE::ZEValue::operator std::vector<char>&"},
      {"std::ostream& ZE::operator<<(std::ostream&, const ZE::ZEValue&)", "ZE::operator<<"},
      {"bool ZE::ZEValue::operator<(const ZE::ZEValue&) const", "ZE::ZEValue::operator<"},
      {"bool ZE::Dialog::Rule::operator>=(const ZE::Dialog::Rule&) const", "ZE::Dialog::Rule::operator>="},
      {"T& ZE::Box<T>::operator[](int) [with T = int]", "ZE::Box<T>::operator[]"},
      {"ZE::Dialog::Node* ZE::Dialog::Ptr::operator->() const", "ZE::Dialog::Ptr::operator->"},
      {"static void* ZE::Pool::operator new(std::size_t)", "ZE::Pool::operator new"},
      {"bool ZE::Dialog::Rule::isOperatorLike(int)", "ZE::Dialog::Rule::isOperatorLike"},
  };
  for (const Case& c : cases) EXPECT_EQ(xu::log::qualifiedFunction(c.pretty), c.expected) << c.pretty;
}

// Threads that outlive main (the process event loop's worker, say) may still
// log while static destructors run.
namespace {
std::atomic<long> loggedAfterExit{0};
std::atomic<bool> waitAtExit{false};
// Built before the log registry (which is made on first use, in main), so
// destroyed after it: holds the exit until the worker has logged a while.
struct ExitWaiter {
  // Sleeps in 1 ms steps until the worker has logged 1000 more times or 2000 steps have passed.
  // This keeps static destruction going while the worker is still logging.
  ~ExitWaiter() {
    if (!waitAtExit) return;
    const long start = loggedAfterExit;
    for (int i = 0; i < 2000 && loggedAfterExit < start + 1000; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
} exitWaiter;
}  // namespace

// The threadsafe style runs the child by executing the test binary again, so the event loop's
// worker starts inside the child. The child passes only by exiting with status 0 while the worker
// is still logging.
TEST(LogDeathTest, LoggingAfterExitIsSafe) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static xu::log::CategoryHandle category = xu::log::addCategory("Test.AfterExit");
        waitAtExit = true;
        xu::getEventLoop()->async([] {
          // Never ends. Each pass registers the category again and logs a Verbose line, which the
          // Info default keeps from being written, so the worker touches the registry while exit
          // destroys statics.
          for (;;) {
            xu::log::addCategory("Test.AfterExit");
            XU_LOG_VERBOSE(category) << "never written";
            ++loggedAfterExit;
          }
        });
        while (loggedAfterExit == 0) std::this_thread::yield();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}
