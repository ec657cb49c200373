// The element manager: word classification, interning keys, labels, the
// element count, events, services and word frequencies.
#include <gtest/gtest.h>

#include <QTime>
#include <boost/make_shared.hpp>

#include "elements/dlgaffectation.h"
#include "elements/dlgconcept.h"
#include "elements/dlgcondition.h"
#include "elements/dlgevent.h"
#include "elements/dlgelementmanager.h"
#include "elements/dlgexact.h"
#include "elements/dlgfunction.h"
#include "elements/dlgfunctor.h"
#include "elements/dlgin.h"
#include "elements/dlgnumber.h"
#include "elements/dlgopen.h"
#include "elements/dlgpreference.h"
#include "elements/dlgpriority.h"
#include "elements/dlgproperty.h"
#include "elements/dlgpunctuation.h"
#include "elements/dlgtag.h"
#include "elements/dlgvariable.h"
#include "elements/dlgword.h"
#include "elements/tokenizer.h"
#include "runtime/datamanager.h"
#include "xu/log.h"
#include "zeerror.h"

using namespace ZE::Dialog;

namespace {

// Language arguments; words and concepts are interned separately for each language.
const QString kEnu = QStringLiteral("enu");
const QString kFrf = QStringLiteral("frf");

enum WordClass { Word, Number, Punctuation };

// Reports which DlgWord subclass getWord produced. Number is tested before punctuation, and
// anything else counts as Word.
WordClass classOf(DlgWord* word) {
  if (dynamic_cast<DlgNumber*>(word))
    return Number;
  if (dynamic_cast<DlgPunctuation*>(word))
    return Punctuation;
  return Word;
}

// getWord chooses the subclass from the text alone. Signed, decimal and exponent forms and a
// trailing dot give numbers, yet 1e39 is a word. A lone hyphen or an emoji is punctuation, while a
// letter beyond the basic plane stays a word.
TEST(DlgElementManagerTest, WordClassification) {
  const struct {
    const char* text;
    WordClass expected;
  } cases[] = {
      {"12", Number},       {"-3.5", Number},       {"1e3", Number},  {"?", Punctuation},
      {",", Punctuation},   {"?!", Punctuation},    {"<...>", Word},  {"l'", Word},
      {"hello", Word},      {"_", Word},            {"é", Word},      {"1e39", Word},
      {"-", Punctuation},   {"3.", Number},
      {"\xF0\x9D\x92\x9C", Word},         // a letter outside the basic plane
      {"\xF0\x9F\x98\x80", Punctuation},  // an emoji
  };
  DlgElementManager manager;
  for (const auto& c : cases) {
    // Whatever subclass is chosen, the name keeps the text unchanged.
    DlgWord* word = manager.getWord(QString::fromUtf8(c.text), kEnu);
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(classOf(word), c.expected) << c.text;
    EXPECT_EQ(word->getName(), QString::fromUtf8(c.text));
  }
}

// The same text and language return the same pointer. A change of case or of language yields a
// separate element.
TEST(DlgElementManagerTest, WordInterningIsCaseSensitivePerLanguage) {
  DlgElementManager manager;
  DlgWord* hello = manager.getWord(QStringLiteral("hello"), kEnu);
  EXPECT_EQ(manager.getWord(QStringLiteral("hello"), kEnu), hello);
  EXPECT_NE(manager.getWord(QStringLiteral("Hello"), kEnu), hello);
  EXPECT_NE(manager.getWord(QStringLiteral("hello"), kFrf), hello);
}

// Words in enu and frf get a phonetic key. Other languages keep the text itself as the key.
TEST(DlgElementManagerTest, PhoneticKeysOnlyForEnglishAndFrench) {
  DlgElementManager manager;
  EXPECT_EQ(manager.getWord(QStringLiteral("smith"), kEnu)->getPhonetic(), QStringLiteral("SM0"));
  EXPECT_EQ(manager.getWord(QStringLiteral("parler"), kFrf)->getPhonetic(), QStringLiteral("PRL"));
  EXPECT_EQ(manager.getWord(QStringLiteral("smith"), QStringLiteral("ged"))->getPhonetic(),
            QStringLiteral("smith"));
  // Numbers and punctuation keep their text.
  EXPECT_EQ(manager.getWord(QStringLiteral("42"), kEnu)->getPhonetic(), QStringLiteral("42"));
  EXPECT_EQ(manager.getWord(QStringLiteral("?"), kEnu)->getPhonetic(), QStringLiteral("?"));
}

// Concept lookup lower-cases the name, so any case returns the same element, and hasConcept
// ignores case too.
TEST(DlgElementManagerTest, ConceptsAreLowerCasedAndDynamicOnesChecked) {
  DlgElementManager manager;
  DlgConcept* concept = manager.getConcept(QStringLiteral("Greetings"), kEnu);
  EXPECT_EQ(concept->getName(), QStringLiteral("greetings"));
  EXPECT_EQ(manager.getConcept(QStringLiteral("GREETINGS"), kEnu), concept);
  EXPECT_NE(manager.getConcept(QStringLiteral("greetings"), kFrf), concept);
  EXPECT_TRUE(manager.hasConcept(QStringLiteral("GreetIngs"), kEnu));
  EXPECT_FALSE(manager.hasConcept(QStringLiteral("farewells"), kEnu));

  // A standard concept of this name and language already exists, so asking for a dynamic one
  // throws ZEError with exactly this message.
  try {
    manager.getDynamicConcept(QStringLiteral("greetings"), kEnu);
    FAIL() << "redefining a concept as dynamic must throw";
  } catch (const ZE::ZEError& error) {
    EXPECT_EQ(std::string(error.what()),
              "\tgetConcept::ZEDialog\n\tYou are redefining a standard concept as a dynamic concept");
  }

  DlgDynamic* dynamic = manager.getDynamicConcept(QStringLiteral("Names"), kEnu);
  EXPECT_EQ(manager.getDynamicConcept(QStringLiteral("NAMES"), kEnu), dynamic);
  // getConcept returns the existing dynamic concept instead of making a plain one.
  EXPECT_EQ(manager.getConcept(QStringLiteral("names"), kEnu), dynamic);
}

// Tags are interned on name, language and topic. Each call with rule id 5 appends it, even when it
// is already there, while -1 adds nothing. Input labels use the same key.
TEST(DlgElementManagerTest, TagsAndInputLabels) {
  DlgElementManager manager;
  DlgTag* tag = manager.getTag(QStringLiteral("t"), kEnu, QStringLiteral("topic"), 5);
  EXPECT_EQ(manager.getTag(QStringLiteral("t"), kEnu, QStringLiteral("topic"), 5), tag);
  EXPECT_EQ(tag->getRuleIds(), (QList<int>{5, 5}));
  manager.getTag(QStringLiteral("t"), kEnu, QStringLiteral("topic"), -1);
  EXPECT_EQ(tag->getRuleIds(), (QList<int>{5, 5}));
  DlgTag* other = manager.getTag(QStringLiteral("t"), kEnu, QStringLiteral("other"), -1);
  EXPECT_NE(other, tag);

  DlgIn* in = manager.getIn(QStringLiteral("t"), kEnu, QStringLiteral("topic"), 2);
  EXPECT_EQ(manager.getIn(QStringLiteral("t"), kEnu, QStringLiteral("topic"), -1), in);
  EXPECT_EQ(in->getRuleIds(), QList<int>{2});

  tag->setActive(false);
  other->setActive(false);
  // activateTags reactivates only tags of that language and topic, and an unknown pair changes
  // nothing. activateAllTags reaches every topic.
  manager.activateTags(kEnu, QStringLiteral("topic"));
  EXPECT_TRUE(tag->isActive());
  EXPECT_FALSE(other->isActive());
  manager.activateTags(kFrf, QStringLiteral("nowhere"));
  manager.activateAllTags();
  EXPECT_TRUE(other->isActive());
}

// get creates an element from a type code; codes 2, 16 and 20 each give an interned element of
// that type.
TEST(DlgElementManagerTest, ElementsByTypeCode) {
  xu::log::CapturingSink sink;
  DlgElementManager manager;
  EXPECT_EQ(manager.getElementCount(), 0);

  DlgElement* open = manager.get(QStringLiteral("*"), 2);
  ASSERT_NE(open, nullptr);
  EXPECT_TRUE(open->isType(2));
  EXPECT_EQ(manager.get(QStringLiteral("*"), 2), open);
  EXPECT_TRUE(manager.get(QStringLiteral("hi"), 16)->isType(16));
  EXPECT_TRUE(manager.get(QStringLiteral("EMPTY"), 20)->isType(20));
  EXPECT_EQ(manager.getElementCount(), 3);

  // An unhandled code creates nothing, but counts each time it is asked.
  EXPECT_EQ(manager.get(QStringLiteral("x"), 7), nullptr);
  EXPECT_EQ(manager.get(QStringLiteral("x"), 7), nullptr);
  // Three elements plus two unhandled requests make 5.
  EXPECT_EQ(manager.getElementCount(), 5);

  // The deprecated word creation warns and counts twice.
  sink.clear();
  DlgElement* word = manager.get(QStringLiteral("word"), 0);
  ASSERT_NE(word, nullptr);
  EXPECT_TRUE(word->isType(0));
  EXPECT_EQ(static_cast<DlgWord*>(word)->getPhonetic(), QStringLiteral("word"));
  // Five before plus two for this word request make 7.
  EXPECT_EQ(manager.getElementCount(), 7);
  const auto records = sink.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text,
            "Create a word using DlgElementManager::get is deprecated. Use getWord instead!");
  EXPECT_EQ(records[0].category, "DlgElementManager");
  EXPECT_EQ(records[0].function, "ZE::Dialog::DlgElementManager::xCreate");
  EXPECT_EQ(records[0].level, 3);
}

