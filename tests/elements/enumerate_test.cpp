// The "enumerate" and "size" functions: robot-memory keys, the answer text,
// the cap per call and its continuation, and every fallback.
#include <gtest/gtest.h>

#include "compiler/dfabuilder.h"
#include "elements/dlgenumerate.h"
#include "elements/dlgin.h"
#include "runtime_support.h"
#include "zeerror.h"

using namespace ZE::Dialog;
using namespace ZE::Dialog::test;

namespace {

const QString kEnu = QStringLiteral("enu");
const QString kPause = QStringLiteral(" \\pau=1000\\ ");

class EnumerateTest : public ::testing::Test {
protected:
  // A function with one argument per list of alternatives; "%" stands for an
  // alternative that renders no text, "$name" for a memory variable. An
  // empty list gives an argument without any sentence.
  DlgEnumerate* function(int id, const QList<QStringList>& arguments) {
    // Id 23 creates "enumerate" and any other id creates "size". The cast relies on the manager
    // returning a DlgEnumerate for both names.
    auto* enumerate = static_cast<DlgEnumerate*>(
        manager.createFunction(id == 23 ? "enumerate" : "size", id, "topic"));
    for (const QStringList& alternatives : arguments) {
      // An empty list adds only an empty DFA and no argument automaton.
      if (alternatives.isEmpty()) {
        enumerate->addDfa(DFA());
        continue;
      }
      QList<NFA*> pieces;
      for (const QString& text : alternatives) {
        // "%" becomes an input element named "silent", "$name" becomes a memory variable through
        // get(name, 3), and any other text becomes a word.
        DlgElement* element = text == "%"              ? manager.getIn("silent", kEnu, "t", -1)
                              : text.startsWith('$') ? manager.get(text.mid(1), 3)
                                                     : static_cast<DlgElement*>(manager.getWord(text, kEnu));
        pieces.append(new NFA(element, 1));
      }
      NFA* nfa = NFA::createAlternative(pieces, 1);
      // The pieces are freed as soon as the alternative is built. Only nfa and the DFA compiled
      // from its start go to the function.
      qDeleteAll(pieces);
      nfa->close();
      enumerate->addArgument(nfa);
      enumerate->addDfa(DfaBuilder().compile(nfa->getStart()));
    }
    return enumerate;
  }
  // Reads a key under the "Dialog/Enumerate/" prefix from the fixture's data manager.
  QString memory(const QString& key) { return readMemory(*data, "Dialog/Enumerate/" + key); }

