// Labels, markers, wildcard, animated speech and concepts: type codes,
// passing, outputs, lengths and equality, as one table of cases per class.
#include <gtest/gtest.h>

#include <QSet>
#include <functional>
#include <memory>

#include "elements/dlganimatedspeech.h"
#include "elements/dlgconcept.h"
#include "elements/dlgempty.h"
#include "elements/dlgexact.h"
#include "elements/dlgfunction.h"
#include "elements/dlgin.h"
#include "elements/dlgnumber.h"
#include "elements/dlgopen.h"
#include "elements/dlgpriority.h"
#include "elements/dlgproperty.h"
#include "elements/dlgpunctuation.h"
#include "elements/dlgtag.h"
#include "elements/dlgword.h"
#include "xu/log.h"

using namespace ZE::Dialog;

namespace {

// One row of expectations per element class. make builds a new element, which the test owns
// through a unique_ptr.
struct ClassCase {
  const char* label;
  std::function<DlgElement*()> make;
  QSet<int> codes;      // the codes isType answers true for
  bool passesEmpty;     // match("")
  int outputType;       // instantiate().getType()
  QStringList outputArguments;
  float length;         // getMinLength() == getMaxLength()
  // The expected getWordText; only the word, number and wildcard rows expect non-empty text.
  const char* wordText;
};

// Each element is checked against every type code from 0 to 30, so a class that answers true for
// one extra code fails its row.
TEST(ElementClassesTest, TypeCodesOutputsAndLengths) {
  const QStringList none;
  const std::vector<ClassCase> cases = {
      {"word", [] { return new DlgWord("hello"); }, {0}, false, 1, {"hello"}, 1.0f, "hello"},
      {"number", [] { return new DlgNumber("42"); }, {0}, false, 1, {"42"}, 1.0f, "42"},
      {"punctuation", [] { return new DlgPunctuation("?"); }, {21}, true, 1, {"?"}, 1.0f, ""},
      {"concept", [] { return new DlgConcept("greetings"); }, {5}, false, 3, {"greetings"}, 0.0f, ""},
      {"dynamic", [] { return new DlgDynamic("names"); }, {6}, false, 19, {"names"}, 0.0f, ""},
      {"tag", [] { return new DlgTag("t"); }, {13}, true, 18, {"t"}, 0.0f, ""},
      {"in", [] { return new DlgIn("i"); }, {7}, false, 0, none, 0.0f, ""},
      {"property", [] { return new DlgProperty(1); }, {15}, true, 0, none, 0.0f, ""},
      {"priority", [] { return new DlgPriority(); }, {18}, true, 0, none, 0.0f, ""},
      {"exact", [] { return new DlgExact(); }, {19}, true, 0, none, 0.0f, ""},
      {"empty", [] { return new DlgEmpty("EMPTY"); }, {20}, false, 1, {""}, 0.0f, ""},
      {"open", [] { return new DlgOpen("*"); }, {2}, false, 1, {"<...>"}, 1.0f, "<...>"},
      {"animated speech", [] { return new DlgAnimatedSpeech("^start(hi) hello there"); }, {16},
       true, 1, {"^start(hi) hello there"}, 0.0f, ""},
      {"function", [] { return new DlgFunction("exit", 5, "topic"); }, {9}, true, 5, none, 0.0f,
       ""},
  };
  for (const ClassCase& c : cases) {
    std::unique_ptr<DlgElement> element(c.make());
    for (int code = 0; code <= 30; ++code)
      EXPECT_EQ(element->isType(code), c.codes.contains(code)) << c.label << " code " << code;
    EXPECT_EQ(element->match(QString()), c.passesEmpty) << c.label;
    const OutputCommand command = element->instantiate();
    EXPECT_EQ(command.getType(), c.outputType) << c.label;
    EXPECT_EQ(command.getArguments(), c.outputArguments) << c.label;
    EXPECT_FLOAT_EQ(element->getMinLength(), c.length) << c.label;
    EXPECT_FLOAT_EQ(element->getMaxLength(), c.length) << c.label;
    EXPECT_EQ(element->getWordText(), QString::fromUtf8(c.wordText)) << c.label;
    EXPECT_EQ(element->getFrequency(), 0) << c.label;

    // Elements that consume no input pass exactly when match("") does and
    // leave the token list, the bound text and the distance alone.
    if (!element->isType(0) && !element->isType(2)) {
      DlgWord token(QStringLiteral("token"));
      QList<DlgElement*> input{&token};
      QString bound = QStringLiteral("b");
      float distance = 2.5f;
      EXPECT_EQ(element->consume(input, bound, distance), c.passesEmpty) << c.label;
      EXPECT_EQ(input.size(), 1) << c.label;
      EXPECT_EQ(bound, QStringLiteral("b")) << c.label;
      EXPECT_FLOAT_EQ(distance, 2.5f) << c.label;
    }
  }
}

// The double loop visits each pair in both orders. It checks that distinct elements, including
// same-named ones of different classes, compare unequal either way.
TEST(ElementClassesTest, EqualityAcrossClassesIsFalse) {
  DlgWord word(QStringLiteral("x"));
  DlgConcept concept(QStringLiteral("x"));
  DlgDynamic dynamic(QStringLiteral("x"));
  DlgTag tag(QStringLiteral("x"));
  DlgIn in(QStringLiteral("x"));
  DlgProperty property(2);
  DlgFunction function(QStringLiteral("x"), 5, QString());
  DlgPriority priority;
  // Classes that keep the base equality (names) must not equal one another.
  DlgEmpty empty(QStringLiteral("x"));
  DlgAnimatedSpeech speech(QStringLiteral("x"));
  DlgOpen open(QStringLiteral("x"));
  DlgExact exact;
  // An empty element named exact checks that a shared name across DlgEmpty and DlgExact still
  // gives inequality.
  DlgEmpty emptyExact(QStringLiteral("exact"));
  const std::vector<DlgElement*> elements = {&word,  &concept, &dynamic, &tag,   &in,
                                             &property, &function, &priority, &empty,
                                             &speech, &open, &exact, &emptyExact};
  for (DlgElement* a : elements) {
    for (DlgElement* b : elements) {
      if (a == b)
        continue;
      // Also a concept and a dynamic concept of one name: equality is
      // symmetric.
      EXPECT_FALSE(*a == *b) << a->getName().toStdString() << " " << typeid(*a).name() << " vs "
                             << typeid(*b).name();
    }
  }
}

// Tags compare by rule ids and active flag, inputs by name and rule ids, and properties by kind.
// Priorities equal only themselves and any two exact elements are equal. Concepts compare by name
// and rule id, and functions differ when their ids differ.
TEST(ElementClassesTest, EqualityWithinClasses) {
  DlgTag a(QStringLiteral("a")), b(QStringLiteral("b"));
  a.addRuleId(3);
  b.addRuleId(3);
  EXPECT_TRUE(a == b);  // names are not compared
  b.setActive(false);
  EXPECT_FALSE(a == b);

  DlgIn inA(QStringLiteral("a")), inB(QStringLiteral("b")), inA2(QStringLiteral("a"));
  EXPECT_FALSE(inA == inB);
  EXPECT_TRUE(inA == inA2);
  inA2.addRuleId(1);
  EXPECT_FALSE(inA == inA2);

  // Kinds 0, 1 and 2 report the names first, rand and seq. Kind 7 also reports seq yet does not
  // equal kind 2.
  DlgProperty seq(2), seven(7), first(0);
  EXPECT_EQ(seven.getName(), QStringLiteral("seq"));
  EXPECT_EQ(seven.getProperty(), 7);
  EXPECT_FALSE(seq == seven);  // same name, different kind
  EXPECT_FALSE(seq == first);
  EXPECT_EQ(first.getName(), QStringLiteral("first"));
  EXPECT_EQ(DlgProperty(1).getName(), QStringLiteral("rand"));
  EXPECT_EQ(DlgProperty::defaultProperty(), 2);

  DlgPriority p1, p2;
  EXPECT_TRUE(p1 == p1);
  EXPECT_FALSE(p1 == p2);
  EXPECT_EQ(p1.getName(), QStringLiteral("lessPriority"));

  DlgExact e1, e2;
  EXPECT_TRUE(e1 == e2);
  EXPECT_EQ(e1.getName(), QStringLiteral("exact"));

  DlgConcept c1(QStringLiteral("c")), c2(QStringLiteral("c"));
  EXPECT_TRUE(c1 == c2);
  c2.setRuleId(4);
  EXPECT_FALSE(c1 == c2);

  DlgFunction f1(QStringLiteral("f"), 5, QStringLiteral("t"));
  DlgFunction f2(QStringLiteral("f"), 5, QStringLiteral("t"));
  DlgFunction f3(QStringLiteral("f"), 6, QStringLiteral("t"));
  EXPECT_TRUE(f1 == f2);
  EXPECT_FALSE(f1 == f3);
}

// An inactive tag fails match and outputs type 19 with its name still as the argument.
// Reactivating it restores type 18.
TEST(ElementClassesTest, TagActivation) {
  DlgTag tag(QStringLiteral("greet"));
  EXPECT_TRUE(tag.isActive());
  tag.setActive(false);
  EXPECT_FALSE(tag.match(QString()));
  EXPECT_EQ(tag.instantiate().getType(), 19);
  EXPECT_EQ(tag.instantiate().getArgument(0), QStringLiteral("greet"));
  tag.setActive(true);
  EXPECT_EQ(tag.instantiate().getType(), 18);
}

// getRule on an empty rule list returns -1 and logs one warning per call, at level 3, under the
// class's own category.
TEST(ElementClassesTest, LabelRuleLookup) {
  xu::log::CapturingSink sink;
  DlgTag tag(QStringLiteral("greet"));
  DlgIn in(QStringLiteral("hello"));
  EXPECT_EQ(tag.getRule(0), -1);
  EXPECT_EQ(in.getRule(0), -1);
  const auto records = sink.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].text, "The tag greetdoes not point to any rule");
  EXPECT_EQ(records[0].category, "Dialog.DlgTag");
  EXPECT_EQ(records[0].level, 3);
  EXPECT_EQ(records[0].function, "ZE::Dialog::DlgTag::getRule");
  EXPECT_EQ(records[1].text, "The input hellodoes not point to any rule");
  EXPECT_EQ(records[1].category, "Dialog.DlgIn");

  tag.addRuleId(4);
  tag.addRuleId(4);
  tag.addRuleId(9);
  // Repeated rule ids are kept, in the order they were added.
  EXPECT_EQ(tag.getRuleIds(), (QList<int>{4, 4, 9}));
  EXPECT_EQ(tag.getRule(2), 9);
  // An index outside the list gives -1. Because this list is not empty, no warning is logged.
  EXPECT_EQ(tag.getRule(3), -1);  // outside the list
  EXPECT_EQ(tag.getRule(-1), -1);
  in.addRuleId(2);
  EXPECT_EQ(in.getRule(5), -1);
  EXPECT_EQ(sink.records().size(), 2u);  // only an empty list warns
}

