// The fast walks (exact, fast approximate, event) and what every automaton
// matcher shares: acceptance, captures, matched texts, limits.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <string>
#include <vector>

#include "elements/dlgevent.h"
#include "matching/eventmatcher.h"
#include "matching/fastapproximatematcher.h"
#include "matching/fastmatcher.h"
#include "matching/matchtable.h"
#include "matcher_support.h"
#include "xu/log.h"

namespace ZE {
namespace Dialog {
namespace {

using test::HandModel;

// FastTable: the fast matcher walking through the automaton's table, as the
// model runs it.
enum Kind { Fast, FastTable, FastApproximate, Event };

// FastTable builds a fresh table from the current automaton for each call before matching.
MatchingResultPtr run(Kind kind, HandModel& model, const TokenizedInput& input) {
  if (kind == Fast) return FastMatcher(model.automaton(), model.rules).match(input);
  if (kind == FastTable) {
    FastMatcher matcher(model.automaton(), model.rules);
    matcher.setTable(MatchTable::build(model.automaton()));
    return matcher.match(input);
  }
  if (kind == FastApproximate) return FastApproximateMatcher(model.automaton(), model.rules).match(input);
  return EventMatcher(model.automaton(), model.rules).match(input);
}

// Tokenizes the text with the model's tokenizer, then dispatches as above.
MatchingResultPtr run(Kind kind, HandModel& model, const char* input) {
  return run(kind, model, model.input(QString::fromUtf8(input)));
}

// Texts of the captured log records of one category, in the order they were logged.
std::vector<std::string> texts(const xu::log::CapturingSink& sink, const std::string& category) {
  std::vector<std::string> out;
  for (const auto& record : sink.records())
    if (record.category == category) out.push_back(record.text);
  return out;
}

// Every matcher kind must give the same rule, distance, element count and matched text for an
// exact two-word input.
TEST(FastMatcherTest, ExactInputScoresByMatchedElements) {
  HandModel model;
  ModelRule* two = model.rule();
  model.add(QStringLiteral("hello there"), two);
  ModelRule* three = model.rule();
  model.add(QStringLiteral("hello there robot"), three);
  for (Kind kind : {Fast, FastTable, FastApproximate, Event}) {
    MatchingResultPtr result = run(kind, model, "hello there");
    ASSERT_EQ(result->getRule(), two);
    // Distance 0.1 / (matched elements + 0.1): two elements give 0.1 / 2.1, about 0.0476, so a
    // longer exact match scores lower.
    EXPECT_EQ(result->getBestDistance(), 0.1f / (2.0f + 0.1f));
    EXPECT_EQ(result->getElementCount(), 2);
    // The rule text, then each heard word with the pattern element it matched and that step's
    // cost.
    EXPECT_EQ(result->getText(), QStringLiteral("hello there [MATCH hello, hello (0.0); MATCH there, there (0.0)]"));
  }
  MatchingResultPtr longer = run(Fast, model, "hello there robot");
  EXPECT_EQ(longer->getRule(), three);
  EXPECT_EQ(longer->getBestDistance(), 0.1f / (3.0f + 0.1f));
  // A tolerant word costs its length difference.
  MatchingResultPtr plural = run(Fast, model, "hello there robots");
  // "robots" against "robot" costs 1 (length difference), and the expected value is (1 + 1) × 0.1
  // / 3.1, about 0.0645, against 0.1 / 3.1 for the exact sentence.
  EXPECT_EQ(plural->getBestDistance(), (1.0f + 1.0f) * 0.1f / (3.0f + 0.1f));
}

TEST(FastMatcherTest, FastAndFastApproximateTable) {
  struct Case {
    const char* rule;
    const char* input;
    bool fast;
    bool approximate;
  };
  // Each row gives a rule, a heard sentence and whether the exact and the fast approximate walks
  // accept; the table walk must agree with the exact walk.
  const Case cases[] = {
      {"hello there", "hello there", true, true},
      {"hello there", "well hello there", false, true},      // extra word first
      {"hello there", "hello big there", false, true},       // inside
      {"hello there", "hello there now", false, true},       // last
      {"hello there", "hello there?", true, true},           // the mark is absorbed
      {"hello there", "hello there ! ?", true, true},
      {"hello there", "? hello there", false, true},         // leading punctuation defeats the exact walk
      {"hello there", "hello", false, false},
      {"there", "hello", false, false},                      // a single word is never dropped
      {"hello *", "hello big bad world", true, true},
      {"hello *", "hello", false, false},
      {"^exact hello", "hello", true, false},                // the exact element
      {"hello ^less", "hello", true, true},
  };
  for (const Case& each : cases) {
    HandModel model;
    ModelRule* rule = model.rule();
    model.add(QString::fromUtf8(each.rule), rule);
    SCOPED_TRACE(std::string(each.rule) + " / " + each.input);
    EXPECT_EQ(run(Fast, model, each.input)->getRule() == rule, each.fast);
    EXPECT_EQ(run(FastTable, model, each.input)->getRule() == rule, each.fast);
    EXPECT_EQ(run(FastApproximate, model, each.input)->getRule() == rule, each.approximate);
  }
}

// The table is built before "hello world" is added; the matcher still finds the later rule, so a
// table made for an older automaton does not decide the answer.
TEST(FastMatcherTest, ATableBuiltBeforeTheAutomatonChangedIsNotWalked) {
  HandModel model;
  model.add(QStringLiteral("hello there"), model.rule());
  const MatchTablePtr table = MatchTable::build(model.automaton());
  ModelRule* later = model.rule();
  model.add(QStringLiteral("hello world"), later);
  FastMatcher matcher(model.automaton(), model.rules);
  matcher.setTable(table);
  EXPECT_EQ(matcher.match(model.input(QStringLiteral("hello world")))->getRule(), later);
}

// A matcher with a table has already walked once; then the link after "hello" is replaced in
// place, changing its word, its target, both, or its capture.
TEST(FastMatcherTest, ATableSeesALinkReplacedInPlace) {
  // The node keeps its links' place and number: only the links themselves
  // tell the table that it no longer holds.
  const struct {
    const char* change;
    bool newWord;
    bool newTarget;
    bool capture;
  } cases[] = {{"word", true, false, false},
               {"target", false, true, false},
               {"word and target", true, true, false},
               {"a capture", false, false, true}};
  // The rules, with their texts and captures.
  const auto describe = [](const MatchingResultPtr& result) {
    QStringList parts;
    for (const auto& each : result->getRuleTexts()) {
      parts << QString::number(each.first->getId()) + ":" + each.second;
      const Variables captured = result->getRuleVariables(each.first);
      for (auto v = captured.constBegin(); v != captured.constEnd(); ++v) parts << v.key() + "=" + v.value();
    }
    return parts.join(QLatin1String(" | ")).toStdString();
  };
  for (const auto& c : cases) {
    HandModel model;
    ModelRule* hello = model.rule();
    DfaNode* there = model.add(QStringLiteral("hello there"), hello);
    DfaNode* friendly = model.add(QStringLiteral("goodbye friend"), model.rule());
    FastMatcher matcher(model.automaton(), model.rules);
    matcher.setTable(MatchTable::build(model.automaton()));
    matcher.match(model.input(QStringLiteral("hello there")));
    // The start node's first link is "hello"; its target is the node whose link is replaced.
    DfaNode* afterHello = model.start->getLinks().front().target;
    CaptureTable capture;
    // A capture for the hello rule at index 1; left empty in the other cases.
    if (c.capture) capture.insert(hello->getId(), 1);
    afterHello->setLink(0, model.word(QLatin1String(c.newWord ? "world" : "there")), c.newTarget ? friendly : there,
                        capture);
    for (const char* heard : {"hello there", "hello world"}) {
      const TokenizedInput input = model.input(QString::fromUtf8(heard));
      // The tabled matcher must answer exactly as a matcher without a table on the changed
      // automaton, rule texts and captures included.
      EXPECT_EQ(describe(matcher.match(input)), describe(FastMatcher(model.automaton(), model.rules).match(input)))
          << c.change << ": " << heard;
    }
  }
}

// After one tabled walk the accepted rules change at the end node, or at the middle node that
// accepted none; both the full and the half sentence are then compared with a matcher without a
// table.
TEST(FastMatcherTest, ATableSeesTheAcceptedRulesChange) {
  // The table keeps each node's accepted rule ids: a change of them after
  // the build must not be answered from that copy.
  enum Change { Another, Added, None, ANodeBetween };
  for (const Change change : {Another, Added, None, ANodeBetween}) {
    HandModel model;
    ModelRule* hello = model.rule();
    ModelRule* other = model.rule();
    DfaNode* there = model.add(QStringLiteral("hello there"), hello);
    FastMatcher matcher(model.automaton(), model.rules);
    matcher.setTable(MatchTable::build(model.automaton()));
    matcher.match(model.input(QStringLiteral("hello there")));
    DfaNode* afterHello = model.start->getLinks().front().target;
    switch (change) {
      case Another: there->setRuleIds({other->getId()}); break;
      case Added: there->addRuleId(other->getId()); break;
      case None: there->setRuleIds({}); break;
      case ANodeBetween: afterHello->addRuleId(other->getId()); break;
    }
    for (const char* heard : {"hello there", "hello"}) {
      const TokenizedInput input = model.input(QString::fromUtf8(heard));
      EXPECT_EQ(matcher.match(input)->getRules(), FastMatcher(model.automaton(), model.rules).match(input)->getRules())
          << "change " << change << ": " << heard;
    }
  }
}

TEST(FastMatcherTest, ATableFindsEveryWordOfANodeOfManyLinks) {
  // After "a" the words follow one another in the table's numbering, after
  // "b" every third of them does (across several runs of 64 numbers), after
  // "c" a few: each node finds its links its own way, and every heard word,
  // taken there or not, is answered as the general walk answers it.
  const auto name = [](int i) {
    // Three-letter codes between "q" and "z": 0 gives "qaaz", 27 gives "qbbz", so each of the 150
    // names is distinct.
    return QStringLiteral("q%1%2z").arg(QChar('a' + i / 26)).arg(QChar('a' + i % 26));
  };
  HandModel model;
  ModelRule* first = model.rule();
  ModelRule* second = model.rule();
  // "a" gets all 150 names, "b" every third (0, 3, …, 147: 50, each followed by "end"), "c" those
  // with i % 40 == 1 (1, 41, 81, 121: 4).
  for (int i = 0; i < 150; ++i) {
    model.add(QStringLiteral("a ") + name(i), first);
    // Rule alternates by parity so both rules end up behind the "b" node.
    if (i % 3 == 0) model.add(QStringLiteral("b ") + name(i) + QStringLiteral(" end"), i % 2 ? first : second);
    if (i % 40 == 1) model.add(QStringLiteral("c ") + name(i), second);
  }
  FastMatcher tabled(model.automaton(), model.rules);
  tabled.setTable(MatchTable::build(model.automaton()));
  FastMatcher general(model.automaton(), model.rules);
  int accepted = 0;
  for (const char* head : {"a", "b", "c"})
    for (int i = -1; i < 152; ++i) {
      const QString tail = i < 0 ? QStringLiteral("unheard") : name(i);
      for (const QString& text : {QString::fromLatin1(head) + ' ' + tail, QString::fromLatin1(head) + ' ' + tail + " end"}) {
        const TokenizedInput input = model.input(text);
        const QList<Rule*> expected = general.match(input)->getRules();
        accepted += expected.isEmpty() ? 0 : 1;
        EXPECT_EQ(tabled.match(input)->getRules(), expected) << text.toStdString();
      }
    }
  // Only "a name" (150), "b name end" (50) and "c name" (4) are accepted; every other text must be
  // rejected by both walks.
  EXPECT_EQ(accepted, 150 + 50 + 4);
}

// One end node holds a concept rule, an inactive rule, the ids -1 and 99 that no rule here has,
// and an active rule; only the active one may be accepted.
TEST(FastMatcherTest, AcceptanceSkipsConceptsInactiveRulesAndLowersMarkedPriority) {
  HandModel model;
  ModelRule* concept = model.rule(4, RuleType::Concept);
  ModelRule* inactive = model.rule();
  ModelRule* active = model.rule(7);
  DfaNode* end = model.add(QStringLiteral("yes"), concept);
  model.add(QStringLiteral("yes"), inactive);
  inactive->setActive(false);
  end->addRuleId(-1);
  end->addRuleId(99);
  model.add(QStringLiteral("yes"), active);
  MatchingResultPtr result = run(Fast, model, "yes");
  EXPECT_EQ(result->getRules(), (QList<Rule*>{active}));
  // The number given to rule() shows up negated as the ranking's first key: 7 gives -7.
  EXPECT_EQ(result->getResults().firstKey(), -7);

  HandModel marked;
  ModelRule* low = marked.rule(7);
  marked.add(QStringLiteral("^less yes"), low);
  // A rule whose pattern has the "^less" element ranks under key 0 despite its 7.
  EXPECT_EQ(run(Fast, marked, "yes")->getResults().firstKey(), 0);
}

TEST(FastMatcherTest, CapturesAndMatchedTexts) {
  struct Case {
    const char* rule;
    const char* input;
    bool withoutSpaces;
    Variables variables;
    bool wildcardBound;
    const char* text;
  };
  // Captures of a trailing wildcard, joined with or without spaces; the ":" and "-" tokens of "6 :
  // 30" and "well - known" are joined without spaces either way. hasWildcardVariables is true only
  // where a wildcard captured.
  const Case cases[] = {
      {"turn on _*", "turn on the light", false, {{"1", "the light"}}, true, nullptr},
      {"turn on _*", "turn on the light", true, {{"1", "thelight"}}, true, nullptr},
      {"at _*", "at 6 : 30", false, {{"1", "6:30"}}, true, nullptr},
      {"say _*", "say well - known", false, {{"1", "well-known"}}, true, nullptr},
      {"_hello _*", "hello there", false, {{"1", "hello"}, {"2", "there"}}, true,
       "hello * [MATCH hello, hello (0.0); MATCH there, * (0.0)]"},
      {"_hello there", "hello there", false, {{"1", "hello"}}, false, nullptr},
      {"hello *", "hello big world", false, {}, false, "hello * [MATCH hello, hello (0.0); MATCH big, * (0.0)]"},
  };
  for (const Case& each : cases) {
    HandModel model;
    ModelRule* rule = model.rule();
    model.add(QString::fromUtf8(each.rule), rule);
    SCOPED_TRACE(std::string(each.rule) + " / " + each.input);
    // Both without and with a table, so the table walk must produce the same captures and texts.
    for (bool tabled : {false, true}) {
      FastMatcher matcher(model.automaton(), model.rules);
      if (tabled) matcher.setTable(MatchTable::build(model.automaton()));
      matcher.setWithoutSpaces(each.withoutSpaces);
      MatchingResultPtr result = matcher.match(model.input(QString::fromUtf8(each.input)));
      ASSERT_EQ(result->getRule(), rule);
      EXPECT_EQ(result->getVariables(), each.variables);
      EXPECT_EQ(result->hasWildcardVariables(), each.wildcardBound);
      if (each.text) {
        EXPECT_EQ(result->getText(), QString::fromUtf8(each.text));
      }
    }
  }
}

TEST(FastMatcherTest, ConceptNameCapturesAreNumberedFromOneAtEveryCall) {
  HandModel model;
  ModelRule* rule = model.rule();
  model.add(QStringLiteral("learn ^set=Dialog/ConceptName=first ^set=Dialog/ConceptName=second"), rule);
  // Warning level keeps the matcher's personal-data log lines out while the test calls it.
  xu::log::setLevel("Dialog.FastMatcher.personalData", xu::log::LogLevel_Warning);
  // Two calls: numbering must restart at 1 on each call, not continue from 3.
  for (int call = 0; call < 2; ++call) {
    MatchingResultPtr result = run(Fast, model, "learn");
    ASSERT_EQ(result->getRule(), rule);
    EXPECT_EQ(result->getVariables(), (Variables{{"Dialog/ConceptName1", "first"}, {"Dialog/ConceptName2", "second"}}));
  }
  FastMatcher matcher(model.automaton(), model.rules);
  // An empty result prints with (2), and the learn result with 0.967742, which equals 1 − 0.1/3.1.
  EXPECT_EQ(matcher.resultToString(boost::make_shared<MatchingResult>()), "Matching result: (2) ");
  const std::string printed = matcher.resultToString(run(Fast, model, "learn"));
  EXPECT_EQ(printed.rfind("Matching result: (0.967742) learn ", 0), 0u) << printed;
}

// The captured concept value belongs to the outer rule's variable 1; "~empty" names a concept that
// was never defined.
TEST(FastMatcherTest, ConceptsAreWalkedAndCaptureForTheOuterRule) {
  HandModel model;
  model.concept(QStringLiteral("fruit"), {QStringLiteral("apple"), QStringLiteral("passion fruit")});
  ModelRule* rule = model.rule();
  model.add(QStringLiteral("I like _~fruit"), rule);
  model.add(QStringLiteral("I like ~empty"), model.rule());
  MatchingResultPtr result = run(Fast, model, "I like passion fruit");
  ASSERT_EQ(result->getRule(), rule);
  EXPECT_EQ(result->getVariables(), (Variables{{"1", "passion fruit"}}));
  EXPECT_EQ(result->count(), 1);
  EXPECT_TRUE(run(Fast, model, "I like")->isEmpty());
  // The concept's own rule is never a candidate.
  EXPECT_EQ(run(Fast, model, "I like apple")->getRules(), (QList<Rule*>{rule}));
}

TEST(FastMatcherTest, AConceptContainingItselfIsCutAndLoggedOnce) {
  HandModel model;
  // "loop" contains itself first and after "go", so a walk into it can nest without end until the
  // depth cut.
  model.concept(QStringLiteral("loop"), {QStringLiteral("~loop"), QStringLiteral("go ~loop"), QStringLiteral("go")});
  ModelRule* rule = model.rule();
  model.add(QStringLiteral("~loop now"), rule);
  xu::log::CapturingSink sink;
  for (Kind kind : {Fast, FastApproximate}) {
    sink.clear();
    // Both kinds are handled through the FastMatcher type; the approximate one is also a
    // FastMatcher.
    FastMatcher* matcher = kind == Fast ? new FastMatcher(model.automaton(), model.rules)
                                        : new FastApproximateMatcher(model.automaton(), model.rules);
    matcher->setStepBudget(20000);  // the cut does not depend on the budget; keep the test quick
    MatchingResultPtr result = matcher->match(model.input(QStringLiteral("go go go now")));
    EXPECT_EQ(result->getRule(), rule);
    EXPECT_TRUE(matcher->hitLimit());
    delete matcher;
    // The cut must be logged once per match, however many branches reach the depth limit.
    int cuts = 0;
    for (const std::string& text : texts(sink, "Dialog.FastMatcher"))
      cuts += text.find("Concepts nested more than 32 deep") == 0 ? 1 : 0;
    EXPECT_EQ(cuts, 1);
  }
}

TEST(FastMatcherTest, LongInputsCutWildcardRetriesAndAlternatives) {
  // Below 6 words a word may be dropped right after a wildcard step, so the
  // wildcard keeps the first word; above, it must take the last one.
  HandModel retry;
  ModelRule* captured = retry.rule();
  retry.add(QStringLiteral("hello _*1 end"), captured);
  // Four heard words: "extra" is dropped and the wildcard captures "big".
  EXPECT_EQ(run(FastApproximate, retry, "hello big extra end")->getVariables(), (Variables{{"1", "big"}}));
  // Six heard words: the capture moves to the last word before "end".
  EXPECT_EQ(run(FastApproximate, retry, "a b hello big extra end")->getVariables(), (Variables{{"1", "extra"}}));

  // Above 10 words no wildcard link is followed from a node with other links.
  HandModel alternatives;
  ModelRule* open = alternatives.rule();
  alternatives.add(QStringLiteral("hello *"), open);
  alternatives.add(QStringLiteral("hello there"), alternatives.rule());
  // Ten heard words are accepted through the wildcard; eleven are not, since "hello" also has the
  // "there" link.
  EXPECT_EQ(run(FastApproximate, alternatives, "hello a b c d e f g h i")->getRule(), open);
  EXPECT_TRUE(run(FastApproximate, alternatives, "hello a b c d e f g h i j")->isEmpty());
  FastApproximateMatcher unlimited(alternatives.automaton(), alternatives.rules);
  unlimited.setWildcardAlternativeLimit(0);
  // A limit of 0 turns the cut off, and the eleven-word input is accepted again.
  EXPECT_EQ(unlimited.match(alternatives.input(QStringLiteral("hello a b c d e f g h i j")))->getRule(), open);
}

TEST(FastMatcherTest, ARepeatedWordInputEndsPromptly) {
  HandModel model;
  for (int length = 2; length <= 12; ++length) {
    QStringList words;
    for (int i = 0; i < length; ++i) words << QStringLiteral("a");
    // Rules of 2 to 12 "a"s then "b"; forty "a"s with no "b" give a huge number of ways to drop
    // words, none accepted.
    model.add(words.join(QLatin1Char(' ')) + QStringLiteral(" b"), model.rule());
  }
  QStringList heard;
  for (int i = 0; i < 40; ++i) heard << QStringLiteral("a");
  xu::log::CapturingSink sink;
  QElapsedTimer timer;
  timer.start();
  FastApproximateMatcher matcher(model.automaton(), model.rules);
  matcher.match(model.input(heard.join(QLatin1Char(' '))));
  EXPECT_LT(timer.elapsed(), 3000);  // generous: sanitizers on a loaded machine
  // The search must stop on its limit and log exactly one record, not one per abandoned branch.
  EXPECT_TRUE(matcher.hitLimit());
  EXPECT_EQ(texts(sink, "Dialog.FastMatcher").size(), 1u);
}

TEST(FastMatcherTest, EventsMatchOnlyWhileRaised) {
  HandModel model;
  ModelRule* rule = model.rule();
  // The rule's single element is the event named "Door/Opened".
  model.add(QStringLiteral("e:Door/Opened"), rule);
  DlgElement* event = model.elements->get(QStringLiteral("Door/Opened"), ElementType::Event);
  TokenizedInput input;
  input.words.append(event);
  xu::log::CapturingSink sink;
  // Not raised yet: no match, and one log line names the inactive event.
  EXPECT_TRUE(run(Event, model, input)->isEmpty());
  EXPECT_EQ(texts(sink, "Dialog.EventMatcher"), std::vector<std::string>{"Event Door/Opened is not active in the model"});
  event->setRaised(true, DlgEvent::now());
  MatchingResultPtr result = run(Event, model, input);
  EXPECT_EQ(result->getRule(), rule);
  EXPECT_EQ(result->getText(), QStringLiteral("Door/Opened [MATCH Door/Opened, Door/Opened (0.0)]"));
  // Another event element with the same name is not the event itself.
  TokenizedInput word = model.input(QStringLiteral("Door/Opened"));
  EXPECT_TRUE(run(Event, model, word)->isEmpty());
}

TEST(FastMatcherTest, HeardSentencesAreLoggedOnlyOnPersonalDataCategories) {
  HandModel model;
  model.add(QStringLiteral("hello"), model.rule());
  xu::log::CapturingSink sink;
  // At default levels a match logs nothing at all.
  run(Fast, model, "hello");
  EXPECT_TRUE(sink.records().empty());
  xu::log::setLevel("Dialog.FastMatcher.personalData", xu::log::LogLevel_Info);
  run(Fast, model, "hello");
  // The level is put back so later tests see no personal-data records.
  xu::log::setLevel("Dialog.FastMatcher.personalData", xu::log::LogLevel_Warning);
  ASSERT_EQ(sink.records().size(), 1u);
  EXPECT_EQ(sink.records()[0].category, "Dialog.FastMatcher.personalData");
  EXPECT_EQ(sink.records()[0].function, "ZE::Dialog::FastMatcher::displayLog");
}

}  // namespace
}  // namespace Dialog
}  // namespace ZE
