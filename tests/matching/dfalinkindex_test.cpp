// The link index of nodes with many links: never misses a link that can take
// the word, and the fast walk through it answers as the plain walk does.
#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <memory>
#include <string>

#include "matching/dfalinkindex.h"
#include "matching/fastapproximatematcher.h"
#include "matching/fastmatcher.h"
#include "matcher_support.h"

namespace ZE {
namespace Dialog {
namespace {

using test::HandModel;

const char* kRuleWords[] = {"hello", "Robot", "ab", "AB", "x", "coffee", "été", "Straße", "teas", "tea",
                            "12", "?", "*", "~colors", "KELVIN"};
const char* kHeard[] = {"hello", "HELLO", "hellos", "ahello", "hell", "robot", "robots", "ab", "Ab", "abc",
                        "x", "X", "coffees", "cofee", "été", "ÉTÉ", "étés", "straße", "STRASSE", "tea",
                        "teas", "steas", "12", "?", "\u212Aelvin", "kelvins", "İ", "ǅ", "zzz"};

TEST(DfaLinkIndexTest, CandidatesHoldEveryLinkThatTakesTheWord) {
  HandModel model;
  for (const char* word : kRuleWords) model.add(QString::fromUtf8(word), model.rule());
  const DfaLinkIndex* index = DfaLinkIndex::of(model.start);
  ASSERT_NE(index, nullptr);
  const std::vector<DfaLink>& links = model.start->getLinks();
  for (const char* heard : kHeard) {
    const TokenizedInput input = model.input(QString::fromUtf8(heard));
    ASSERT_FALSE(input.words.isEmpty()) << heard;
    std::vector<int> candidates;
    if (!index->candidates(input.words.first(), candidates)) continue;  // the walk then tests every link
    for (size_t i = 0; i < links.size(); ++i) {
      QList<DlgElement*> rest = input.words;
      QString words;
      float cost = 0.0f;
      if (links[i].edge.element->consume(rest, words, cost))
        EXPECT_TRUE(std::binary_search(candidates.begin(), candidates.end(), static_cast<int>(i)))
            << heard << " misses " << links[i].edge.element->getName().toStdString();
    }
    EXPECT_TRUE(std::is_sorted(candidates.begin(), candidates.end()));
  }
  // A node with few links has no index; a changed node drops its index.
  HandModel small;
  small.add(QStringLiteral("hello"), small.rule());
  EXPECT_EQ(DfaLinkIndex::of(small.start), nullptr);
  model.add(QStringLiteral("another"), model.rule());
  EXPECT_EQ(model.start->getCache(), nullptr);
  EXPECT_NE(DfaLinkIndex::of(model.start), nullptr);
}

TEST(DfaLinkIndexTest, TheWalkThroughTheIndexAnswersAsThePlainWalk) {
  HandModel model;
  for (const char* word : kRuleWords) {
    model.add(QString::fromUtf8(word), model.rule());
    model.add(QString::fromUtf8(word) + QStringLiteral(" _*"), model.rule());
  }
  model.concept(QStringLiteral("colors"), {QStringLiteral("red"), QStringLiteral("blue")});
  ASSERT_NE(DfaLinkIndex::of(model.start), nullptr);
  auto describe = [](const MatchingResultPtr& result) {
    QStringList out;
    for (const auto& each : result->getRuleTexts()) out << QString::number(each.first->getLine()) + each.second;
    out << QString::number(result->count()) << QString::number(static_cast<double>(result->getBestDistance()));
    return out;
  };
  for (const char* heard : kHeard) {
    for (const char* tail : {"", " red", " blue sky"}) {
      const TokenizedInput input = model.input(QString::fromUtf8(heard) + QString::fromUtf8(tail));
      SCOPED_TRACE(std::string(heard) + tail);
      for (bool approximate : {false, true}) {
        std::unique_ptr<FastMatcher> indexed(approximate ? new FastApproximateMatcher(model.automaton(), model.rules)
                                                         : new FastMatcher(model.automaton(), model.rules));
        std::unique_ptr<FastMatcher> plain(approximate ? new FastApproximateMatcher(model.automaton(), model.rules)
                                                       : new FastMatcher(model.automaton(), model.rules));
        plain->setLinkIndex(false);
        EXPECT_EQ(describe(indexed->match(input)), describe(plain->match(input)));
      }
    }
  }
}

}  // namespace
}  // namespace Dialog
}  // namespace ZE
