// The executor and its keyword table, against a builder that records every
// operation the commands call: each keyword's operations and arguments,
// skipped names, placeholders for unknown calls with parameters, word
// tokenizing by mode, and what happens to the tokenizer and the builder when
// a command throws.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <string>
#include <vector>

#include "compiler/executor.h"
#include "compiler/modelbuilder.h"
#include "elements/dlgelementmanager.h"
#include "elements/tokenizer.h"
#include "parser/parsedcommand.h"
#include "zeerror.h"

using namespace ZE::Dialog;

namespace {

// Records every builder operation as "name(arg,arg)"; the topic is "T", the
// language "L".
class RecordingBuilder : public ModelBuilder {
public:
  // Each entry is an operation name followed by its arguments in parentheses, joined by commas;
  // `run` clears it before every execution, so a test only ever sees the calls of one run.
  std::vector<std::string> calls;
  // Returned by `isWholeWords`; the word-splitting test shows that when this is true a word is
  // added whole as `addElement(text,0)`, even in input mode.
  bool wholeWordsMode = false;
  // True by default, which is why a multi-word `word` record is split into a quoted group unless a
  // test turns this off.
  bool inputModeOn = true;
  // A concept name that makes `addConcept` throw.
  QString failingConcept;

  void setTopic(const QString& name) override { log("setTopic", {name}); }
  void setLanguage(const QString& code) override { log("setLanguage", {code}); }
  void setModel(int model) override { log("setModel", {n(model)}); }
  // This fixed "T" is why the topic argument of `newAffectation`, `newCondition`, `newFunction`,
  // `newGoto` and `newWiki` reads "T" in every expectation.
  QString getTopic() const override { return QStringLiteral("T"); }
  // Returns a reference to a member because the signature returns `const QString&`; a temporary
  // here would dangle. Its "enu" is the language that shows up in the `newGoto` expectations.
  const QString& getLanguage() const override { return language_; }
  bool isWholeWords() const override { return wholeWordsMode; }
  bool isInputMode() const override { return inputModeOn; }
  // Returns no rule object; the expectations only check the recorded call, with position and line
  // taken from the record (7 and 3 from `record`).
  ModelRule* newRule(int position, int line, int type, int level) override {
    log("newRule", {n(position), n(line), n(type), n(level)});
    return nullptr;
  }
  void endRule() override { log("endRule", {}); }
  void answer() override { log("answer", {}); }
  void newDynamicConcept(int position, int line, const QString& name) override {
    log("newDynamicConcept", {n(position), n(line), name});
  }
  void addElement(const QString& text, int type) override { log("addElement", {text, n(type)}); }
  void addWord(const QString& text) override { log("addWord", {text}); }
  // Logs the element's name, so a word pushed from the tokenizer appears as its text, e.g.
  // "pushElement(hi)".
  void pushElement(DlgElement* element) override { log("pushElement", {element->getName()}); }
  // Logs before throwing, so the failing call still appears in `calls`; the compile-mode test
  // relies on seeing "addConcept(missing)" ahead of "abortTopic()".
  void addConcept(const QString& name) override {
    log("addConcept", {name});
    if (name == failingConcept) throw ZE::ZEError("getConcept", "ZEDialog", "Cannot find concept");
  }
  void addIn(const QString& name) override { log("addIn", {name}); }
  void addTag(const QString& name) override { log("addTag", {name}); }
  void addProperty(int kind) override { log("addProperty", {n(kind)}); }
  void newAffectation(const QString& topic, const QString& key) override {
    log("newAffectation", {topic, key});
  }
  void newCondition(int id, const QString& topic, const QString& key) override {
    log("newCondition", {n(id), topic, key});
  }
  void newFunction(const QString& name, int id, const QString& topic) override {
    log("newFunction", {name, n(id), topic});
  }
  void newGoto(int id, const QString& language, const QString& topic) override {
    log("newGoto", {n(id), language, topic});
  }
  void newWiki(const QString& topic) override { log("newWiki", {topic}); }
  void useFunctor(const QString& name) override { log("useFunctor", {name}); }
  // Parameters are joined with '|' so they stay apart from the ',' between logged arguments:
  // "greet" with "who" and "how" logs "defineFunctor(greet,who|how)", and an empty list gives
  // "defineFunctor(a0,)".
  void defineFunctor(const QString& name, const QStringList& parameters) override {
    log("defineFunctor", {name, parameters.join(QLatin1Char('|'))});
  }
  void addPlaceholderFunction() override { log("addPlaceholderFunction", {}); }
  void addArgument(const QString& text) override { log("addArgument", {text}); }
  void beginParameter() override { log("beginParameter", {}); }
  void endParameter() override { log("endParameter", {}); }
  void closeFunction() override { log("closeFunction", {}); }
  void openGroup(int kind) override { log("openGroup", {n(kind)}); }
  void closeQuote() override { log("closeQuote", {}); }
  void closeOptional() override { log("closeOptional", {}); }
  void closeOr() override { log("closeOr", {}); }
  void store() override { log("store", {}); }
  void repeat() override { log("repeat", {}); }
  void addPronunciation(const QString& word, const QString& pronunciation) override {
    log("addPronunciation", {word, pronunciation});
  }
  void abortTopic() override { log("abortTopic", {}); }

private:
  static QString n(int value) { return QString::number(value); }
  // The `const char*` name is concatenated with a `std::string`, giving for example
  // "newRule(7,3,2,0)" for four numbers and "answer()" for an empty list.
  void log(const char* name, const QStringList& arguments) {
    calls.push_back(name + ("(" + arguments.join(QLatin1Char(',')) + ")").toStdString());
  }
  QString language_ = QStringLiteral("enu");
};

ParsedCommand record(const char* name, const QString& argument = QStringLiteral("a0")) {
  return ParsedCommand(QString::fromLatin1(name), argument, 7, 3);
}

class ExecutorTest : public ::testing::Test {
protected:
  // Clearing first matters because the builder is shared by every run in a test; without it,
  // expectations would include earlier runs' calls.
  std::vector<std::string> run(const QList<ParsedCommand>& records) {
    builder->calls.clear();
    executor.execute(builder, records);
    return builder->calls;
  }
  std::vector<std::string> run(const ParsedCommand& command) { return run(QList<ParsedCommand>{command}); }