// getWord counts only new elements, so the repeated a adds nothing and the count is 3.
TEST(DlgElementManagerTest, ElementCountPerCreation) {
  DlgElementManager manager;
  manager.getWord(QStringLiteral("a"), kEnu);
  manager.getWord(QStringLiteral("a"), kEnu);
  manager.getWord(QStringLiteral("1"), kEnu);
  manager.getWord(QStringLiteral("?"), kEnu);
  EXPECT_EQ(manager.getElementCount(), 3);
  manager.getConcept(QStringLiteral("c"), kEnu);
  manager.getConcept(QStringLiteral("C"), kEnu);
  manager.getDynamicConcept(QStringLiteral("d"), kEnu);
  manager.getTag(QStringLiteral("t"), kEnu, QString(), 1);
  manager.getTag(QStringLiteral("t"), kEnu, QString(), 2);
  manager.getIn(QStringLiteral("i"), kEnu, QString(), -1);
  DlgProperty* rand = manager.getProperty(1);
  EXPECT_EQ(manager.getProperty(1), rand);
  EXPECT_EQ(rand->getProperty(), 1);
  // Two concept names that differ only in case count once, the dynamic concept once, the tag once
  // despite a new rule id, the input once and the property once: 3 + 5 = 8.
  EXPECT_EQ(manager.getElementCount(), 8);
  DlgFunction* f1 = manager.createFunction(QStringLiteral("f"), 34, QStringLiteral("topic"));
  DlgFunction* f2 = manager.createFunction(QStringLiteral("f"), 34, QStringLiteral("topic"));
  EXPECT_NE(f1, f2);  // function elements are never interned
  EXPECT_TRUE(f1->isType(9));  // assignments come only from createAffectation
  EXPECT_EQ(f1->getFunctionId(), 34);
  EXPECT_EQ(manager.getFunctions(), (QList<DlgFunction*>{f1, f2}));
  // Each createFunction adds one, even for an identical function: 8 + 2 = 10.
  EXPECT_EQ(manager.getElementCount(), 10);
  EXPECT_EQ(manager.getPriority()->getName(), QStringLiteral("lessPriority"));
  EXPECT_EQ(manager.getExact()->getName(), QStringLiteral("exact"));
}

