// Concepts and dynamic concepts with real automata: states, ownership of the
// automata, replacement and reset through the element manager.
#include <gtest/gtest.h>

#include "compiler/dfanode.h"
#include "compiler/nfa.h"
#include "elements/dlgconcept.h"
#include "elements/dlgelementmanager.h"
#include "elements/dlgword.h"

// Sets the flags of a dynamic concept as a model archive reads them back.
struct FlagsOnlyArchive {};
namespace ZE {
namespace Dialog {
template <class Archive>
void serialize(Archive& ar, DlgDynamic& concept, const unsigned int version);
template <>
void serialize<FlagsOnlyArchive>(FlagsOnlyArchive&, DlgDynamic& concept, const unsigned int) {
  concept.hasDfa_ = true;
  concept.hasNfa_ = true;
}
}  // namespace Dialog
}  // namespace ZE

using namespace ZE::Dialog;

namespace {

int destroyedNodes = 0;

// A DFA state that counts its destruction, so tests see what a concept frees.
class CountingNode : public DfaNode {
public:
  ~CountingNode() override { ++destroyedNodes; }
};

NFA* oneWordNfa(DlgElement* element) {
  NFA* nfa = new NFA(element, 3);
  nfa->close();
  return nfa;
}

class ConceptTest : public ::testing::Test {
protected:
  void SetUp() override { destroyedNodes = 0; }
  DlgElementManager manager;
};

TEST_F(ConceptTest, NewConceptHasNothing) {
  DlgConcept* concept = manager.getConcept(QStringLiteral("Greetings"), QStringLiteral("enu"));
  EXPECT_EQ(concept->getName(), QStringLiteral("greetings"));
  EXPECT_EQ(concept->getRuleId(), -1);
  EXPECT_TRUE(concept->getDfa().isEmpty());
  EXPECT_EQ(concept->getNfa(), nullptr);
  EXPECT_TRUE(concept->setRuleId(12));
  EXPECT_EQ(concept->getRuleId(), 12);
}

TEST_F(ConceptTest, DynamicConceptStates) {
  DlgDynamic* dynamic = manager.getDynamicConcept(QStringLiteral("Names"), QStringLiteral("enu"));
  DlgWord* word = manager.getWord(QStringLiteral("paul"), QStringLiteral("enu"));
  EXPECT_FALSE(dynamic->match(QString()));
  EXPECT_EQ(dynamic->instantiate().getType(), 19);

  CountingNode* start = new CountingNode();
  dynamic->setDfa(DFA(start));
  NFA* nfa = oneWordNfa(word);
  dynamic->setNfa(nfa);
  EXPECT_TRUE(dynamic->hasDfa());
  EXPECT_TRUE(dynamic->hasNfa());
  EXPECT_TRUE(dynamic->match(QString()));
  EXPECT_FALSE(dynamic->match(QStringLiteral("paul")));
  EXPECT_EQ(dynamic->instantiate().getType(), 48);
  EXPECT_EQ(dynamic->instantiate().getArgument(0), QStringLiteral("names"));
  EXPECT_EQ(dynamic->getDfaLink().getStart(), start);
  EXPECT_EQ(dynamic->getNfa(), nfa);

  // Emptying frees both automata at once.
  manager.resetConcepts();
  EXPECT_EQ(destroyedNodes, 1);
  EXPECT_FALSE(dynamic->match(QString()));
  EXPECT_EQ(dynamic->instantiate().getType(), 19);
  EXPECT_TRUE(dynamic->getDfa().isEmpty());
  EXPECT_EQ(dynamic->getNfa(), nullptr);
}

TEST_F(ConceptTest, DynamicConceptRefusesUnusableAutomata) {
  DlgDynamic* dynamic = manager.getDynamicConcept(QStringLiteral("d"), QStringLiteral("enu"));
  dynamic->setNfa(nullptr);
  EXPECT_EQ(dynamic->getNfa(), nullptr);
  EXPECT_FALSE(dynamic->hasNfa());
  dynamic->setNfa(new NFA());  // no start node: deleted at once
  EXPECT_EQ(dynamic->getNfa(), nullptr);
  EXPECT_FALSE(dynamic->hasNfa());
  dynamic->setDfa(DFA());
  EXPECT_FALSE(dynamic->hasDfa());
}

TEST_F(ConceptTest, ReplacedAutomataAreFreedOnceReleased) {
  DlgDynamic* dynamic = manager.getDynamicConcept(QStringLiteral("d"), QStringLiteral("enu"));
  DlgWord* word = manager.getWord(QStringLiteral("x"), QStringLiteral("enu"));
  dynamic->setDfa(DFA(new CountingNode()));
  dynamic->setNfa(oneWordNfa(word));
  // New content without a reset in between: the old states may still be
  // registered with rules, so they wait for the reset.
  CountingNode* second = new CountingNode();
  dynamic->setDfa(DFA(second));
  dynamic->setNfa(oneWordNfa(word));
  EXPECT_EQ(destroyedNodes, 0);
  EXPECT_EQ(dynamic->getDfa().getStart(), second);
  // Setting the same automaton again keeps it.
  dynamic->setDfa(DFA(second));
  EXPECT_EQ(destroyedNodes, 0);
  manager.resetConcepts();
  EXPECT_EQ(destroyedNodes, 2);
}

TEST_F(ConceptTest, PlainConceptOwnsItsDfaButNotItsNfa) {
  DlgWord* word = manager.getWord(QStringLiteral("hi"), QStringLiteral("enu"));
  NFA* body = oneWordNfa(word);
  {
    DlgElementManager local;
    DlgConcept* concept = local.getConcept(QStringLiteral("greet"), QStringLiteral("enu"));
    concept->setDfa(DFA(new CountingNode()));
    concept->setNfa(body);
    concept->setDfa(DFA(new CountingNode()));  // a redefinition
    EXPECT_EQ(destroyedNodes, 0);
    // Reset leaves a plain concept's current automata alone but frees what
    // was replaced.
    local.resetConcepts();
    EXPECT_EQ(destroyedNodes, 1);
    EXPECT_FALSE(concept->getDfa().isEmpty());
    EXPECT_EQ(concept->getNfa(), body);
    EXPECT_FALSE(concept->match(QString()));
  }
  EXPECT_EQ(destroyedNodes, 2);
  // The body still belongs to its rule.
  EXPECT_FALSE(body->isEmpty());
  body->clear();
  delete body;
}

TEST_F(ConceptTest, LoadedDynamicConceptClaimsNoAutomata) {
  DlgDynamic dynamic(QStringLiteral("d"));
  FlagsOnlyArchive archive;
  serialize(archive, dynamic, 0);
  ASSERT_TRUE(dynamic.hasNfa());
  // Even before its state is dropped, it neither lets a walk pass nor
  // claims content it does not hold.
  EXPECT_FALSE(dynamic.match(QString()));
  EXPECT_EQ(dynamic.instantiate().getType(), 19);
  dynamic.dropArchivedState();
  EXPECT_FALSE(dynamic.hasDfa());
  EXPECT_FALSE(dynamic.hasNfa());
  EXPECT_FALSE(dynamic.match(QString()));
  EXPECT_EQ(dynamic.instantiate().getType(), 19);
  EXPECT_EQ(dynamic.getNfa(), nullptr);
}

}  // namespace
