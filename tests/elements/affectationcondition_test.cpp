// Assignments and conditions: bindings pushed and removed, the comparison
// table on present, absent and empty values, aliases and preferences.
#include <gtest/gtest.h>

#include "compiler/nfabuilder.h"
#include "elements/dlgaffectation.h"
#include "elements/dlgcondition.h"
#include "runtime_support.h"

using namespace ZE::Dialog;
using namespace ZE::Dialog::test;

namespace {

// Passed as the topic to every affectation and condition made here. The tests expect it back as
// the source text of each output command, and AliasesAndPreferences registers an alias under it.
const QString kTopic = QStringLiteral("topic");

// gtest builds a new fixture for each test, so each test starts with its own data manager and an
// element manager bound to it. Bindings pushed in one test cannot leak into the next.
class AffectationTest : public ::testing::Test {
protected:
  // Creates an affectation for rule 7 under kTopic and fills its arguments through withArguments.
  // An empty key makes the tests expect a memory-variable binding. A key such as Audio makes them
  // expect a preference binding under that key instead.
  DlgAffectation* assign(const QStringList& arguments, const QString& key = QString()) {
    return withArguments(manager.createAffectation(kTopic, 7, key), manager, arguments);
  }
  DataManagerPtr data = makeDataManager();
  DlgElementManager manager{data};
};

// Instantiate pushes a binding and execute pops one, last in first out. The order first, second,
// second leaves mood as bad. Two executes of second return it to good, and executing first leaves
// nothing bound.
TEST_F(AffectationTest, EveryInstantiationPushesOneBinding) {
  DlgAffectation* first = assign({"mood", "good"});
  DlgAffectation* second = assign({"mood", "bad"});
  const OutputCommand command = first->instantiate();
  EXPECT_EQ(command.getType(), 34);
  EXPECT_EQ(command.getArguments(), (QStringList{"mood", "good"}));
  EXPECT_EQ(command.getSourceText(), kTopic);
  second->instantiate();
  second->instantiate();
  EXPECT_EQ(data->getMemoryVariable("mood"), QStringLiteral("bad"));
  second->execute();
  second->execute();
  EXPECT_EQ(data->getMemoryVariable("mood"), QStringLiteral("good"));
  first->execute();
  EXPECT_TRUE(data->getMemoryVariable("mood").isEmpty());
}

TEST_F(AffectationTest, TakingTheBindingBackLeavesTheValueWalkWhereItWas) {
  // The value rotates through two alternatives; `execute` reads the name
  // only, so the next assignment gives the next value.
  NfaBuilder builder;
  // Rule 7 gets an automaton whose value argument walks through the alternatives calm and happy,
  // one per instantiation.
  builder.start(7);
  builder.openGroup(false);
  builder.openGroup(false);
  builder.pushElement(manager.getWord("calm", "enu"), false);
  builder.pushElement(manager.getWord("happy", "enu"), false);
  builder.closeAlternative();
  builder.closeSequence();
  DlgAffectation* affectation = manager.createAffectation(kTopic, 7, QString());
  affectation->addArgument(text(manager, "mood"));
  affectation->addArgument(builder.getResult());
  // The first instantiation yields calm and binds it. Execute then pops that binding without
  // moving the walk back.
  EXPECT_EQ(affectation->instantiate().getArgument(1), QStringLiteral("calm"));
  affectation->execute();
  // The walk has moved on to happy. Because calm was already popped, the variable shows only
  // happy.
  EXPECT_EQ(affectation->instantiate().getArgument(1), QStringLiteral("happy"));
  EXPECT_EQ(data->getMemoryVariable("mood"), QStringLiteral("happy"));
}

// With a key, the output gains the key as a third argument. The value goes to the preference
// bindings under that key and not to memory, and execute takes it off again.
TEST_F(AffectationTest, PreferenceAssignmentCarriesItsKey) {
  DlgAffectation* affectation = assign({"Audio/volume", "high"}, "Audio");
  const OutputCommand command = affectation->instantiate();
  EXPECT_EQ(command.getArguments(), (QStringList{"Audio/volume", "high", "Audio"}));
  EXPECT_EQ(command.getSourceText(), kTopic);
  EXPECT_EQ(data->getPreference("Audio", "Audio/volume"), QStringLiteral("high"));
  EXPECT_TRUE(data->getMemoryVariable("Audio/volume").isEmpty());
  affectation->execute();
  EXPECT_TRUE(data->getPreference("Audio", "Audio/volume").isEmpty());
}

// An empty value does not hide the stored value. Pushing happy and then an empty text reads calm,
// not happy, because an empty binding reads through to storage rather than to the binding beneath
// it.
TEST_F(AffectationTest, ClearShowsTheStoredValue) {
  storeMemory(*data, "mood", "calm");
  assign({"mood", "happy"})->instantiate();
  EXPECT_EQ(data->getMemoryVariable("mood"), QStringLiteral("happy"));
  assign({"mood", ""})->instantiate();
  EXPECT_EQ(data->getMemoryVariable("mood"), QStringLiteral("calm"));
}

// getVariableAndValue reads the first two arguments without pushing a binding. The rule id given
// at creation comes back unchanged.
TEST_F(AffectationTest, VariableAndValueWithoutBinding) {
  DlgAffectation* affectation = assign({"mood", "good"});
  EXPECT_EQ(affectation->getVariableAndValue(), qMakePair(QString("mood"), QString("good")));
  EXPECT_TRUE(data->getMemoryVariable("mood").isEmpty());
  EXPECT_EQ(affectation->getRuleId(), 7);
}

TEST_F(AffectationTest, MissingArgumentsAndMissingDataManager) {
  // Fewer arguments than expected read as empty texts.
  DlgAffectation* nameOnly = assign({"mood"});
  EXPECT_EQ(nameOnly->instantiate().getArguments(), QStringList{"mood"});
  EXPECT_EQ(nameOnly->getVariableAndValue(), qMakePair(QString("mood"), QString()));
  // Execute on an affectation with only a name, or with no arguments at all, must run without
  // failing.
  nameOnly->execute();
  DlgAffectation* none = assign({});
  EXPECT_TRUE(none->instantiate().getArguments().isEmpty());
  none->execute();

  // A manager built without a data manager still builds the output command, but instantiate and
  // execute have nothing to bind into.
  DlgElementManager bare;
  DlgAffectation* unbound = withArguments(bare.createAffectation(kTopic, 1, QString()), bare,
                                          {"mood", "good"});
  EXPECT_EQ(unbound->instantiate().getArguments(), (QStringList{"mood", "good"}));
  unbound->execute();
  // The binding arrives with the data manager.
  bare.setServices(data, ServicePtr(), ServicePtr());
  // Only this instantiation, made after setServices, can push the binding; the earlier one ran
  // with no data manager.
  unbound->instantiate();
  EXPECT_EQ(data->getMemoryVariable("mood"), QStringLiteral("good"));
}

// Equality here depends on the direction when keys differ. A keyless affectation equals a keyed
// one but not the reverse. Two keyed affectations with the same key are equal. A different rule id
// or a condition is not equal.
TEST_F(AffectationTest, TypeAndAsymmetricEquality) {
  DlgAffectation* memory = assign({});
  DlgAffectation* preference = assign({}, "Audio");
  EXPECT_TRUE(memory->isType(11));
  EXPECT_FALSE(memory->isType(9));
  EXPECT_TRUE(memory->equals(*preference));
  EXPECT_FALSE(preference->equals(*memory));
  EXPECT_TRUE(preference->equals(*assign({}, "Audio")));
  EXPECT_FALSE(memory->equals(*manager.createAffectation(kTopic, 8, QString())));
  EXPECT_FALSE(memory->equals(*manager.createCondition(36, kTopic, QString())));
}

// condition() creates a condition with the given id under kTopic and an optional preference key.
// ComparisonTable swaps the manager's data manager for each row.
class ConditionTest : public ::testing::Test {
protected:
  DlgCondition* condition(int id, const QStringList& arguments, const QString& key = QString()) {
    return withArguments(manager.createCondition(id, kTopic, key), manager, arguments);
  }
  DataManagerPtr data = makeDataManager();
  DlgElementManager manager{data};
};

// Each row sets the condition id, the bound value of age and the operand. A null value leaves age
// unbound and a null operand drops the second argument, so absence and emptiness are tested apart.
TEST_F(ConditionTest, ComparisonTable) {
  const char* kAbsent = nullptr;
  const struct {
    int id;
    const char* value;    // null: no value at all
    const char* operand;  // null: no operand argument
    bool holds;
  } cases[] = {
      {36, "John", "John", true},
      {36, "  the   big dog ", "the big dog", true},
      {36, "A", "a", false},
      {36, kAbsent, "", false},
      {36, "John", kAbsent, false},
      {37, "John", "Paul", true},
      {37, "John", " John ", false},
      {37, kAbsent, "Paul", false},  // an unset variable differs from nothing
      {38, "9", "10", true},         // as numbers, not as texts
      {38, "10", "9", false},
      {38, "1e1", "11", true},
      {38, "nine", "10", false},
      {38, "9", "ten", false},
      {38, kAbsent, "10", false},
      {39, "10", "9", true},
      {39, "-1.5", "-2", true},
      {39, "9", "9", false},
      {40, "x", kAbsent, true},
      {40, kAbsent, kAbsent, false},
      {41, kAbsent, kAbsent, true},
      {41, "x", kAbsent, false},
      {42, "x", "x", false},  // not a test
  };
  // A new data manager per row keeps bindings from earlier rows out of later ones.
  for (const auto& c : cases) {
    DataManagerPtr local = makeDataManager();
    manager.setServices(local, ServicePtr(), ServicePtr());
    if (c.value)
      local->pushMemoryVariable("age", QString::fromUtf8(c.value));
    QStringList arguments{"age"};
    if (c.operand)
      arguments << QString::fromUtf8(c.operand);
    DlgCondition* test = condition(c.id, arguments);
    const QString label = QString("%1 '%2' '%3'").arg(c.id).arg(c.value).arg(c.operand);
    EXPECT_EQ(test->evaluate(), c.holds) << label.toStdString();
    // A condition consumes no input, so match on empty text must agree with evaluate.
    EXPECT_EQ(test->match(QString()), c.holds) << label.toStdString();
    const OutputCommand command = test->instantiate();
    // A holding condition echoes its id, its arguments and the topic. A failing one yields a type
    // 19 command whose only argument is the text condition.
    if (c.holds) {
      EXPECT_EQ(command.getType(), c.id);
      EXPECT_EQ(command.getArguments(), arguments);
      EXPECT_EQ(command.getSourceText(), kTopic);
    } else {
      EXPECT_EQ(command.getType(), 19);
      EXPECT_EQ(command.getArguments(), QStringList{"condition"});
    }
  }
}

// Ids 40 and 41 read the current value. An empty binding counts as no value, and a value stored
// through storeMemory is seen by both.
TEST_F(ConditionTest, ValueFollowsBindingsAndStoredMemory) {
  DlgCondition* exists = condition(40, {"name"});
  DlgCondition* absent = condition(41, {"name"});
  EXPECT_FALSE(exists->evaluate());
  EXPECT_TRUE(absent->evaluate());
  data->pushMemoryVariable("name", "");  // an empty binding, nothing stored
  EXPECT_FALSE(exists->evaluate());
  EXPECT_TRUE(absent->evaluate());
  storeMemory(*data, "name", "Anna");
  EXPECT_TRUE(exists->evaluate());
  EXPECT_FALSE(absent->evaluate());
  EXPECT_FALSE(exists->match("Anna"));  // a condition takes no input
}

// The alias for kTopic turns name into Local/name. A keyed condition reads the preference bindings
// and a keyless one reads memory, even for the same name.
TEST_F(ConditionTest, AliasesAndPreferences) {
  data->addAlias(kTopic, "name", "Local/");
  data->pushMemoryVariable("Local/name", "Anna");
  EXPECT_TRUE(condition(36, {"name", "Anna"})->evaluate());

  data->pushPreference("Audio/level", "high");
  EXPECT_TRUE(condition(36, {"Audio/level", "high"}, "Audio")->evaluate());
  EXPECT_FALSE(condition(36, {"Audio/level", "high"})->evaluate());  // a memory variable
  data->pushMemoryVariable("level", "high");
  EXPECT_TRUE(condition(36, {"level", "high"})->evaluate());
}

// A preference held in a MapPreferences store, with no binding pushed, satisfies a keyed
// condition. Without the key, the same name is looked up in memory, where it is absent.
TEST_F(ConditionTest, StoredPreference) {
  auto store = boost::make_shared<MapPreferences>();
  store->values[{"Audio", "Audio/level"}] = "high";
  manager.setServices(makeDataManager(store), ServicePtr(), ServicePtr());
  EXPECT_TRUE(condition(36, {"Audio/level", "high"}, "Audio")->evaluate());
  EXPECT_TRUE(condition(40, {"Audio/level"}, "Audio")->evaluate());
  EXPECT_FALSE(condition(40, {"Audio/level"})->evaluate());
}

// Without a data manager even id 41 fails, though it holds for an absent value in ComparisonTable.
// The failure shows both in match and in the type 19 output.
TEST_F(ConditionTest, WithoutDataManagerNeverHolds) {
  DlgElementManager bare;
  DlgCondition* test = withArguments(bare.createCondition(41, kTopic, QString()), bare, {"x"});
  EXPECT_FALSE(test->match(QString()));
  EXPECT_EQ(test->instantiate().getType(), 19);
  // This condition comes from the fixture's manager, which does have a data manager. It fails only
  // because no variable name is given.
  EXPECT_FALSE(condition(40, {})->evaluate());  // no argument
  EXPECT_TRUE(test->isType(12));
  EXPECT_FALSE(test->isType(9));
}

}  // namespace