// raiseEvent returns false until an event element of that name exists. Once get creates it with
// code 1, raising the event binds the value as a memory variable.
TEST(DlgElementManagerTest, RaiseEventBindsTheValue) {
  auto data = boost::make_shared<DataManager>();
  DlgElementManager manager(data);
  const QTime now = QTime::currentTime();
  EXPECT_FALSE(manager.raiseEvent(QStringLiteral("Door/Open"), QStringLiteral("1"), now));
  EXPECT_TRUE(data->getMemoryVariable(QStringLiteral("Door/Open")).isEmpty());

  DlgElement* event = manager.get(QStringLiteral("Door/Open"), 1);
  ASSERT_NE(event, nullptr);
  EXPECT_TRUE(event->isType(1));
  EXPECT_TRUE(manager.raiseEvent(QStringLiteral("Door/Open"), QStringLiteral("1"), now));
  EXPECT_EQ(data->getMemoryVariable(QStringLiteral("Door/Open")), QStringLiteral("1"));
  manager.resetEvent(QStringLiteral("Door/Open"));
  // resetEvent on a name with no event element must run without failing.
  manager.resetEvent(QStringLiteral("Unknown"));

  // Without a data manager the event is still raised.
  DlgElementManager bare;
  bare.get(QStringLiteral("e"), 1);
  EXPECT_TRUE(bare.raiseEvent(QStringLiteral("e"), QStringLiteral("v"), now));
}

