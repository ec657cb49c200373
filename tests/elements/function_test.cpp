// Function elements over real argument automata: rendering, animated speech
// inside assignments, walk advance and reset, equality and ownership.
#include <gtest/gtest.h>

#include "compiler/dfanode.h"
#include "compiler/nfa.h"
#include "elements/dlgconcept.h"
#include "elements/dlgelementmanager.h"
#include "elements/dlgfunction.h"
#include "elements/dlgin.h"
#include "elements/dlgword.h"

using namespace ZE::Dialog;

namespace {

const QString kEnu = QStringLiteral("enu");

class FunctionTest : public ::testing::Test {
protected:
  // A closed automaton producing the given words one after the other.
  NFA* sequence(const QStringList& words) {
    NFA* nfa = new NFA();
    for (const QString& text : words) {
      NFA piece(manager.getWord(text, kEnu), 1);
      if (nfa->isEmpty())
        *nfa = piece;
      else
        nfa->append(piece);
    }
    nfa->close();
    return nfa;
  }
  NFA* single(DlgElement* element) {
    NFA* nfa = new NFA(element, 1);
    nfa->close();
    return nfa;
  }
  // A closed automaton producing one of the words.
  NFA* alternatives(const QStringList& words) {
    QList<NFA*> pieces;
    for (const QString& text : words)
      pieces.append(new NFA(manager.getWord(text, kEnu), 1));
    NFA* nfa = NFA::createAlternative(pieces, 1);
    qDeleteAll(pieces);
    nfa->close();
    return nfa;
  }

  DlgElementManager manager;
};

TEST_F(FunctionTest, WithoutArguments) {
  DlgFunction* function = manager.createFunction(QStringLiteral("exit"), 5, QStringLiteral("topic"));
  const OutputCommand command = function->instantiate();
  EXPECT_EQ(command.getType(), 5);
  EXPECT_TRUE(command.getArguments().isEmpty());
  EXPECT_EQ(command.getSourceText(), QStringLiteral("topic"));
  EXPECT_TRUE(function->match(QString()));
  EXPECT_FALSE(function->match(QStringLiteral("exit")));
}

TEST_F(FunctionTest, EveryArgumentRendersOneText) {
  DlgFunction* function = manager.createFunction(QStringLiteral("say"), 7, QStringLiteral("t"));
  function->addArgument(sequence({"hello"}));
  function->addArgument(sequence({"big", "world"}));
  function->addArgument(single(manager.getIn(QStringLiteral("label"), kEnu, QString(), -1)));
  EXPECT_EQ(function->getArgumentCount(), 3);
  const OutputCommand command = function->instantiate();
  EXPECT_EQ(command.getType(), 7);
  // An argument whose walk produces nothing still has its (empty) place.
  EXPECT_EQ(command.getArguments(), (QStringList{"hello", "big world", ""}));
}

TEST_F(FunctionTest, AnimatedSpeechRendersOnlyInAssignments) {
  DlgFunction* speech = manager.createFunction(QStringLiteral("animatedspeech"), 62, QString());
  speech->addArgument(sequence({"hello"}));
  speech->addArgument(sequence({"wave"}));
  DlgFunction* assignment = manager.createFunction(QStringLiteral("affectation"), 34, QString());
  assignment->addArgument(sequence({"greeting"}));
  assignment->addArgument(single(speech));
  DlgFunction* other = manager.createFunction(QStringLiteral("say"), 7, QString());
  other->addArgument(single(speech));

  EXPECT_EQ(assignment->instantiate().getArguments(), (QStringList{"greeting", "hello(wave)"}));
  EXPECT_EQ(other->instantiate().getArguments(), QStringList(QString()));
}

TEST_F(FunctionTest, WalksAdvanceAndReset) {
  DlgFunction* function = manager.createFunction(QStringLiteral("say"), 7, QString());
  function->addArgument(alternatives({"a", "b"}));
  const QString first = function->instantiate().getArgument(0);
  const QString second = function->instantiate().getArgument(0);
  EXPECT_NE(first, second);
  EXPECT_TRUE((QStringList{"a", "b"}).contains(first));
  manager.resetFunctions();
  EXPECT_EQ(function->instantiate().getArgument(0), first);
}

TEST_F(FunctionTest, Equality) {
  DlgFunction* a = manager.createFunction(QStringLiteral("f"), 7, QStringLiteral("t"));
  DlgFunction* b = manager.createFunction(QStringLiteral("f"), 7, QStringLiteral("t"));
  EXPECT_TRUE(*a == *b);
  a->addArgument(sequence({"x"}));
  b->addArgument(sequence({"x"}));
  // Argument walkers are equal only to themselves.
  EXPECT_FALSE(*a == *b);
  EXPECT_TRUE(*a == *a);
  DlgWord word(QStringLiteral("f"));
  EXPECT_FALSE(*a == word);
}

TEST_F(FunctionTest, ArgumentWalkSurvivesNewDynamicContent) {
  // An argument walk that entered a dynamic concept keeps its place in the
  // concept's automaton between instantiations; new content set in between
  // (nothing resets function walks then) must not free what it stands on.
  DlgDynamic* names = manager.getDynamicConcept(QStringLiteral("names"), kEnu);
  names->setDfa(DFA(new DfaNode()));
  names->setNfa(alternatives({"paul", "anna"}));
  DlgFunction* function = manager.createFunction(QStringLiteral("say"), 7, QString());
  function->addArgument(single(names));
  const QString first = function->instantiate().getArgument(0);
  EXPECT_TRUE((QStringList{"paul", "anna"}).contains(first)) << first.toStdString();

  names->setDfa(DFA(new DfaNode()));
  names->setNfa(alternatives({"zoe"}));
  function->instantiate();
  // Once the function walks are reset they see the new content, and the
  // reset of the concepts frees what was replaced.
  manager.resetFunctions();
  EXPECT_EQ(function->instantiate().getArgument(0), QStringLiteral("zoe"));
  manager.resetConcepts();
  manager.resetFunctions();
  EXPECT_EQ(function->instantiate().getArgument(0), QString());
}

TEST_F(FunctionTest, DestructorFreesArgumentAutomata) {
  // The sanitizer build reports any node left behind.
  DlgFunction* function = new DlgFunction(QStringLiteral("f"), 7, QString());
  function->addArgument(sequence({"x", "y"}));
  function->addArgument(alternatives({"a", "b"}));
  delete function;
}

}  // namespace
