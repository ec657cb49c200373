// Defined functions (each call binds its own arguments, bindings restored,
// self-calls stop) and the context function.
#include <gtest/gtest.h>

#include "elements/dlgaffectation.h"
#include "elements/dlgcontext.h"
#include "elements/dlgfunctor.h"
#include "runtime_support.h"
#include "zeerror.h"

using namespace ZE::Dialog;
using namespace ZE::Dialog::test;

namespace {

const QString kEnu = QStringLiteral("enu");

// The texts of a group command's text children, joined by blanks.
QString render(const OutputCommand& group) {
  QStringList texts;
  for (const OutputCommand& child : group.getChildren()) {
    if (child.getType() == OutputType::Text)
      texts << child.getArgument(0);
  }
  return texts.join(' ');
}

class FunctorTest : public ::testing::Test {
protected:
  ~FunctorTest() override {
    for (NFA* nfa : bodies) {
      nfa->clear();
      delete nfa;
    }
  }
  // A body of the given elements in sequence; the test owns it, as the
  // definition's rule would.
  NFA* body(const QList<DlgElement*>& elements) {
    NFA* nfa = new NFA();
    for (DlgElement* element : elements) {
      NFA piece(element, 11);
      if (nfa->isEmpty())
        *nfa = piece;
      else
        nfa->append(piece);
    }
    nfa->close();
    bodies.append(nfa);
    return nfa;
  }
  DlgElement* word(const char* text) { return manager.getWord(text, kEnu); }
  DlgElement* variable(const char* name) { return manager.get(name, 3); }
  DlgFunctor* call(const QString& name, const QStringList& arguments) {
    return withArguments(manager.createFunctorCall(name, kEnu), manager, arguments);
  }