  // The tokenizer below is built on this element manager, so it must be declared first.
  boost::shared_ptr<DlgElementManager> elements = boost::make_shared<DlgElementManager>();
  boost::shared_ptr<Tokenizer> tokenizer = boost::make_shared<Tokenizer>(elements);
  // Members are initialised in declaration order, so `tokenizer` already exists when the executor
  // is given it.
  Executor executor{tokenizer};
  boost::shared_ptr<RecordingBuilder> builder = boost::make_shared<RecordingBuilder>();
};

struct KeywordCase {
  const char* keyword;
  // Expected calls in order; an empty list means the keyword records nothing for that argument.
  std::vector<std::string> calls;  // for a record with argument "a0", position 7, line 3
};

// Each keyword runs alone against a clean log, and the executor's table must hold exactly the
// keywords listed here.
TEST_F(ExecutorTest, EveryKeywordDrivesItsOperations) {
  // ERROR and TIMEOUT make the same rule type (10) as CASE and then add a call-result element.
  // `pronunciation` records nothing with "a0" because it needs a "word/pronunciation" argument, as
  // the next test shows.
  std::vector<KeywordCase> cases = {
      {"newTopic", {"setTopic(a0)"}},
      {"endTopic", {"endRule()"}},
      {"LANGUAGE", {"setLanguage(a0)"}},
      {"SUPERTRIGGER", {"newRule(7,3,0,0)"}},
      {"PRIORITYTRIGGER", {"newRule(7,3,1,0)"}},
      {"TRIGGER", {"newRule(7,3,2,0)"}},
      {"ROOTDIALOG", {"newRule(7,3,3,0)"}},
      {"SUBDIALOG", {"newRule(7,3,4,0)"}},
      {"PROPOSAL", {"newRule(7,3,5,0)"}},
      {"CONCEPT", {"newRule(7,3,6,0)"}},
      {"SKIN", {"newRule(7,3,8,0)"}},
      {"DESCRIPTION", {"newRule(7,3,9,0)"}},
      {"CASE", {"newRule(7,3,10,0)"}},
      {"ERROR", {"newRule(7,3,10,0)", "addElement(Dialog/CallResult/error,1)"}},
      {"TIMEOUT", {"newRule(7,3,10,0)", "addElement(Dialog/CallResult/timeout,1)"}},
      {"LEARNING", {"newRule(7,3,12,0)"}},
      {"definedFunction", {"defineFunctor(a0,)", "newRule(7,3,11,0)"}},
      {"usedFunction", {"useFunctor(a0)"}},
      {"CONCEPTDYNAMIC", {"newDynamicConcept(7,3,a0)"}},
      {"ANSWER", {"answer()"}},
      {"fallback", {"setModel(1)"}},
      {"RECOVER", {"setModel(2)"}},
      {"GARBAGE", {"setModel(0)"}},
      {"TOOLS", {"setModel(3)"}},
      {"INTERRUPTION", {"setModel(13)"}},
      {"preprocess", {"setModel(8)"}},
      {"postprocess", {"setModel(9)"}},
      {"preprocessreplace", {"setModel(11)"}},
      {"pronunciation", {}},
      {"word", {"pushElement(a0)"}},
      {"event", {"addElement(a0,1)"}},
      {"WILDCARD", {"addElement(a0,2)"}},
      {"variable", {"addElement(a0,3)"}},
      {"preference", {"addElement(a0,4)"}},
      {"tts", {"addElement(a0,16)"}},
      {"LESSPRIORITY", {"addElement(a0,18)"}},
      {"EXACT", {"addElement(a0,19)"}},
      {"EMPTY", {"addElement(a0,20)"}},
      {"IN", {"addIn(a0)"}},
      {"OUT", {"newFunction(a0,11,T)", "addArgument(a0)"}},
      {"WIKI", {"newWiki(T)"}},
      {"ID", {"addTag(a0)"}},
      {"wordConcept", {"addConcept(a0)"}},
      {"FIRST", {"addProperty(0)"}},
      {"RAND", {"addProperty(1)"}},
      {"STORE", {"store()"}},
      {"REPEAT", {"repeat()"}},
      {"RULEQUOTEBEGIN", {"openGroup(0)"}},
      {"RULEORBEGIN", {"openGroup(1)"}},
      {"RULEOPTIONALBEGIN", {"openGroup(2)"}},
      {"RULEQUOTEEND", {"closeQuote()"}},
      {"RULEOREND", {"closeOr()"}},
      {"RULEOPTIONALEND", {"closeOptional()"}},
      {"affectation", {"newAffectation(T,)", "addArgument(a0)", "beginParameter()"}},
      {"affectationpref", {"newAffectation(T,)", "addArgument(a0)", "beginParameter()"}},
      {"clear", {"newAffectation(T,)", "addArgument(a0)", "addArgument()"}},
      {"condition", {"newCondition(36,T,)", "addArgument(a0)", "beginParameter()"}},
      {"conditionpref", {"newCondition(36,T,)", "addArgument(a0)", "beginParameter()"}},
      {"conditiondif", {"newCondition(37,T,)", "addArgument(a0)", "beginParameter()"}},
      {"conditionprefdif", {"newCondition(37,T,)", "addArgument(a0)", "beginParameter()"}},
      {"conditioninf", {"newCondition(38,T,)", "addArgument(a0)", "beginParameter()"}},
      {"conditionprefinf", {"newCondition(38,T,)", "addArgument(a0)", "beginParameter()"}},
      {"conditionsup", {"newCondition(39,T,)", "addArgument(a0)", "beginParameter()"}},
      {"conditionprefsup", {"newCondition(39,T,)", "addArgument(a0)", "beginParameter()"}},
      {"exist", {"newCondition(40,T,)", "addArgument(a0)", "beginParameter()"}},
      {"notexist", {"newCondition(41,T,)", "addArgument(a0)", "beginParameter()"}},
      {"gotoProposal", {"newGoto(12,enu,T)"}},
      {"gotoRandom", {"newGoto(13,enu,T)"}},
      {"topictag", {"newGoto(50,enu,T)"}},
      {"PARAMETERBEGIN", {"closeFunction()"}},
      {"PARAMETEREND", {"closeFunction()"}},
      {"SEPARATOR", {"closeFunction()"}},
      {"flagcondition", {"closeFunction()"}},
      {"flagaffectation", {"closeFunction()"}},
  };
  // Plain function calls: the keyword names the function; some take argument 0.
  const std::vector<std::pair<const char*, std::pair<int, bool>>> functions = {
      {"GETPROPOSAL", {6, true}},         {"GETSAMEPROPOSAL", {6, true}},
      {"GETPREVIOUSPROPOSAL", {6, true}}, {"TRANSLATIONTO", {7, true}},
      {"TRANSLATIONFROM", {8, true}},     {"EXIT", {9, true}},
      {"gotoReactivate", {14, false}},    {"gotoTagList", {15, false}},
      {"gotopic", {16, false}},           {"link", {17, false}},
      {"ACTIVATE", {20, false}},          {"DEACTIVATE", {21, false}},
      {"addtoconcept", {22, false}},      {"enumerate", {23, false}},
      {"size", {24, false}},              {"SCRIPT", {25, false}},
      {"HTML", {26, false}},              {"clearconcept", {27, false}},
      {"switchfocus", {28, false}},       {"runbehavior", {29, false}},
      {"background", {30, false}},        {"isinconcept", {31, false}},
      {"removefromconcept", {32, false}}, {"KEEP", {43, true}},
      {"STARTPUSH", {44, false}},         {"STOPPUSH", {45, false}},
      {"TOPICRANDOM", {47, true}},        {"PLAY", {49, false}},
      {"topictagreactivate", {51, false}}, {"NOPICK", {52, false}},
      {"PICK", {53, false}},              {"NOSTACK", {54, false}},
      {"replace", {55, false}},           {"addword", {56, false}},
      {"sayTime", {57, false}},           {"INTERPRET", {58, false}},
      {"deactivatetopic", {60, false}},   {"deactivatetopicproposal", {61, false}},
      {"animatedspeech", {62, true}},     {"pCall", {63, true}},
      {"sCall", {64, true}},              {"call", {65, true}},
      {"MKGENERATE", {66, true}},         {"addKnowledge", {67, false}},
      {"updateKnowledge", {68, false}},   {"queryKnowledge", {70, false}},
      {"containsKnowledge", {71, false}}, {"removeKnowledge", {72, false}},
      {"requiredInfos", {73, false}},     {"break", {75, false}},
      {"sparql", {77, true}},             {"context", {78, false}},
      {"setUserInfo", {80, false}},       {"getUserInfo", {81, false}},
      {"hasUserInfo", {82, false}},       {"removeUserInfo", {83, false}},
      {"triggerapplication", {84, true}}, {"learnBehavior", {85, false}},
  };
  // Each entry becomes "newFunction(name,id,T)", plus "addArgument(a0)" when its flag is true;
  // e.g. {"EXIT", {9, true}} expects "newFunction(EXIT,9,T)" then "addArgument(a0)".
  for (const auto& function : functions) {
    KeywordCase row{function.first,
                    {"newFunction(" + std::string(function.first) + "," +
                     std::to_string(function.second.first) + ",T)"}};
    if (function.second.second) row.calls.push_back("addArgument(a0)");
    cases.push_back(row);
  }

  // 74 explicit rows plus 58 function rows make 132. With the next check, a keyword added to the
  // table without a row here makes the test fail.
  ASSERT_EQ(cases.size(), 132u);
  EXPECT_EQ(executor.getKeywords().size(), 132);
  for (const KeywordCase& row : cases) {
    EXPECT_EQ(run(record(row.keyword)), row.calls) << row.keyword;
    // The lookup must find every listed keyword as well as run it.
    EXPECT_TRUE(executor.getExecutable(QString::fromLatin1(row.keyword))) << row.keyword;
  }
}

TEST_F(ExecutorTest, ArgumentsShapeTheCommands) {
  // Pairs a command with its argument shape; the position and line of custom commands (5, 2) flow
  // into `newRule` the same way.
  struct Case {
    ParsedCommand command;
    std::vector<std::string> calls;
  };
  // A "u7:" prefix on SUBDIALOG gives level 7 and "u:" gives 0, while TRIGGER keeps level 0 even
  // with "u3:". Only the "pref" affectation passes the text before the slash ("robot") as key.
  // PARAMETERBEGIN with "(" begins a parameter instead of closing a function. A pronunciation
  // needs exactly one slash. definedFunction with no arguments records nothing, but newTopic with
  // none still sets an empty topic.
  const std::vector<Case> cases = {
      {record("SUBDIALOG", "u7:"), {"newRule(7,3,4,7)"}},
      {record("SUBDIALOG", "u:"), {"newRule(7,3,4,0)"}},
      {record("CASE", "c1:"), {"newRule(7,3,10,1)"}},
      {record("ERROR", "e2:"), {"newRule(7,3,10,2)", "addElement(Dialog/CallResult/error,1)"}},
      {record("TRIGGER", "u3:"), {"newRule(7,3,2,0)"}},
      {record("affectationpref", "robot/name"),
       {"newAffectation(T,robot)", "addArgument(robot/name)", "beginParameter()"}},
      {record("conditionprefsup", "/age"),
       {"newCondition(39,T,)", "addArgument(/age)", "beginParameter()"}},
      {record("affectation", "robot/name"),
       {"newAffectation(T,)", "addArgument(robot/name)", "beginParameter()"}},
      {record("PARAMETERBEGIN", "("), {"beginParameter()"}},
      {record("SEPARATOR", ","), {"endParameter()", "beginParameter()"}},
      {record("PARAMETEREND", ")"), {"closeFunction()"}},
      {record("pronunciation", "hello/h@lo"), {"addPronunciation(hello,h@lo)"}},
      {record("pronunciation", "a/b/c"), {}},
      {record("pronunciation", "hello"), {}},
      {ParsedCommand("definedFunction", QStringList{"greet", "who", "how"}, 5, 2),
       {"defineFunctor(greet,who|how)", "newRule(5,2,11,0)"}},
      {ParsedCommand("definedFunction", QStringList{}, 5, 2), {}},
      {ParsedCommand("newTopic", QStringList{}, 5, 2), {"setTopic()"}},
  };
  // The streamed name identifies which command's expectation failed.
  for (const Case& row : cases) EXPECT_EQ(run(row.command), row.calls) << row.command.getName().toStdString();
}

TEST_F(ExecutorTest, WordsAreSplitInInputsAndWholeElsewhere) {
  const ParsedCommand words = record("word", QStringLiteral("good morning"));
  // In input mode, a text with a space opens a quote group, pushes each word and closes the group.
  // A single word is pushed alone, and whitespace-only text records nothing.
  builder->inputModeOn = true;
  EXPECT_EQ(run(words), (std::vector<std::string>{"openGroup(0)", "pushElement(good)",
                                                  "pushElement(morning)", "closeQuote()"}));
  EXPECT_EQ(run(record("word", QStringLiteral("hello"))), (std::vector<std::string>{"pushElement(hello)"}));
  EXPECT_EQ(run(record("word", QStringLiteral("  "))), std::vector<std::string>{});

  // Outside input mode, the same two words are pushed as one element.
  builder->inputModeOn = false;
  EXPECT_EQ(run(words), (std::vector<std::string>{"pushElement(good morning)"}));

  // Whole-words mode takes precedence over input mode: the text goes through `addElement` with
  // type 0 and is not split.
  builder->wholeWordsMode = true;
  builder->inputModeOn = true;
  EXPECT_EQ(run(words), (std::vector<std::string>{"addElement(good morning,0)"}));
}

TEST_F(ExecutorTest, UnknownNamesAreSkippedAndUnknownCallsGetAPlaceholder) {
  // "wordnegation", "appinfo", "Trigger" and "nostack" are not in the table. Only "appinfo", which
  // is followed by PARAMETERBEGIN, turns into a placeholder function. The others are skipped
  // silently, and the records around them still run.
  const QList<ParsedCommand> records = {
      record("TRIGGER"),           record("wordnegation", "no"),
      record("word", "hi"),        record("appinfo", "appinfo"),
      record("PARAMETERBEGIN", "("), record("word", "x"),
      record("PARAMETEREND", ")"), record("Trigger"),
      record("nostack", "nostack"), record("endTopic"),
  };
  EXPECT_EQ(run(records),
            (std::vector<std::string>{"newRule(7,3,2,0)", "pushElement(hi)", "addPlaceholderFunction()",
                                      "beginParameter()", "pushElement(x)", "closeFunction()",
                                      "endRule()"}));
  // The lookup is case-sensitive: "TRIGGER" is a keyword, "Trigger" is not.
  EXPECT_FALSE(executor.getExecutable(QStringLiteral("Trigger")));
}

TEST_F(ExecutorTest, EachRecordRunsTheCommandOfItsOwnName) {
  // Names as the parser gives them (one shared text per name) and names that
  // are views of one buffer, starting at the same character but of other
  // lengths: each record runs what a name of its own text would.
  static const QChar letters[] = {'w', 'o', 'r', 'd', 'C', 'o', 'n', 'c', 'e', 'p', 't'};
  // "word" and "wordConcept" start at the same character of one buffer; dispatch must use each
  // name's full text, so they run `pushElement` and `addConcept` respectively.
  const QString word = QString::fromRawData(letters, 4);
  const QString concept = QString::fromRawData(letters, 11);
  const QString trigger = QStringLiteral("TRIGGER");
  const QList<ParsedCommand> viewed = {
      ParsedCommand(trigger, "a0", 7, 3),   ParsedCommand(word, "hi", 7, 3),
      ParsedCommand(concept, "colour", 7, 3), ParsedCommand(word, "there", 7, 3),
      ParsedCommand(concept, "size", 7, 3), ParsedCommand(trigger, "a0", 7, 3),
  };
  // The UTF-8 round trip gives each record its own independent string with the same text, as a
  // fresh parse would.
  QList<ParsedCommand> fresh;
  for (const ParsedCommand& command : viewed)
    fresh << ParsedCommand(QString::fromUtf8(command.getName().toUtf8()), command.getArguments(), 7, 3);
  // Both runs clear the log first, so the two results can be compared directly.
  const std::vector<std::string> calls = run(viewed);
  EXPECT_EQ(calls, run(fresh));
  EXPECT_EQ(calls, (std::vector<std::string>{"newRule(7,3,2,0)", "pushElement(hi)", "addConcept(colour)",
                                             "pushElement(there)", "addConcept(size)", "newRule(7,3,2,0)"}));
}

TEST_F(ExecutorTest, CompileModeOnlyAfterACompleteList) {
  // Whole-text mode is set first so the test can see whether a failed run leaves the mode alone.
  tokenizer->setWholeTextMode();
  builder->failingConcept = QStringLiteral("missing");
  const QList<ParsedCommand> failing = {record("TRIGGER"), record("wordConcept", "missing"),
                                        record("word", "never")};
  // `addConcept("missing")` throws from the builder, and the error reaches the caller of
  // `execute`.
  EXPECT_THROW(executor.execute(builder, failing), ZE::ZEError);
  // The builder was brought back to a clean state; the records after the
  // failure did not run.
  EXPECT_EQ(builder->calls,
            (std::vector<std::string>{"newRule(7,3,2,0)", "addConcept(missing)", "abortTopic()"}));
  // A run that throws leaves the tokenizer in the mode it had.
  EXPECT_EQ(tokenizer->getMode(), Tokenizer::WholeTextMode);

  // A list that runs to its end switches the tokenizer to compile mode.
  run(QList<ParsedCommand>{record("TRIGGER"), record("endTopic")});
  EXPECT_EQ(tokenizer->getMode(), Tokenizer::CompileMode);
}

TEST_F(ExecutorTest, WithoutTokenizerWordsAreAddedWholeUntilOneIsGiven) {
  // Built without a tokenizer; it has no tokenizer to split words with.
  Executor loaded;
  builder->calls.clear();
  // So a two-word text is added whole with type 0, even though the builder is in input mode.
  loaded.execute(builder, {record("word", "good morning")});
  EXPECT_EQ(builder->calls, (std::vector<std::string>{"addElement(good morning,0)"}));

  // Once a tokenizer is given, the same text is split into "openGroup(0)", two pushes and
  // "closeQuote()", four calls in all.
  loaded.setTokenizer(tokenizer);
  builder->calls.clear();
  loaded.execute(builder, {record("word", "good morning")});
  EXPECT_EQ(builder->calls.size(), 4u);
  // The keyword table does not depend on the tokenizer: it has the same 132 entries as an executor
  // constructed with one.
  EXPECT_EQ(loaded.getKeywords().size(), 132);
}

}  // namespace
