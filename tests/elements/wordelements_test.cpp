// Word, number and punctuation elements: matching, consumption, lengths,
// output and equality.
#include <gtest/gtest.h>

#include <typeinfo>

#include "elements/dlgnumber.h"
#include "elements/dlgpunctuation.h"
#include "elements/dlgword.h"

using namespace ZE::Dialog;

namespace {

// One row: the element's name, the word offered to match, and the expected answer.
struct MatchCase {
  const char* name;
  const char* word;
  bool expected;
};

// The rows show two rules. Names of four letters or more match a word that contains them, ignoring
// case, and is at most one letter longer. Shorter names need case-insensitive equality.
// "bonjourss" fails for being two letters longer, "bonsoirs" fails for not containing "bonjour",
// and an empty name matches only the empty word.
TEST(DlgWordTest, MatchFollowsLengthRule) {
  const MatchCase cases[] = {
      {"bonjour", "BONJOUR", true},     // 7 letters, case ignored
      {"bonjour", "bonjours", true},    // one more letter after
      {"bonjour", "xbonjour", true},    // one more letter before
      {"bonjour", "bonjourss", false},  // two more letters
      {"bonjour", "bonsoirs", false},   // same-ish length, not contained
      {"bonjour", "bonjou", false},     // shorter: does not contain the name
      {"cat", "CAT", true},             // short words need equality
      {"cat", "cats", false},
      {"chat", "chats", true},  // exactly four letters: containment rule
      {"chat", "achat", true},
      {"chat", "CHAT", true},
      {"", "", true},
      {"", "a", false},
  };
  for (const MatchCase& c : cases) {
    DlgWord word(QString::fromUtf8(c.name));
    EXPECT_EQ(word.match(QString::fromUtf8(c.word)), c.expected) << c.name << " vs " << c.word;
  }
}

// Matching a number is exact, yet consume accepts "12345" for "1234". It binds the element's own
// text, writes a distance of 1 for the one extra digit, and removes the token.
TEST(DlgWordTest, NumberMatchesExactlyButConsumesTolerantly) {
  DlgNumber number(QStringLiteral("1234"));
  EXPECT_FALSE(number.match(QStringLiteral("12345")));
  EXPECT_TRUE(number.match(QStringLiteral("1234")));
  EXPECT_TRUE(number.isType(0));

  DlgNumber token(QStringLiteral("12345"));
  QList<DlgElement*> input{&token};
  QString bound;
  // Starting at -1 shows that consume writes the distance rather than leaving it.
  float distance = -1.0f;
  EXPECT_TRUE(number.consume(input, bound, distance));
  EXPECT_EQ(bound, QStringLiteral("1234"));
  EXPECT_FLOAT_EQ(distance, 1.0f);
  EXPECT_TRUE(input.isEmpty());
}

// One consume row: the element's name, the token offered, and whether it is consumed.
struct ConsumeCase {
  const char* rule;
  const char* token;
  bool consumed;
  float distance;  // expected distance after the call (starting from -1)
};

// For names of four letters or more, the distance becomes the token's extra length: 0 for
// "bonjour", 1 for "BONJOURS". "bonsoir" has the same length but is not contained, so it gets 0
// and fails. Names under four letters, like "cat", compare by equality only.
TEST(DlgWordTest, ConsumeTable) {
  const ConsumeCase cases[] = {
      {"bonjour", "bonjour", true, 0.0f},
      {"bonjour", "BONJOURS", true, 1.0f},
      {"bonjour", "bonjourss", false, 2.0f},  // distance written before failing
      {"bonjour", "bonsoir", false, 0.0f},
      {"cat", "CAT", true, -1.0f},   // short words leave the distance alone
      {"cat", "cats", false, -1.0f},
  };
  for (const ConsumeCase& c : cases) {
    DlgWord rule(QString::fromUtf8(c.rule));
    DlgWord token(QString::fromUtf8(c.token));
    // The trailing "next" token shows that a success removes exactly the front token and a failure
    // leaves both.
    DlgWord next(QStringLiteral("next"));
    QList<DlgElement*> input{&token, &next};
    QString bound = QStringLiteral("unchanged");
    float distance = -1.0f;
    EXPECT_EQ(rule.consume(input, bound, distance), c.consumed) << c.rule << " / " << c.token;
    EXPECT_FLOAT_EQ(distance, c.distance) << c.rule << " / " << c.token;
    if (c.consumed) {
      // The element binds its own name, not the token's spelling.
      EXPECT_EQ(bound, QString::fromUtf8(c.rule));
      ASSERT_EQ(input.size(), 1);
      EXPECT_EQ(input.first(), &next);
    } else {
      EXPECT_EQ(bound, QStringLiteral("unchanged"));
      EXPECT_EQ(input.size(), 2);
    }
  }
}

// With nothing to consume the call fails at once, and the 7 in distance and the "b" in bound
// survive.
TEST(DlgWordTest, ConsumeOnEmptyInputChangesNothing) {
  DlgWord word(QStringLiteral("bonjour"));
  QList<DlgElement*> input;
  QString bound = QStringLiteral("b");
  float distance = 7.0f;
  EXPECT_FALSE(word.consume(input, bound, distance));
  EXPECT_EQ(bound, QStringLiteral("b"));
  EXPECT_FLOAT_EQ(distance, 7.0f);
}

// consumePhonetic strips the element's phonetic code from the front of the text and binds that
// code. The comparison is case-sensitive, and on a mismatch the text is left as it was. An empty
// code succeeds and removes nothing.
TEST(DlgWordTest, ConsumePhonetic) {
  DlgWord word(QStringLiteral("smith"));
  word.setPhonetic(QStringLiteral("SM0"));
  QString rest = QStringLiteral("SM0TK");
  QString bound;
  EXPECT_TRUE(word.consumePhonetic(rest, bound));
  EXPECT_EQ(rest, QStringLiteral("TK"));
  EXPECT_EQ(bound, QStringLiteral("SM0"));

  QString other = QStringLiteral("sm0");  // case-sensitive
  EXPECT_FALSE(word.consumePhonetic(other, bound));
  EXPECT_EQ(other, QStringLiteral("sm0"));

  DlgWord silent(QStringLiteral("x"));
  silent.setPhonetic(QString());
  QString text = QStringLiteral("ABC");
  EXPECT_TRUE(silent.consumePhonetic(text, bound));
  EXPECT_EQ(text, QStringLiteral("ABC"));
}

// Words report type 0 and punctuation type 21. Both span exactly one token, except an empty word
// whose minimum is 0. Question marks give no word text, while hyphens and apostrophes keep theirs.
TEST(DlgWordTest, TypesLengthsOutputs) {
  DlgWord word(QStringLiteral("hello"));
  DlgWord empty{QString()};
  DlgPunctuation question(QStringLiteral("?"));
  DlgPunctuation hyphen(QStringLiteral("-"));
  DlgPunctuation apostrophe(QStringLiteral("'"));

  EXPECT_TRUE(word.isType(0));
  EXPECT_FALSE(word.isType(21));
  EXPECT_TRUE(question.isType(21));
  EXPECT_FALSE(question.isType(0));

  EXPECT_FLOAT_EQ(word.getMinLength(), 1.0f);
  EXPECT_FLOAT_EQ(word.getMaxLength(), 1.0f);
  EXPECT_FLOAT_EQ(empty.getMinLength(), 0.0f);
  EXPECT_FLOAT_EQ(question.getMaxLength(), 1.0f);

  EXPECT_EQ(word.getWordText(), QStringLiteral("hello"));
  EXPECT_TRUE(question.getWordText().isEmpty());
  EXPECT_EQ(hyphen.getWordText(), QStringLiteral("-"));
  EXPECT_EQ(apostrophe.getWordText(), QStringLiteral("'"));

  // The static_cast gives both pointers the type DlgWord*, so the initializer list has one element
  // type; it compiles because DlgPunctuation derives from DlgWord.
  for (DlgWord* element : {&word, static_cast<DlgWord*>(&question)}) {
    const OutputCommand command = element->instantiate();
    // Both kinds instantiate to command type 1, carrying their own name as the only argument.
    EXPECT_EQ(command.getType(), 1);
    EXPECT_EQ(command.getArguments(), QStringList(element->getName()));
  }
}

// Punctuation matches only the empty string. Its consume and consumePhonetic succeed without
// removing the token, touching bound or distance, or shortening the phonetic text.
TEST(DlgWordTest, PunctuationPassesWithoutConsuming) {
  DlgPunctuation comma(QStringLiteral(","));
  DlgWord token(QStringLiteral("word"));
  QList<DlgElement*> input{&token};
  QString bound = QStringLiteral("b");
  float distance = 3.0f;
  EXPECT_TRUE(comma.match(QString()));
  EXPECT_FALSE(comma.match(QStringLiteral(",")));
  EXPECT_TRUE(comma.consume(input, bound, distance));
  EXPECT_EQ(input.size(), 1);
  EXPECT_EQ(bound, QStringLiteral("b"));
  EXPECT_FLOAT_EQ(distance, 3.0f);
  QString phonetic = QStringLiteral("KL");
  EXPECT_TRUE(comma.consumePhonetic(phonetic, bound));
  EXPECT_EQ(phonetic, QStringLiteral("KL"));
}

// Equality also compares the frequency: once b's count reaches 1, a and b differ despite the same
// name.
TEST(DlgWordTest, EqualityComparesNameAndCount) {
  DlgWord a(QStringLiteral("same"));
  DlgWord b(QStringLiteral("same"));
  DlgWord c(QStringLiteral("other"));
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
  b.incrementFrequency();
  EXPECT_EQ(b.getFrequency(), 1);
  EXPECT_FALSE(a == b);
}

// In the 3×3 loop an element equals only itself, so one text "12" never makes a word, a number and
// a punctuation equal. Two numbers of the same text do compare equal.
TEST(DlgWordTest, WordNumberAndPunctuationOfOneTextDiffer) {
  DlgWord word(QStringLiteral("12"));
  DlgNumber number(QStringLiteral("12"));
  DlgPunctuation punctuation(QStringLiteral("12"));
  const DlgElement* elements[] = {&word, &number, &punctuation};
  for (const DlgElement* a : elements)
    for (const DlgElement* b : elements)
      EXPECT_EQ(*a == *b, a == b) << typeid(*a).name() << " == " << typeid(*b).name();
  EXPECT_TRUE(number == DlgNumber(QStringLiteral("12")));
}

}  // namespace