  DataManagerPtr data = makeDataManager();
  DlgElementManager manager{data};
  QList<NFA*> bodies;
};

TEST_F(FunctorTest, EachCallBindsItsOwnArguments) {
  DlgFunctor* greet = manager.createFunctor("greet", kEnu, {"name", "title"});
  greet->setNfa(body({word("hello"), variable("title"), variable("name")}));
  DlgFunctor* anna = call("greet", {"Anna", "Dr"});
  DlgFunctor* bob = call("greet", {"Bob", "Mr"});
  for (int round = 0; round < 2; ++round) {
    const OutputCommand first = anna->instantiate();
    EXPECT_EQ(first.getType(), 79);
    EXPECT_EQ(render(first), QStringLiteral("hello Dr Anna"));
    EXPECT_EQ(render(bob->instantiate()), QStringLiteral("hello Mr Bob"));
  }
  // The stacks are as they were.
  EXPECT_TRUE(data->getMemoryVariable("name").isEmpty());
  EXPECT_TRUE(data->getMemoryVariable("title").isEmpty());
  EXPECT_EQ(anna->getDefinition(), greet);
  EXPECT_EQ(anna->getParameterNames(), (QStringList{"name", "title"}));
  EXPECT_TRUE(anna->isType(25));
  EXPECT_FALSE(anna->isType(9));
  EXPECT_TRUE(anna->match(QString()));
  EXPECT_FALSE(anna->match("x"));
}

TEST_F(FunctorTest, OuterBindingsComeBackAfterTheCall) {
  DlgFunctor* echo = manager.createFunctor("echo", kEnu, {"name"});
  echo->setNfa(body({variable("name")}));
  data->pushMemoryVariable("name", "outer");
  EXPECT_EQ(render(call("echo", {"inner"})->instantiate()), QStringLiteral("inner"));
  EXPECT_EQ(data->getMemoryVariable("name"), QStringLiteral("outer"));
}

TEST_F(FunctorTest, MissingArgumentsBindTheEmptyText) {
  DlgFunctor* pair = manager.createFunctor("pair", kEnu, {"a", "b"});
  pair->setNfa(body({word("with"), variable("a"), word("and")}));
  EXPECT_EQ(render(call("pair", {"x"})->instantiate()), QStringLiteral("with x and"));
  // An empty binding shows the stored value, as for any variable; with
  // neither, the variable cuts the body's only path: an empty group.
  DlgFunctor* second = manager.createFunctor("second", kEnu, {"a", "b"});
  second->setNfa(body({variable("b")}));
  const OutputCommand nothing = call("second", {"x"})->instantiate();
  EXPECT_EQ(nothing.getType(), 79);
  EXPECT_TRUE(nothing.getChildren().isEmpty());
  storeMemory(*data, "b", "stored");
  EXPECT_EQ(render(call("second", {"x"})->instantiate()), QStringLiteral("stored"));
}

TEST_F(FunctorTest, BodyAssignmentOutlivesTheCall) {
  DlgFunctor* set = manager.createFunctor("set", kEnu, {"a"});
  DlgAffectation* assignment = withArguments(manager.createAffectation("t", 1, QString()), manager,
                                             {"a", "changed"});
  set->setNfa(body({assignment, variable("a")}));
  const OutputCommand result = call("set", {"arg"})->instantiate();
  EXPECT_EQ(render(result), QStringLiteral("changed"));
  // The call removes one binding per parameter, the innermost: the stack
  // keeps one binding more than before the call.
  EXPECT_EQ(data->getMemoryVariable("a"), QStringLiteral("arg"));
  data->popMemoryVariable("a");
  EXPECT_TRUE(data->getMemoryVariable("a").isEmpty());
}

TEST_F(FunctorTest, WithoutParametersOrBody) {
  DlgFunctor* plain = manager.createFunctor("plain", kEnu, {});
  EXPECT_TRUE(plain->instantiate().getChildren().isEmpty());  // no body yet
  plain->setNfa(body({word("hi")}));
  EXPECT_EQ(render(call("plain", {"ignored"})->instantiate()), QStringLiteral("hi"));
  // The definition placed in a rule acts as a call of its own.
  EXPECT_EQ(render(plain->instantiate()), QStringLiteral("hi"));
}

TEST_F(FunctorTest, SelfCallStopsAtTheDepthLimit) {
  DlgFunctor* loop = manager.createFunctor("loop", kEnu, {"a"});
  DlgFunctor* inner = call("loop", {"again"});
  loop->setNfa(body({word("x"), inner}));
  const OutputCommand result = call("loop", {"start"})->instantiate();
  // Every level but the deepest produced "x" and its nested group; the call
  // past the limit answered 19, which cut the deepest body's only path.
  int depth = 0;
  OutputCommand level = result;
  while (level.getType() == OutputType::Group && !level.getChildren().isEmpty()) {
    ++depth;
    const QList<OutputCommand> children = level.getChildren();
    ASSERT_EQ(children.size(), 2);
    EXPECT_EQ(children[0].getArgument(0), QStringLiteral("x"));
    level = children[1];
  }
  EXPECT_EQ(depth, DlgFunctor::kMaxCallDepth - 1);
  EXPECT_TRUE(data->getMemoryVariable("a").isEmpty());
}

// A robot memory throws on a key it does not hold: the error out of the body
// reaches the caller with the bindings (the parameters', an assignment's made
// on the way) and the call depth as before the call, however often.
TEST_F(FunctorTest, AnErrorInTheBodyLeavesBindingsAndDepthAsBefore) {
  auto robot = boost::make_shared<LocalMemory>();
  robot->setThrowOnMissing(true);
  const DataManagerPtr throwing = boost::make_shared<DataManager>(robot, PreferenceProviderPtr());
  storeMemory(*throwing, "who", "nobody");
  storeMemory(*throwing, "mark", "unset");
  manager.setServices(throwing, ServicePtr(), ServicePtr());
  DlgFunctor* greet = manager.createFunctor("greet", kEnu, {"who"});
  DlgAffectation* mark = withArguments(manager.createAffectation("t", 1, QString()), manager, {"mark", "set"});
  greet->setNfa(body({mark, word("hello"), variable("who"), word("from"), variable("place")}));
  DlgFunctor* ann = call("greet", {"Ann"});
  for (int call = 0; call < DlgFunctor::kMaxCallDepth + 8; ++call) {
    EXPECT_THROW(ann->instantiate(), ZE::ZEError);
    EXPECT_EQ(throwing->getMemoryVariable("who"), QStringLiteral("nobody")) << call;
    EXPECT_EQ(throwing->getMemoryVariable("mark"), QStringLiteral("unset")) << call;
  }
  storeMemory(*throwing, "place", "Paris");
  EXPECT_EQ(render(ann->instantiate()), QStringLiteral("hello Ann from Paris"));
}

TEST_F(FunctorTest, RedefinitionKeepsEarlierCalls) {
  DlgFunctor* first = manager.createFunctor("say", kEnu, {});
  first->setNfa(body({word("one")}));
  DlgFunctor* before = call("say", {});
  DlgFunctor* second = manager.createFunctor("say", kEnu, {});
  second->setNfa(body({word("two")}));
  EXPECT_EQ(manager.getFunctor("say", kEnu), second);
  EXPECT_EQ(render(before->instantiate()), QStringLiteral("one"));
  EXPECT_EQ(render(call("say", {})->instantiate()), QStringLiteral("two"));
  EXPECT_THROW(manager.getFunctor("say", "frf"), ZE::ZEError);
}

TEST_F(FunctorTest, UndefinedFunctionThrows) {
  for (int useCall = 0; useCall < 2; ++useCall) {
    try {
      if (useCall)
        manager.createFunctorCall("missing", kEnu);
      else
        manager.getFunctor("missing", kEnu);
      FAIL() << "an undefined function must throw";
    } catch (const ZE::ZEError& error) {
      EXPECT_EQ(std::string(error.what()), "\tgetFunctor::ZEDialog\n\tFunction missing was not defined");
    }
  }
}

TEST_F(FunctorTest, ServicesReachDefinitionsAndCalls) {
  DlgElementManager bare;
  DlgFunctor* retired = bare.createFunctor("f", kEnu, {"v"});
  DlgFunctor* current = bare.createFunctor("f", kEnu, {"v"});
  DlgFunctor* use = withArguments(bare.createFunctorCall("f", kEnu), bare, {"call"});
  NFA* shown = body({bare.get("v", 3)});
  retired->setNfa(shown);
  current->setNfa(shown);
  retired->addArgument(text(bare, "retired"));
  current->addArgument(text(bare, "current"));
  // Without a data manager nothing is bound: the variable cuts the path.
  EXPECT_TRUE(use->instantiate().getChildren().isEmpty());
  bare.setServices(data, ServicePtr(), ServicePtr());
  EXPECT_EQ(render(use->instantiate()), QStringLiteral("call"));
  EXPECT_EQ(render(current->instantiate()), QStringLiteral("current"));
  EXPECT_EQ(render(retired->instantiate()), QStringLiteral("retired"));
}

TEST(DlgContextTest, PlainCallWithATypeOfItsOwn) {
  DlgElementManager manager;
  DlgFunction* context = manager.createFunction("context", 78, "topic");
  ASSERT_NE(dynamic_cast<DlgContext*>(context), nullptr);
  EXPECT_TRUE(context->isType(26));
  EXPECT_FALSE(context->isType(9));
  EXPECT_FALSE(context->isType(22));
  OutputCommand command = context->instantiate();
  EXPECT_EQ(command.getType(), 78);
  EXPECT_TRUE(command.getArguments().isEmpty());
  EXPECT_EQ(command.getArgument(0), QString());
  EXPECT_EQ(command.getSourceText(), QStringLiteral("topic"));
  context->addArgument(text(manager, "cooking"));
  EXPECT_EQ(context->instantiate().getArguments(), QStringList{"cooking"});
  EXPECT_TRUE(context->match(QString()));
  EXPECT_FALSE(context->match("cooking"));
  DlgFunction* twin = manager.createFunction("context", 78, "topic");
  EXPECT_TRUE(*context == *context);
  EXPECT_FALSE(*twin == *manager.createFunction("context", 78, "topic"));
}

}  // namespace
