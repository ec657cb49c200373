// The phonetic matcher: keys, acceptance, captures.
#include <gtest/gtest.h>

#include <string>

#include "matching/phoneticmatcher.h"
#include "matcher_support.h"

namespace ZE {
namespace Dialog {
namespace {

using test::HandModel;

class PhoneticMatcherTest : public ::testing::Test {
protected:
  // Gives words keys of their own, as an encoder would.
  void key(const char* word, const char* phonetic) {
    model.word(QString::fromUtf8(word))->setPhonetic(QString::fromUtf8(phonetic));
  }
  MatchingResultPtr run(const char* input) {
    return PhoneticMatcher(model.automaton(), model.rules).match(model.input(QString::fromUtf8(input)));
  }
  HandModel model;
};

TEST_F(PhoneticMatcherTest, KeysAndAcceptanceTable) {
  key("knight", "NT");
  key("night", "NT");
  key("rider", "RTR");
  key("ryder", "RTR");
  key("ah", "AA");
  key("ok", "OK");
  key("call", "KAL");
  ModelRule* knight = model.rule();
  model.add(QStringLiteral("_knight rider"), knight);
  ModelRule* ah = model.rule();
  model.add(QStringLiteral("ah ah"), ah);
  ModelRule* ok = model.rule();
  model.add(QStringLiteral("ok"), ok);
  ModelRule* call = model.rule();
  model.add(QStringLiteral("call _*"), call);
  model.add(QStringLiteral("call"), call);
  const struct {
    const char* input;
    ModelRule* expected;
  } cases[] = {
      {"night ryder", knight},
      {"knight, rider!", knight},  // punctuation has no key
      {"night", nullptr},          // text left over
      {"night ryder ryder", nullptr},
      {"ah ah", nullptr},          // "AAAA": not walked
      {"ok", nullptr},             // two characters: not walked
      {"call", call},
      {"call mom", nullptr},       // a wildcard never matches a sound
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.input);
    MatchingResultPtr result = run(each.input);
    EXPECT_EQ(result->getRule(), each.expected);
  }
  EXPECT_TRUE(PhoneticMatcher::xIsUsableKey(QStringLiteral("AAB")));
  EXPECT_FALSE(PhoneticMatcher::xIsUsableKey(QStringLiteral("AAAA")));
  EXPECT_FALSE(PhoneticMatcher::xIsUsableKey(QStringLiteral("AB")));

  MatchingResultPtr result = run("night ryder");
  // Variables receive the rule's own words; the trace shows the keys.
  EXPECT_EQ(result->getVariables(), (Variables{{"1", "knight"}}));
  EXPECT_EQ(result->getBestDistance(), 0.1f / (2.0f + 0.1f));
  EXPECT_EQ(result->getText(), QStringLiteral("knight rider [MATCH NT, knight (0.0); MATCH RTR, rider (0.0)]"));
}

TEST_F(PhoneticMatcherTest, ConceptsAreWalked) {
  key("apple", "APL");
  key("like", "LK");
  model.concept(QStringLiteral("fruit"), {QStringLiteral("apple")});
  ModelRule* rule = model.rule();
  model.add(QStringLiteral("like _~fruit"), rule);
  MatchingResultPtr result = run("like apple");
  ASSERT_EQ(result->getRule(), rule);
  EXPECT_EQ(result->getVariables(), (Variables{{"1", "apple"}}));
}

}  // namespace
}  // namespace Dialog
}  // namespace ZE