// Codes 3, 4 and 1 give a variable, a preference and an event element. The variable takes its
// value from the memory binding pushed above.
TEST(DlgElementManagerTest, RuntimeElementsByTypeCodeAndFunctionId) {
  auto data = boost::make_shared<DataManager>();
  DlgElementManager manager(data);
  data->pushMemoryVariable(QStringLiteral("Name"), QStringLiteral("Anna"));
  DlgElement* variable = manager.get(QStringLiteral("Name"), 3);
  ASSERT_NE(dynamic_cast<DlgVariable*>(variable), nullptr);
  EXPECT_EQ(variable->instantiate().getArgument(0), QStringLiteral("Anna"));
  EXPECT_NE(dynamic_cast<DlgPreference*>(manager.get(QStringLiteral("a/b"), 4)), nullptr);
  DlgElement* event = manager.get(QStringLiteral("Name"), 1);
  ASSERT_NE(dynamic_cast<DlgEvent*>(event), nullptr);
  // A variable and an event of one name are different elements.
  EXPECT_FALSE(*event == *variable);
  EXPECT_EQ(manager.get(QStringLiteral("Name"), 1), event);
  EXPECT_EQ(manager.getElementCount(), 3);

  const struct {
    int id;
    int typeCode;
  } functions[] = {{23, 10}, {24, 10}, {78, 26}, {34, 9}, {5, 9}};
  for (const auto& f : functions) {
    DlgFunction* function = manager.createFunction(QStringLiteral("f"), f.id, QStringLiteral("t"));
    EXPECT_TRUE(function->isType(f.typeCode)) << f.id;
    EXPECT_EQ(function->getFunctionId(), f.id);
  }
  DlgAffectation* affectation = manager.createAffectation(QStringLiteral("t"), 4, QString());
  DlgCondition* condition = manager.createCondition(40, QStringLiteral("t"), QString());
  // Affectations and conditions join the function list after the five plain functions, and count
  // as elements: 3 + 5 + 2 = 10.
  EXPECT_EQ(manager.getFunctions().mid(5), (QList<DlgFunction*>{affectation, condition}));
  EXPECT_EQ(manager.getElementCount(), 10);

  // Definitions live in the functor table; calls join the function list.
  DlgFunctor* definition =
      manager.createFunctor(QStringLiteral("f"), QStringLiteral("enu"), QStringList{"a"});
  EXPECT_EQ(manager.getFunctor(QStringLiteral("f"), QStringLiteral("enu")), definition);
  // The call finds its definition by name and language. Asking for that name in a language with no
  // definition throws.
  DlgFunctor* call = manager.createFunctorCall(QStringLiteral("f"), QStringLiteral("enu"));
  EXPECT_EQ(call->getDefinition(), definition);
  EXPECT_EQ(manager.getFunctions().last(), call);
  // The definition and the call each count as an element, making 12, but only the call joins the
  // function list, making 8 entries.
  EXPECT_EQ(manager.getFunctions().size(), 8);
  EXPECT_EQ(manager.getElementCount(), 12);
  EXPECT_THROW(manager.getFunctor(QStringLiteral("f"), QStringLiteral("frf")), ZE::ZEError);
}

// The element list here includes a null entry left by the unhandled code 7, and setServices must
// pass over it. Afterwards getDataManager returns the new manager.
TEST(DlgElementManagerTest, SetServicesReplacesTheManagersServices) {
  DlgElementManager manager;
  manager.get(QStringLiteral("*"), 2);
  manager.get(QStringLiteral("x"), 7);  // a null entry is skipped
  manager.createFunction(QStringLiteral("f"), 5, QString());
  auto data = boost::make_shared<DataManager>();
  manager.setServices(data, ServicePtr(), ServicePtr());
  EXPECT_EQ(manager.getDataManager(), data);
}

// Tokenizing counts each word occurrence per language. hello appears in both texts and the comma
// once, while another language or an unseen word reports 0.
TEST(DlgElementManagerTest, WordFrequencyCountsTokenizedWords) {
  auto manager = boost::make_shared<DlgElementManager>();
  Tokenizer tokenizer(manager);
  tokenizer.tokenize(QStringLiteral("hello there"), kEnu);
  tokenizer.tokenize(QStringLiteral("well, hello"), kEnu);
  EXPECT_EQ(manager->getWordFrequency(QStringLiteral("hello"), kEnu), 2);
  EXPECT_EQ(manager->getWordFrequency(QStringLiteral("hello"), kFrf), 0);
  EXPECT_EQ(manager->getWordFrequency(QStringLiteral("unknown"), kEnu), 0);
  EXPECT_EQ(manager->getWordFrequency(QStringLiteral(","), kEnu), 1);
}

}  // namespace