// The wildcard takes the first token when it is a word, number or punctuation. It binds that
// token's name and leaves the distance unchanged. A concept token or an empty list fails and
// leaves bound alone.
TEST(ElementClassesTest, WildcardConsume) {
  DlgOpen open(QStringLiteral("*"));
  DlgWord word(QStringLiteral("hello"));
  DlgNumber number(QStringLiteral("12"));
  DlgPunctuation comma(QStringLiteral(","));
  DlgConcept concept(QStringLiteral("c"));
  for (DlgElement* token : std::vector<DlgElement*>{&word, &number, &comma}) {
    QList<DlgElement*> input{token, &word};
    QString bound;
    float distance = 9.0f;
    EXPECT_TRUE(open.consume(input, bound, distance));
    EXPECT_EQ(bound, token->getName());
    EXPECT_EQ(input.size(), 1);
    EXPECT_FLOAT_EQ(distance, 9.0f);
  }
  QList<DlgElement*> input{&concept};
  QString bound = QStringLiteral("b");
  float distance = 0.0f;
  EXPECT_FALSE(open.consume(input, bound, distance));
  input.clear();
  EXPECT_FALSE(open.consume(input, bound, distance));
  EXPECT_EQ(bound, QStringLiteral("b"));
  // match passes any non-empty text but not the empty one.
  EXPECT_TRUE(open.match(QStringLiteral("anything")));
  EXPECT_FALSE(open.match(QString()));
}

}  // namespace
