// The knowledge, SPARQL and user-information functions: the exact calls they
// make, the commands they answer, and the unsatisfied command for every
// missing service, wrong call, failing or silent service.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "elements/dlggetuserinfo.h"
#include "elements/dlgquery.h"
#include "elements/dlgsparql.h"
#include "elements/remotecall.h"
#include "runtime_support.h"
#include "service_support.h"
#include "xu/log.h"

using namespace ZE::Dialog;
using namespace ZE::Dialog::test;

namespace {

using Strings = std::vector<std::string>;
// Domain the knowledge service receives as the first argument of every triple call, ahead of the
// three argument texts; see the KnowledgeCallsCarryTheDomainAndTheTriple case.
const std::string kLearning = "com.vormelund.learning";
// Domain the user-information service receives before the key, but only on getType calls; get and
// has receive the key alone, as the expectations below show.
const std::string kUserInfo = "com.vormelund.userinfo";

// Each test gets fresh scripted services, a data manager over local memory and an element manager
// wired to both services, so recorded calls and stored values never carry over between tests.
class ServiceElementsTest : public ::testing::Test {
protected:
  // The timeout is static, so it is cut to 100 ms for quick silent-service tests (and for the
  // logged "within 100 ms" text), then restored to 5000 so it does not leak into other suites.
  void SetUp() override { RemoteCall::setTimeout(100); }
  void TearDown() override { RemoteCall::setTimeout(5000); }

  // Each argument becomes one whole-text word, so a SPARQL text with blanks stays a single
  // argument; every element gets the source text "source".
  DlgFunction* function(const QString& name, int id, const QStringList& arguments) {
    return withArguments(manager.createFunction(name, id, "source"), manager, arguments);
  }
  // The subject, predicate and object a knowledge call sends after the domain.
  DlgFunction* triple(int id) { return function("query", id, {"paris", "capitalOf", "france"}); }

  // Only error-level records are kept, so other log output from a call does not disturb the
  // comparisons.
  std::vector<std::string> errors(const xu::log::CapturingSink& sink) const {
    std::vector<std::string> texts;
    for (const auto& record : sink.records())
      if (record.level == xu::log::LogLevel_Error) texts.push_back(record.text);
    return texts;
  }