  DataManagerPtr data = makeDataManager();
  DlgElementManager manager{data};
};

// Count is always one more than the number of sentences written: two sentences give "3", and
// "Last" holds the final one.
TEST_F(EnumerateTest, WritesEverySentenceAndAnswersThemAll) {
  DlgEnumerate* enumerate = function(23, {{"A", "B"}});
  // Without a cap each call walks every sentence again from the start, so the answer and the
  // memory keys come out the same both times.
  for (int call = 0; call < 2; ++call) {  // the uncapped form starts over each time
    const OutputCommand answer = enumerate->instantiate();
    EXPECT_EQ(answer.getType(), 1);
    EXPECT_EQ(answer.getArguments(), QStringList{"A" + kPause + "B"});
    EXPECT_EQ(answer.getSourceText(), QStringLiteral("topic"));
    EXPECT_EQ(memory("1"), QStringLiteral("A"));
    EXPECT_EQ(memory("2"), QStringLiteral("B"));
    EXPECT_EQ(memory("Last"), QStringLiteral("B"));
    EXPECT_EQ(memory("Count"), QStringLiteral("3"));
  }
}

// One sentence gives Count "2". The "%" alternative renders no text and is neither answered nor
// counted. With no sentence at all, Count is "1" and the answer is the fallback type 19, carrying
// the function's name.
TEST_F(EnumerateTest, OneSentenceEmptySentencesAndNone) {
  const OutputCommand single = function(23, {{"A"}})->instantiate();
  EXPECT_EQ(single.getArguments(), QStringList{"A"});
  EXPECT_EQ(memory("Count"), QStringLiteral("2"));

  const OutputCommand skipped = function(23, {{"A", "%", "B"}})->instantiate();
  EXPECT_EQ(skipped.getArguments(), QStringList{"A" + kPause + "B"});
  EXPECT_EQ(memory("Count"), QStringLiteral("3"));

  const OutputCommand none = function(23, {{}})->instantiate();
  EXPECT_EQ(none.getType(), 19);
  EXPECT_EQ(none.getArguments(), QStringList{"enumerate"});
  EXPECT_EQ(memory("Count"), QStringLiteral("1"));
}

TEST_F(EnumerateTest, CapContinuesWhereTheLastCallStopped) {
  // The second argument "2" is the cap. The calls go as follows: the first answers A and B, the
  // second C and D. The second stops exactly on the last sentence without seeing the end, so the
  // third call finds nothing left and falls back. That call keeps the earlier key "1" ("C") and
  // sets Count to "1". The fourth call starts over from A.
  DlgEnumerate* enumerate = function(23, {{"A", "B", "C", "D"}, {"2"}});
  const struct {
    const char* answer;  // null: the fallback
    const char* count;
    const char* first;
  } calls[] = {
      {"A|B", "3", "A"},
      {"C|D", "3", "C"},
      {nullptr, "1", "C"},  // the last call did not meet the end: this one does
      {"A|B", "3", "A"},
  };
  for (const auto& c : calls) {
    const OutputCommand answer = enumerate->instantiate();
    if (c.answer)
      EXPECT_EQ(answer.getArguments(), QStringList{QString(c.answer).replace("|", kPause)});
    else
      EXPECT_EQ(answer.getType(), 19);
    EXPECT_EQ(memory("Count"), QString(c.count));
    EXPECT_EQ(memory("1"), QString(c.first));
  }
}

// With three sentences and a cap of two, the second call gets only C and meets the end itself, so
// the third call starts over at once with no fallback in between.
TEST_F(EnumerateTest, CapMeetingTheEndAnswersTheRest) {
  DlgEnumerate* enumerate = function(23, {{"A", "B", "C"}, {"2"}});
  EXPECT_EQ(enumerate->instantiate().getArgument(0), "A" + kPause + "B");
  EXPECT_EQ(enumerate->instantiate().getArgument(0), QStringLiteral("C"));
  EXPECT_EQ(enumerate->instantiate().getArgument(0), "A" + kPause + "B");
}

// An element of the walk that throws (a robot memory read) ends the call
// with the error; the uncapped form still starts over at the next call.
TEST_F(EnumerateTest, AWalkAnErrorEndedStartsOverWithoutACap) {
  // The robot memory throws on a missing key, so the walk ends with an error at the "$x" element.
  // Storing x afterwards shows that the next call starts again from A rather than resuming after
  // the failed element.
  auto robot = boost::make_shared<LocalMemory>();
  robot->setThrowOnMissing(true);
  const DataManagerPtr throwing = boost::make_shared<DataManager>(robot, PreferenceProviderPtr());
  DlgEnumerate* enumerate = function(23, {{"A", "$x", "B"}});
  manager.setServices(throwing, ServicePtr(), ServicePtr());
  EXPECT_THROW(enumerate->instantiate(), ZE::ZEError);
  storeMemory(*throwing, "x", "X");
  EXPECT_EQ(enumerate->instantiate().getArguments(), QStringList{"A" + kPause + "X" + kPause + "B"});
}

TEST_F(EnumerateTest, UnusableCapsAnswerTheFallback) {
  // A cap that is not a number gives the fallback before anything is written. A cap of 0 or -2
  // also gives the fallback, but with Count set to "1".
  const OutputCommand notANumber = function(23, {{"A", "B"}, {"many"}})->instantiate();
  EXPECT_EQ(notANumber.getType(), 19);
  EXPECT_TRUE(memory("Count").isEmpty());  // nothing written at all
  EXPECT_TRUE(memory("1").isEmpty());
  for (const char* cap : {"0", "-2"}) {
    const OutputCommand answer = function(23, {{"A", "B"}, {cap}})->instantiate();
    EXPECT_EQ(answer.getType(), 19) << cap;
    EXPECT_EQ(memory("Count"), QStringLiteral("1")) << cap;
  }
}

// The size function answers with the number of sentences that render text, so "%" is not counted
// and the answer is 2. Its source text is empty and it writes no memory key. Two arguments give
// the fallback, no argument gives its name, and an empty argument gives "0".
TEST_F(EnumerateTest, Size) {
  DlgEnumerate* size = function(24, {{"A", "%", "B"}});
  for (int call = 0; call < 2; ++call) {
    const OutputCommand answer = size->instantiate();
    EXPECT_EQ(answer.getType(), 1);
    EXPECT_EQ(answer.getArguments(), QStringList{"2"});
    EXPECT_TRUE(answer.getSourceText().isEmpty());
  }
  EXPECT_TRUE(memory("Count").isEmpty());
  EXPECT_EQ(function(24, {{"A"}, {"B"}})->instantiate().getType(), 19);
  EXPECT_EQ(function(24, {})->instantiate().getArguments(), QStringList{"size"});
  EXPECT_EQ(function(24, {{}})->instantiate().getArguments(), QStringList{"0"});
}

TEST_F(EnumerateTest, ServicesAndFallbacks) {
  // A manager created without a data manager gives the fallback when the function has no argument.
  DlgElementManager bare;
  EXPECT_EQ(bare.createFunction("enumerate", 23, "t")->instantiate().getType(), 19);  // no argument
  // Without a data manager nothing is written and nothing answered.
  DlgEnumerate* unbound = function(23, {{"A"}});
  // With a null data manager, the earlier memory is left untouched: key "1" stays empty.
  unbound->setServices(DataManagerPtr(), ServicePtr(), ServicePtr());
  EXPECT_EQ(unbound->instantiate().getType(), 19);
  EXPECT_TRUE(memory("1").isEmpty());
  // Nor without a robot memory behind the data manager.
  unbound->setServices(boost::make_shared<DataManager>(), ServicePtr(), ServicePtr());
  EXPECT_EQ(unbound->instantiate().getType(), 19);
  DataManagerPtr other = makeDataManager();
  // After rebinding, the writes go to the new data manager only, and the fixture's memory stays
  // empty.
  unbound->setServices(other, ServicePtr(), ServicePtr());
  EXPECT_EQ(unbound->instantiate().getArguments(), QStringList{"A"});
  EXPECT_EQ(readMemory(*other, "Dialog/Enumerate/1"), QStringLiteral("A"));
  EXPECT_TRUE(memory("1").isEmpty());

  EXPECT_TRUE(unbound->isType(9));
  EXPECT_TRUE(unbound->isType(10));
  for (int code : {0, 11, 12, 25, 26})
    EXPECT_FALSE(unbound->isType(code)) << code;
}

}  // namespace
