// The tokenizer: normalisation, splitting in every mode and for languages
// written without spaces, element classes and occurrence counts.
#include <gtest/gtest.h>

#include <QRegExp>
#include <boost/make_shared.hpp>
#include <random>
#include <typeinfo>

#include "elements/dlgelementmanager.h"
#include "elements/dlgnumber.h"
#include "elements/dlgpunctuation.h"
#include "elements/dlgword.h"
#include "elements/numbertext.h"
#include "elements/tokenizer.h"

using namespace ZE::Dialog;

namespace {

const QString kEnu = QStringLiteral("enu");
const QString kNoSpaces = QStringLiteral("tst");  // registered as written without spaces

class TokenizerTest : public ::testing::Test {
protected:
  void SetUp() override { Tokenizer::addLanguageWithoutSpaces(kNoSpaces); }
  void TearDown() override { Tokenizer::removeLanguageWithoutSpaces(kNoSpaces); }

  QStringList names(const TokenizedInput& input) {
    QStringList out;
    for (DlgElement* element : input.words)
      out.append(element->getName());
    return out;
  }
  boost::shared_ptr<DlgElementManager> manager = boost::make_shared<DlgElementManager>();
  Tokenizer tokenizer{manager};
  QString language = kEnu;
};

struct TokenCase {
  const char* input;
  const char* language;
  int mode;
  QStringList pieces;
  const char* text;
  QStringList classes;  // "w" word, "n" number, "p" punctuation
};

TEST_F(TokenizerTest, Table) {
  const std::vector<TokenCase> cases = {
      {"", "enu", 0, {}, "", {}},
      {"   ", "enu", 0, {}, "", {}},
      {"<...>", "enu", 0, {"<...>"}, "<...>", {"w"}},
      {"<...> hello <...>", "enu", 0, {"hello"}, " hello ", {"w"}},
      {"  Hello, world?!  ", "enu", 0, {"Hello", ",", "world", "?!"}, "Hello, world?!",
       {"w", "p", "w", "p"}},
      {"qu'est-ce", "frf", 0, {"qu", "'", "est", "-", "ce"}, "qu'est-ce",
       {"w", "p", "w", "p", "w"}},
      {"3.14", "enu", 0, {"3.14"}, "3.14", {"n"}},
      // A number in a sentence is one piece, as a rule holds it; points and
      // signs that do not make one are cut.
      {"pi 3.14", "enu", 0, {"pi", "3.14"}, "pi 3.14", {"w", "n"}},
      {"or -3.5, .5 or -.25!", "enu", 0, {"or", "-3.5", ",", ".5", "or", "-.25", "!"}, "or -3.5, .5 or -.25!",
       {"w", "n", "p", "n", "w", "n", "p"}},
      {"v 3.5.7", "enu", 2, {"v", "3.5", ".", "7"}, "v 3.5.7", {"w", "n", "p", "n"}},
      {"x-3.5 v3.5 3.5a 3.x", "enu", 0, {"x", "-", "3.5", "v3", ".", "5", "3", ".", "5a", "3", ".", "x"},
       "x-3.5 v3.5 3.5a 3.x", {"w", "p", "n", "w", "p", "n", "n", "p", "w", "n", "p", "w"}},
      {"3 - 5 -3 a -3. 3. 5 (-3.5)", "enu", 0, {"3", "-", "5", "-3", "a", "-3", ".", "3", ".", "5", "(-", "3.5", ")"},
       "3 - 5 -3 a -3. 3. 5 (-3.5)", {"n", "p", "n", "n", "w", "n", "p", "n", "p", "n", "p", "n", "p"}},
      // A rule word is cut as the same text in a heard sentence.
      {"it is -2 degrees, I counted to 3.", "enu", 0,
       {"it", "is", "-2", "degrees", ",", "I", "counted", "to", "3", "."}, "it is -2 degrees, I counted to 3.",
       {"w", "w", "n", "w", "p", "w", "w", "w", "n", "p"}},
      {"3.", "enu", 2, {"3", "."}, "3.", {"n", "p"}},
      {"-2", "enu", 2, {"-2"}, "-2", {"n"}},
      {"-3.5a 1e-5 +2", "enu", 0, {"-", "3", ".", "5a", "1e", "-", "5", "+", "2"}, "-3.5a 1e-5 +2",
       {"p", "n", "p", "w", "w", "p", "n", "p", "n"}},
      {"\xEF\xBC\x91\xEF\xBC\x92", "enu", 0, {"12"}, "12", {"n"}},  // full-width 1 and 2
      {"\xEF\xBC\x91\xEF\xBC\x92", "tst", 0, {"12"}, "12", {"n"}},
      {"abc-2.5", "tst", 0, {"a", "b", "c", "-2.5"}, "abc-2.5", {"w", "w", "w", "n"}},
      {"a b", "tst", 0, {"a", "b"}, "a b", {"w", "w"}},
      {"x1y22z", "tst", 0, {"x", "1", "y", "22", "z"}, "x1y22z", {"w", "n", "w", "n", "w"}},
      // A character outside the basic plane stays one piece.
      {"\xF0\x9D\x92\x9C" "b", "tst", 0, {"\xF0\x9D\x92\x9C", "b"}, "\xF0\x9D\x92\x9C" "b",
       {"w", "w"}},
      {"hello world", "enu", 1, {"hello world"}, "hello world", {"w"}},
      {"  hello world  ", "enu", 2, {"hello", "world"}, "hello world", {"w", "w"}},
      {"l'homme", "frf", 2, {"l", "'", "homme"}, "l'homme", {"w", "p", "w"}},
      // Other texts that would convert to a number are cut as any text.
      {" -INF ", "enu", 0, {"-", "INF"}, "-INF", {"p", "n"}},
      {"+inf", "enu", 0, {"+", "inf"}, "+inf", {"p", "n"}},
      {"-nan", "enu", 0, {"-", "nan"}, "-nan", {"p", "n"}},
      {"-infinity", "enu", 0, {"-", "infinity"}, "-infinity", {"p", "w"}},
      {" +.5e1 ", "enu", 0, {"+.", "5e1"}, "+.5e1", {"p", "n"}},
  };
  for (const TokenCase& c : cases) {
    tokenizer.resetMode();
    if (c.mode == 1)
      tokenizer.setWholeTextMode();
    else if (c.mode == 2)
      tokenizer.setCompileMode();
    language = QString::fromUtf8(c.language);
    const TokenizedInput result = tokenizer.tokenize(QString::fromUtf8(c.input), language);
    QStringList expected;
    for (const QString& piece : c.pieces)
      expected.append(piece);
    EXPECT_EQ(names(result), expected) << c.input;
    EXPECT_EQ(result.text, QString::fromUtf8(c.text)) << c.input;
    QStringList kinds;
    for (DlgElement* element : result.words) {
      if (dynamic_cast<DlgPunctuation*>(element))
        kinds.append(QStringLiteral("p"));
      else if (dynamic_cast<DlgNumber*>(element))
        kinds.append(QStringLiteral("n"));
      else
        kinds.append(QStringLiteral("w"));
    }
    EXPECT_EQ(kinds, c.classes) << c.input;
    // Every token is the manager's element for its text.
    for (DlgElement* element : result.words)
      EXPECT_EQ(manager->getWord(element->getName(), language), element);
  }
}

// Split mode cuts where Qt's regular expressions see a word boundary ("\\b")
// and trims each piece; the tokenizer does it by hand, so it is checked
// against the regular expression on awkward and random texts.
TEST_F(TokenizerTest, SplitsAtRegularExpressionWordBoundaries) {
  auto splitAtBoundaries = [](const QString& text, QStringList& out) {
    for (const QString& piece : text.split(QRegExp(QStringLiteral("\\b"))))
      if (!piece.trimmed().isEmpty())
        out.append(piece.trimmed());
  };
  // Numbers stay whole: one starts at a digit after no word character, or
  // at a "-" or "." at the start or after a blank, and ends before a
  // character that is not a word character.
  auto byRegularExpression = [&](const QString& text) {
    const QString normalized = Tokenizer::normalize(text);
    const QRegExp decimal(QStringLiteral("^-?([0-9]+(\\.[0-9]+)?|\\.[0-9]+)"));
    const QRegExp wordCharacter(QStringLiteral("\\w"));
    auto isWord = [&](int at) { return wordCharacter.exactMatch(QString(normalized.at(at))); };
    QStringList out;
    int from = 0;
    for (int at = 0; at < normalized.size(); ++at) {
      const QChar c = normalized.at(at);
      const bool starts = c.isDigit() ? at == 0 || !isWord(at - 1) : at == 0 || normalized.at(at - 1).isSpace();
      if (!starts || decimal.indexIn(normalized, at, QRegExp::CaretAtOffset) != at) continue;
      const int end = at + decimal.matchedLength();
      if (end < normalized.size() && isWord(end)) continue;
      splitAtBoundaries(normalized.mid(from, at - from), out);
      out.append(normalized.mid(at, end - at));
      from = end;
      at = end - 1;
    }
    splitAtBoundaries(normalized.mid(from), out);
    return out;
  };
  QStringList texts = {QStringLiteral("a_b c"), QStringLiteral(" \t x \u00A0 , \u3000 y "),
                       QStringLiteral("caf\u00E9 cafe\u0301!"), QStringLiteral("\u0301a"),
                       QStringLiteral("- , -"), QStringLiteral("\u4E2D\u6587 \u0627\u0644"),
                       QString::fromUtf8("x\xF0\x9D\x92\x9Cy"), QStringLiteral("\uFF11a\uFF10")};
  // Texts of ASCII only take a road of their own.
  const QString pools[] = {
      QStringLiteral("ab_Z09 \t\n.,'-?\u00E9\u0301\u00A0\u3000\uFF15\u4E2D\u2028") +
          QString::fromUtf8("\xF0\x9D\x92\x9C"),
      QStringLiteral("abZ_ \t\x0B.,'-?<>09"),
  };
  std::mt19937 random(7);
  for (const QString& pool : pools)
    for (int n = 0; n < 500; ++n) {
      QString text;
      for (int length = static_cast<int>(random() % 12); length > 0; --length)
        text += pool.at(static_cast<int>(random() % pool.size()));
      texts.append(text);
    }
  texts << QStringLiteral("<...>") << QStringLiteral("<a> b") << QStringLiteral("abc");
  // A text that is a number alone is cut as the same text in a sentence.
  texts << QStringLiteral("-2") << QStringLiteral("3.") << QStringLiteral("1.5e3") << QStringLiteral(" -.5 ");
  for (const QString& text : texts) {
    const TokenizedInput result = tokenizer.tokenize(text, kEnu);
    EXPECT_EQ(names(result), byRegularExpression(text)) << text.toStdString();
    EXPECT_EQ(result.text, Tokenizer::normalize(text)) << text.toStdString();
  }
}

TEST_F(TokenizerTest, EveryTokenCounts) {
  const TokenizedInput result = tokenizer.tokenize(QStringLiteral("hello hello"), kEnu);
  ASSERT_EQ(result.words.size(), 2);
  EXPECT_EQ(result.words[0], result.words[1]);
  EXPECT_EQ(result.words[0]->getFrequency(), 2);
  tokenizer.tokenize(QStringLiteral("hello"), kEnu);
  EXPECT_EQ(result.words[0]->getFrequency(), 3);
  // A whole text met again, and one already met as a word, is the same
  // element and counts each time.
  tokenizer.setWholeTextMode();
  for (int n = 4; n <= 5; ++n) {
    const TokenizedInput whole = tokenizer.tokenize(QStringLiteral(" hello "), kEnu);
    ASSERT_EQ(whole.words.size(), 1);
    EXPECT_EQ(whole.words[0], result.words[0]);
    EXPECT_EQ(result.words[0]->getFrequency(), n);
  }
  const TokenizedInput sentence = tokenizer.tokenize(QStringLiteral("hello world"), kEnu);
  EXPECT_EQ(sentence.words.value(0), manager->getWord(QStringLiteral("hello world"), kEnu));
  EXPECT_EQ(tokenizer.tokenize(QStringLiteral("hello world"), kEnu).words.value(0), sentence.words.value(0));
  EXPECT_EQ(sentence.words.value(0)->getFrequency(), 2);
}

TEST_F(TokenizerTest, AKeptResultStaysAsItWasThroughLaterCalls) {
  const TokenizedInput kept = tokenizer.tokenize(QStringLiteral("one two three"), kEnu);
  EXPECT_EQ(names(tokenizer.tokenize(QStringLiteral("four five"), kEnu)), (QStringList{"four", "five"}));
  EXPECT_EQ(names(kept), (QStringList{"one", "two", "three"}));
  // Results let go of in turn, longer and shorter: each holds its own words.
  for (const QString& text : {QStringLiteral("a b c d e f"), QStringLiteral("g"), QStringLiteral("h i")})
    EXPECT_EQ(names(tokenizer.tokenize(text, kEnu)), text.split(' '));
  TokenizedInput changed = tokenizer.tokenize(QStringLiteral("six seven"), kEnu);
  changed.words.append(nullptr);
  EXPECT_EQ(names(tokenizer.tokenize(QStringLiteral("eight"), kEnu)), QStringList{"eight"});
  EXPECT_EQ(changed.words.size(), 3);
  EXPECT_EQ(names(kept), (QStringList{"one", "two", "three"}));
}

// The executor's road (the tokenizer's own list, plain texts split or taken
// whole in place) against the general one, each with its own manager: the
// same elements, of the same kinds, counted the same, in every mode.
TEST_F(TokenizerTest, TheKeptWordListAnswersAsTokenizeDoes) {
  const QStringList texts{QString(), QStringLiteral("   "), QStringLiteral("hello"), QStringLiteral(" hello "),
                          QStringLiteral("hello world"), QStringLiteral("the"), QStringLiteral("nan"),
                          QStringLiteral("Inf"), QStringLiteral("abcd"), QStringLiteral("+inf"),
                          QStringLiteral("-nan"), QStringLiteral("+abc"), QStringLiteral("ab's"),
                          QStringLiteral("3.14"), QStringLiteral("pi 3.14"), QStringLiteral("or -.5 1.25."),
                          QStringLiteral("<...>"),
                          QStringLiteral("<...> hello <...>"), QStringLiteral("<b>"),
                          QString::fromUtf8("\xEF\xBC\x91\xEF\xBC\x92"), QString::fromUtf8("\xE3\x80\x80hi\xE3\x80\x80"),
                          QString::fromUtf8("h\xC3\xA9llo w\xC3\xB6rld"), QStringLiteral("a,b"), QStringLiteral("hello")};
  const boost::shared_ptr<DlgElementManager> other = boost::make_shared<DlgElementManager>();
  Tokenizer kept{other};
  const TokenizedInput held = tokenizer.tokenize(QStringLiteral("one two"), kEnu);
  for (const QString& lang : {kEnu, kNoSpaces}) {
    for (int mode = 0; mode < 3; ++mode) {
      for (Tokenizer* each : {&tokenizer, &kept}) {
        each->resetMode();
        if (mode == 1) each->setWholeTextMode();
        if (mode == 2) each->setCompileMode();
      }
      for (const QString& text : texts) {
        const QList<DlgElement*> expected = tokenizer.tokenize(text, lang).words;
        const QList<DlgElement*>& words = kept.tokenizeWords(text, lang);
        ASSERT_EQ(words.size(), expected.size()) << text.toStdString() << " mode " << mode;
        for (int i = 0; i < words.size(); ++i) {
          EXPECT_EQ(words[i]->getName(), expected[i]->getName()) << text.toStdString() << " mode " << mode;
          EXPECT_EQ(typeid(*words[i]), typeid(*expected[i])) << text.toStdString() << " mode " << mode;
          EXPECT_EQ(words[i]->getFrequency(), expected[i]->getFrequency()) << text.toStdString();
        }
      }
    }
  }
  EXPECT_EQ(names(held), (QStringList{"one", "two"}));
}

TEST_F(TokenizerTest, AnInputFilledInPlaceAnswersAsANewOne) {
  // Plain texts, one that is normalised and one that reads as a number, each
  // into the same input: the same words and text as a new result, and a copy
  // taken of the input on the way keeps what it held.
  TokenizedInput input;
  TokenizedInput copy;
  for (const QString& text : {QStringLiteral("one two three"), QStringLiteral("  four  <five> "), QStringLiteral("six"),
                              QStringLiteral("12.5"), QStringLiteral("seven eight nine ten")}) {
    const TokenizedInput expected = tokenizer.tokenize(text, kEnu);
    const QStringList copied = names(copy);
    tokenizer.tokenize(text, kEnu, input);
    EXPECT_EQ(input.words, expected.words) << text.toStdString();
    EXPECT_EQ(input.text, expected.text) << text.toStdString();
    EXPECT_EQ(names(copy), copied) << text.toStdString();
    copy = input;
  }
  // Held by nobody else, the input's list serves again, shorter or longer.
  TokenizedInput alone;
  for (const QString& text : {QStringLiteral("one two three four"), QStringLiteral("five six"), QStringLiteral("seven"),
                              QStringLiteral("eight, nine ten eleven twelve"), QStringLiteral("one two three")}) {
    tokenizer.tokenize(text, kEnu, alone);
    EXPECT_EQ(alone.words, tokenizer.tokenize(text, kEnu).words) << text.toStdString();
  }
}

TEST_F(TokenizerTest, LanguagesWithoutSpaces) {
  EXPECT_TRUE(Tokenizer::isLanguageWithoutSpaces(kNoSpaces));
  EXPECT_FALSE(Tokenizer::isLanguageWithoutSpaces(kEnu));
  Tokenizer::removeLanguageWithoutSpaces(kNoSpaces);
  EXPECT_FALSE(Tokenizer::isLanguageWithoutSpaces(kNoSpaces));
}

TEST_F(TokenizerTest, ANumberIsCutAloneAsInASentence) {
  // A rule word is tokenized alone, the same text in a heard sentence among
  // other words: signs, points and exponents at every place of texts of five
  // to twelve characters are cut alike.
  QStringList texts{QStringLiteral("5.e+5"), QStringLiteral("-5.e+5"), QStringLiteral("-12345.678e-9")};
  const QString pool = QStringLiteral("0123456789+-.e");
  std::mt19937 random(11);
  for (int n = 0; n < 20000; ++n) {
    QString text;
    for (int length = 5 + static_cast<int>(random() % 8); length > 0; --length)
      text += pool.at(static_cast<int>(random() % pool.size()));
    texts.append(text);
  }
  int numbers = 0;
  for (const QString& text : texts) {
    const QStringList alone = names(tokenizer.tokenize(text, kEnu));
    const QStringList inSentence = names(tokenizer.tokenize(QStringLiteral("say ") + text + QStringLiteral(" now"), kEnu));
    EXPECT_EQ(inSentence.mid(1, inSentence.size() - 2), alone) << text.toStdString();
    if (alone.size() == 1 && readsAsNumber(alone.first()))
      ++numbers;
  }
  EXPECT_GT(numbers, 500);
}

TEST(NumberTextTest, NoTextThatReadsAsANumberIsPassedOver) {
  // Every short text over letters of "nan" and "inf", signs, a point, a
  // blank and a digit: whatever `toFloat` reads as a number must be let
  // through to it.
  const QString alphabet = QStringLiteral("naIF+-. 1e");
  int numbers = 0;
  const auto check = [&](const QString& text) {
    bool isNumber = false;
    text.toFloat(&isNumber);
    if (!isNumber) return;
    ++numbers;
    EXPECT_TRUE(mayReadAsNumber(text)) << text.toStdString();
    EXPECT_TRUE(readsAsNumber(text)) << text.toStdString();
  };
  QStringList texts{QString()};
  for (int length = 1; length <= 5; ++length) {
    QStringList longer;
    for (const QString& text : texts)
      for (QChar c : alphabet) longer.append(text + c);
    for (const QString& text : longer) check(text);
    texts = longer;
  }
  EXPECT_GT(numbers, 100);
  EXPECT_FALSE(mayReadAsNumber(QStringLiteral("chai")));
  EXPECT_FALSE(mayReadAsNumber(QStringLiteral("info")));
}

TEST_F(TokenizerTest, WithoutManagerGivesNothing) {
  Tokenizer empty;
  const TokenizedInput result = empty.tokenize(QStringLiteral("hello"), kEnu);
  EXPECT_TRUE(result.words.isEmpty());
  EXPECT_EQ(empty.getMode(), 0);
}

}  // namespace