  // Declared before the manager because members initialise in declaration order and the manager's
  // initialiser takes both services' handles.
  ScriptedService knowledge{"Knowledge"};
  ScriptedService userInfo{"UserInfo"};
  DataManagerPtr data = makeDataManager();
  DlgElementManager manager{data, RuleAccessPtr(), knowledge.handle(), userInfo.handle()};
};

// For query, only the first row of the answer becomes the argument of command 1, so {"Paris",
// "Lyon"} gives {"Paris"}. An empty list, or an empty first row, gives 19 with the function name
// "query" as its argument. A true contains gives the element's own id, 71, with the triple as
// arguments.
TEST_F(ServiceElementsTest, KnowledgeCallsCarryTheDomainAndTheTriple) {
  struct Case {
    int id;
    const char* method;
    xu::AnyValue answer;
    int type;
    QStringList arguments;
  };
  const Case cases[] = {
      {70, "query", texts({"Paris", "Lyon"}), 1, {"Paris"}},
      {70, "query", texts({}), 19, {"query"}},
      {70, "query", texts({""}), 19, {"query"}},
      {71, "contains", xu::AnyValue::from(true), 71, {"paris", "capitalOf", "france"}},
      {71, "contains", xu::AnyValue::from(false), 19, {"query"}},
      {73, "getRequiredInfos", xu::AnyValue::from(std::string("name")), 1, {"name"}},
      {73, "getRequiredInfos", xu::AnyValue::from(std::string()), 19, {"query"}},
  };
  for (const Case& c : cases) {
    // Each case sets its method's answer, then clears the calls so the count check sees only this
    // case's call.
    knowledge.answer(c.method, c.answer);
    knowledge.clearCalls();
    DlgFunction* query = triple(c.id);
    // Every knowledge id here answers true for type 22 and false for 9.
    EXPECT_TRUE(query->isType(22));
    EXPECT_FALSE(query->isType(9));
    const OutputCommand command = query->instantiate();
    EXPECT_EQ(command.getType(), c.type) << c.method;
    EXPECT_EQ(command.getArguments(), c.arguments) << c.method;
    // Only the affirmative contains command is checked for the element's source text.
    if (c.type == 71) {
      EXPECT_EQ(command.getSourceText(), QStringLiteral("source"));
    }
    ASSERT_EQ(knowledge.calls().size(), 1u) << c.method;
    EXPECT_EQ(knowledge.calls()[0].method, c.method);
    EXPECT_EQ(knowledge.calls()[0].arguments, (Strings{kLearning, "paris", "capitalOf", "france"}));
  }
}

// With two arguments instead of three, the element is rejected before any remote call: it returns
// 19 and logs one "Invalid query" error, and the first record carries the category DlgQuery.
TEST_F(ServiceElementsTest, KnowledgeQueryWithoutThreeArgumentsCallsNothing) {
  knowledge.answer("query", texts({"x"}));
  xu::log::CapturingSink sink;
  const OutputCommand command = function("query", 70, {"a", "b"})->instantiate();
  EXPECT_EQ(command.getType(), 19);
  EXPECT_EQ(errors(sink), Strings{"Invalid query"});
  EXPECT_EQ(sink.records()[0].category, "DlgQuery");
  EXPECT_TRUE(knowledge.calls().empty());
}

// A non-empty word fails to match without a call; only the empty word asks the service, making
// exactly one contains call.
TEST_F(ServiceElementsTest, MatchingTheEmptyWordAsksTheServiceOtherWordsDoNot) {
  knowledge.answer("contains", xu::AnyValue::from(true));
  DlgFunction* query = triple(71);
  EXPECT_FALSE(query->match("paris"));
  EXPECT_TRUE(knowledge.calls().empty());
  EXPECT_TRUE(query->match(""));
  EXPECT_EQ(knowledge.calls().size(), 1u);
}

// A manager built from data alone has no services. All six ids answer 19 and refuse the empty
// word, and, unlike a failing service, nothing is logged.
TEST_F(ServiceElementsTest, WithoutServicesEveryCallIsUnsatisfiedSilently) {
  DlgElementManager bare(data);
  xu::log::CapturingSink sink;
  for (int id : {70, 71, 73, 77, 81, 82}) {
    DlgFunction* element = withArguments(bare.createFunction("f", id, "source"), bare, {"select x"});
    EXPECT_EQ(element->instantiate().getType(), 19) << id;
    EXPECT_FALSE(element->match("")) << id;
  }
  EXPECT_TRUE(sink.records().empty());
}

// Three failure kinds are covered: a throwing query, a contains whose future never resolves, and a
// silent user-information has. The five-second bound shows both silent calls end by the 100 ms
// timeout rather than the default 5000.
TEST_F(ServiceElementsTest, FailingOrSilentServicesAnswerUnsatisfiedAndAreLogged) {
  knowledge.fail("query");
  knowledge.silence("contains");
  userInfo.silence("has");
  xu::log::CapturingSink sink;
  EXPECT_EQ(triple(70)->instantiate().getType(), 19);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(triple(71)->instantiate().getType(), 19);
  EXPECT_EQ(function("hasUserInfo", 82, {"name"})->instantiate().getType(), 19);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  const Strings logged = errors(sink);
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_EQ(logged[0], "Remote call query failed: service failure");
  EXPECT_EQ(logged[1], "Remote call contains failed: no answer within 100 ms");
  // The last record is attributed to DlgGetUserInfo::instantiate, even though the element was
  // built as hasUserInfo with id 82.
  EXPECT_EQ(sink.records().back().function, "ZE::Dialog::DlgGetUserInfo::instantiate");
}

// A boolean where a list of rows is expected gives 19 and exactly one error.
TEST_F(ServiceElementsTest, AnswerOfTheWrongKindIsUnsatisfied) {
  knowledge.answer("query", xu::AnyValue::from(true));
  xu::log::CapturingSink sink;
  EXPECT_EQ(triple(70)->instantiate().getType(), 19);
  ASSERT_EQ(errors(sink).size(), 1u);
}

// Only $key right after "ze:" is filled from memory. Punctuation such as - ' . / % gets a
// backslash, so "-o'Brien.Jr/%41" becomes "\-o\'Brien\.Jr\/\%41", while accented letters, digits,
// "_", ":" and "·" pass unchanged. $whoever is read whole rather than as $who followed by "ever".
// An unknown key leaves a bare "ze:", and a $who without the prefix stays verbatim.
TEST_F(ServiceElementsTest, SparqlFillsVariablesAsPrefixedNames) {
  storeMemory(*data, "who", "paul");
  storeMemory(*data, "whoever", "anne");
  storeMemory(*data, "odd", "-o'Brien.Jr/%41");
  storeMemory(*data, "accented", "Émile_2:x·y");
  struct Case {
    const char* written;
    const char* sent;
  };
  const Case cases[] = {
      {"select ?x where {ze:$who ze:likes ?x}", "select ?x where {ze:paul ze:likes ?x}"},
      {"SELECT ?x where { ?x ze:knows ze:$who}", "SELECT ?x where { ?x ze:knows ze:paul}"},
      {"Select ?x where { ?x ze:is ze:$who. }", "Select ?x where { ?x ze:is ze:paul. }"},
      {"select ?x where { ze:$whoever ze:likes ze:$who }", "select ?x where { ze:anne ze:likes ze:paul }"},
      {"select ?x where { ze:$nobody ze:likes ?x }", "select ?x where { ze: ze:likes ?x }"},
      {"select ?x where { ze:$odd ze:likes ?x }", "select ?x where { ze:\\-o\\'Brien\\.Jr\\/\\%41 ze:likes ?x }"},
      {"select ?x where { ze:$accented ze:likes ?x }", "select ?x where { ze:Émile_2:x·y ze:likes ?x }"},
      {"select ?x where { ?x ze:likes $who }", "select ?x where { ?x ze:likes $who }"},
  };
  knowledge.answer("sparqlQuery", texts({"ok"}));
  for (const Case& c : cases) {
    knowledge.clearCalls();
    // The finished query goes as the single argument of one sparqlQuery call; the answer "ok"
    // makes command 1.
    EXPECT_EQ(function("sparql", 77, {QString::fromUtf8(c.written)})->instantiate().getType(), 1) << c.written;
    ASSERT_EQ(knowledge.calls().size(), 1u);
    EXPECT_EQ(knowledge.calls()[0].method, "sparqlQuery");
    EXPECT_EQ(knowledge.calls()[0].arguments, Strings{c.sent}) << c.written;
  }
}

// A value with blanks, braces, quotes, angle brackets, a line break or a leading "·" cannot form a
// prefixed name. The element answers 19, sends nothing and logs one error for each such value.
TEST_F(ServiceElementsTest, SparqlRefusesValuesThatAreNoName) {
  knowledge.answer("sparqlQuery", texts({"ok"}));
  for (const char* value : {"\" } ; DROP", "a b", "a>b", "x}", "line\nbreak", "<http://x.test/>", "·lead"}) {
    storeMemory(*data, "who", value);
    knowledge.clearCalls();
    xu::log::CapturingSink sink;
    EXPECT_EQ(function("sparql", 77, {"select ?x where {ze:$who ze:likes ?x}"})->instantiate().getType(), 19)
        << value;
    EXPECT_TRUE(knowledge.calls().empty()) << value;
    EXPECT_EQ(errors(sink).size(), 1u) << value;
  }
}

// Answer rows become the arguments of command 1, and an empty list gives 19.
TEST_F(ServiceElementsTest, SparqlAnswersRowsOrUnsatisfied) {
  knowledge.answer("sparqlQuery", texts({"a", "b", "c"}));
  const OutputCommand rows = function("sparql", 77, {"select ?x where {?x ?y ?z}"})->instantiate();
  EXPECT_EQ(rows.getType(), 1);
  EXPECT_EQ(rows.getArguments(), (QStringList{"a", "b", "c"}));

  knowledge.answer("sparqlQuery", texts({}));
  EXPECT_EQ(function("sparql", 77, {"select ?x where {?x ?y ?z}"})->instantiate().getType(), 19);

  // From here no call may reach the service: an ask query, a second argument (which logs "Invalid
  // query") and an element without a data manager all answer 19 unsent.
  knowledge.clearCalls();
  EXPECT_EQ(function("sparql", 77, {"ask {?x ?y ?z}"})->instantiate().getType(), 19);
  xu::log::CapturingSink sink;
  EXPECT_EQ(function("sparql", 77, {"select", "select"})->instantiate().getType(), 19);
  EXPECT_EQ(errors(sink), Strings{"Invalid query"});
  EXPECT_TRUE(knowledge.calls().empty());

  // Built directly with an empty DataManagerPtr, so $who cannot be filled.
  DlgSparql orphan("sparql", 77, knowledge.handle(), "source", DataManagerPtr());
  orphan.addArgument(text(manager, "select ?x where {ze:$who ?y ?x}"));
  EXPECT_EQ(orphan.instantiate().getType(), 19);
  EXPECT_TRUE(knowledge.calls().empty());
}

// Each case makes get (key only) and then getType (domain and key), in that order, and the
// announced type shapes the command. Int -42 becomes "-42" and strings are kept as given, even
// empty, both under command 1. A true bool gives 81 with the key, false gives 19 with the function
// name, and float is refused with a logged error.
TEST_F(ServiceElementsTest, GetUserInfoFollowsTheAnnouncedType) {
  struct Case {
    xu::AnyValue value;
    const char* type;
    int answer;
    QStringList arguments;
    const char* error;
  };
  const Case cases[] = {
      {xu::AnyValue::from(std::int64_t(-42)), "int", 1, {"-42"}, nullptr},
      {xu::AnyValue::from(std::string()), "string", 1, {""}, nullptr},
      {xu::AnyValue::from(std::string("Ann")), "string", 1, {"Ann"}, nullptr},
      {xu::AnyValue::from(true), "bool", 81, {"name"}, nullptr},
      {xu::AnyValue::from(false), "bool", 19, {"getUserInfo"}, nullptr},
      {xu::AnyValue::from(1.5), "float", 19, {"getUserInfo"}, "argument not supported by dialog"},
  };
  for (const Case& c : cases) {
    userInfo.answer("get", c.value);
    userInfo.answer("getType", xu::AnyValue::from(std::string(c.type)));
    userInfo.clearCalls();
    xu::log::CapturingSink sink;
    const OutputCommand command = function("getUserInfo", 81, {"name"})->instantiate();
    EXPECT_EQ(command.getType(), c.answer) << c.type;
    EXPECT_EQ(command.getArguments(), c.arguments) << c.type;
    EXPECT_EQ(errors(sink), c.error ? Strings{c.error} : Strings{}) << c.type;
    ASSERT_EQ(userInfo.calls().size(), 2u);
    EXPECT_EQ(userInfo.calls()[0].method, "get");
    EXPECT_EQ(userInfo.calls()[0].arguments, Strings{"name"});
    EXPECT_EQ(userInfo.calls()[1].method, "getType");
    EXPECT_EQ(userInfo.calls()[1].arguments, (Strings{kUserInfo, "name"}));
  }
}

TEST_F(ServiceElementsTest, UserInfoEmptyValuesPresenceAndArgumentCounts) {
  userInfo.answer("get", xu::AnyValue());
  userInfo.answer("getType", xu::AnyValue::from(std::string("string")));
  // get answers an empty AnyValue here.
  EXPECT_EQ(function("getUserInfo", 81, {"name"})->instantiate().getType(), 19);
  ASSERT_EQ(userInfo.calls().size(), 1u);  // no type asked for an empty value

  // has true gives 82 with the key; false gives 19.
  userInfo.answer("has", xu::AnyValue::from(true));
  userInfo.clearCalls();
  const OutputCommand has = function("hasUserInfo", 82, {"name"})->instantiate();
  EXPECT_EQ(has.getType(), 82);
  EXPECT_EQ(has.getArguments(), QStringList{"name"});
  ASSERT_EQ(userInfo.calls().size(), 1u);
  EXPECT_EQ(userInfo.calls()[0].method, "has");
  EXPECT_EQ(userInfo.calls()[0].arguments, Strings{"name"});
  userInfo.answer("has", xu::AnyValue::from(false));
  EXPECT_EQ(function("hasUserInfo", 82, {"name"})->instantiate().getType(), 19);

  // With two arguments, both functions log "<name> can only have one argument" and call nothing.
  userInfo.clearCalls();
  xu::log::CapturingSink sink;
  EXPECT_EQ(function("hasUserInfo", 82, {"a", "b"})->instantiate().getType(), 19);
  EXPECT_EQ(function("getUserInfo", 81, {"a", "b"})->instantiate().getType(), 19);
  EXPECT_EQ(errors(sink), (Strings{"hasUserInfo can only have one argument",
                                   "getUserInfo can only have one argument"}));
  EXPECT_TRUE(userInfo.calls().empty());
}

// The manager starts without services; setServices must reach elements created before it as well
// as after.
TEST_F(ServiceElementsTest, ServicesHandedOverReachExistingAndLaterElements) {
  DlgElementManager bare(data);
  DlgFunction* before = withArguments(bare.createFunction("query", 70, "s"), bare, {"a", "b", "c"});
  DlgFunction* userBefore = withArguments(bare.createFunction("hasUserInfo", 82, "s"), bare, {"k"});
  knowledge.answer("query", texts({"yes"}));
  userInfo.answer("has", xu::AnyValue::from(true));
  bare.setServices(data, knowledge.handle(), userInfo.handle());
  DlgFunction* after = withArguments(bare.createFunction("query", 70, "s"), bare, {"a", "b", "c"});
  // Elements built before setServices now answer from the services, so they were not bound to the
  // empty ones at creation.
  EXPECT_EQ(before->instantiate().getType(), 1);
  EXPECT_EQ(after->instantiate().getType(), 1);
  EXPECT_EQ(userBefore->instantiate().getType(), 82);
  // Creation by name yields DlgQuery, DlgSparql and DlgGetUserInfo for these ids.
  EXPECT_NE(dynamic_cast<DlgQuery*>(after), nullptr);
  EXPECT_NE(dynamic_cast<DlgSparql*>(bare.createFunction("sparql", 77, "s")), nullptr);
  EXPECT_NE(dynamic_cast<DlgGetUserInfo*>(bare.createFunction("getUserInfo", 81, "s")), nullptr);
}

}  // namespace
