/*
 * Runs topic texts through TopicGrammar, always normalised first as the front end does, and
 * compares the records it builds, rendered as short strings, with expected lists. The helpers
 * topic, items and output each call the one before and drop the leading records of the wrappers
 * they add, so a case lists only the records of its own text. fail sends one failing text through
 * both the bare grammar and the DialogParserPrivate front end, keeping the grammar's raw pending
 * error and the front end's single formatted error. Each run uses a grammar of its own, and the
 * last tests check that failed runs and parallel runs leave nothing behind.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "parser/dialogparserprivate.h"
#include "parser/topicgrammar.h"
#include "recordtext.h"

using ZE::Dialog::DialogParserPrivate;
using ZE::Dialog::ParsedCommand;
using ZE::Dialog::ParseErrorList;
using ZE::Dialog::TopicGrammar;
using parsertest::describeAll;
using parsertest::located;
using Records = std::vector<std::string>;

namespace {

// The smallest valid header: it yields exactly the two records newTopic:t and LANGUAGE:enu, which
// items then drops.
const char* const kHeader = "topic: ~t ()\nlanguage: enu\n";

// Records of a whole topic text (normalised first, as the front end does).
Records topic(const QString& text) {
  // A new grammar for each call, so no case can see records or errors left by an earlier one.
  TopicGrammar grammar;
  const bool ok = grammar.runGrammar(DialogParserPrivate::normalise(text));
  // On failure the grammar's pending error text is printed with the source, and the records are
  // still returned so the caller's comparison also shows what was built.
  EXPECT_TRUE(ok) << text.toStdString() << "\n" << grammar.currentErrors().getText().toStdString();
  return describeAll(grammar.currentRecords());
}

// Records of the items after a minimal header (newTopic and LANGUAGE dropped).
Records items(const char* body) {
  Records all = topic(QString::fromUtf8(kHeader) + QString::fromUtf8(body));
  // A failed or short run is returned whole rather than cut, since building from begin() + 2 past
  // the end would be undefined.
  if (all.size() < 2) return all;
  return Records(all.begin() + 2, all.end());
}

// Records of a rule output, after "u:(x) ".
Records output(const char* body) {
  // The body becomes the output of a trigger on "x", which puts TRIGGER:u:, word:x and ANSWER
  // ahead of the body's own records; those three are cut below.
  Records all = items((std::string("u:(x) ") + body).c_str());
  if (all.size() < 3) return all;
  return Records(all.begin() + 3, all.end());
}

struct Failure {
  std::string raw;      // the grammar's pending error text
  std::string message;  // the front end's formatted message
  std::string token;
  // After the front end's formatting this is the character within the line, not the offset in the
  // whole text.
  int column = 0;
  int line = 0;
};

Failure fail(const QString& text) {
  // Normalised once so that the grammar and the front end both see the same text and report the
  // same offsets.
  const QString normalised = DialogParserPrivate::normalise(text);
  TopicGrammar grammar;
  EXPECT_FALSE(grammar.runGrammar(normalised)) << text.toStdString();
  Failure failure;
  // Taken before the front end runs, since only this grammar instance holds the raw text.
  failure.raw = grammar.currentErrors().getText().toStdString();

  DialogParserPrivate front;
  ParseErrorList errors;
  QList<ParsedCommand> records;
  // The front end must fail as well, keep no partial records and report exactly one error.
  EXPECT_FALSE(front.parseText(normalised, errors, records));
  EXPECT_TRUE(records.isEmpty());
  EXPECT_EQ(errors.errorCount(), 1);
  // Guarded so that a front end that reports nothing fails the expectation above instead of
  // indexing an empty list.
  if (errors.errorCount() > 0) {
    failure.message = errors.getErrors()[0].getMessage().toStdString();
    failure.token = errors.getErrors()[0].getText().toStdString();
    failure.column = errors.getErrors()[0].getPosition();
    failure.line = errors.getErrors()[0].getLine();
  }
  return failure;
}

}  // namespace

// ---------------------------------------------------------------- locations

TEST(TopicGrammar, HeaderExampleRecordsWithLocations) {
  TopicGrammar grammar;
  ASSERT_TRUE(grammar.runGrammar(DialogParserPrivate::normalise(
      "topic: ~greetings ^noStay ()\nlanguage: enu\nu:(hello) hi")));
  std::vector<std::string> got;
  for (const ParsedCommand& record : grammar.currentRecords()) got.push_back(located(record));
  const Records expected = {"newTopic:greetings@9,1", "LANGUAGE:enu@40,2", "nostay:nostay@19,1",
                            "TRIGGER:u:@46,3",        "word:hello@47,3",   "ANSWER@52,3",
                            "word:hi@54,3"};
  EXPECT_EQ(got, expected);
}

TEST(TopicGrammar, RecordTakesTheLocationOfTheLastScannedToken) {
  TopicGrammar grammar;
  // The plain variable is only known once the next token (on line 4) is read;
  // rule heads that need no lookahead keep their own token's place.
  ASSERT_TRUE(grammar.runGrammar(DialogParserPrivate::normalise(
      "topic: ~t ()\nlanguage: enu\nu:(x) $name\nsu:(y) z\nproposal: p\n  u1:(a) b\n  t1: c")));
  std::vector<std::string> got;
  for (const ParsedCommand& record : grammar.currentRecords()) got.push_back(located(record));
  // TRIGGER@30 is the "(" after "u:" at 28, while SUPERTRIGGER@40 and SUBDIALOG@63 sit on their
  // own tokens. TIMEOUT and its ANSWER share 74, since "t1:" has no parenthesised pattern.
  const Records expected = {
      "newTopic:t@9,1",        "LANGUAGE:enu@24,2",  "TRIGGER:u:@30,3",
      "word:x@31,3",           "ANSWER@32,3",        "variable:name@40,4",
      "SUPERTRIGGER:su:@40,4", "word:y@44,4",        "ANSWER@45,4",
      "word:z@47,4",           "proposal@49,5",      "PROPOSAL:proposal:@49,5",
      "word:p@59,5",           "SUBDIALOG:u1:@63,6", "word:a@67,6",
      "ANSWER@68,6",           "word:b@70,6",        "TIMEOUT:t1:@74,7",
      "ANSWER@74,7",           "word:c@78,7"};
  EXPECT_EQ(got, expected);
}

// ------------------------------------------------------- files and headers

TEST(TopicGrammar, HeaderDeclarations) {
  // Records follow the text's order, and each repeated overload and include line gives a record of
  // its own. Frequency values stay text, so "05" keeps its leading zero.
  EXPECT_EQ(topic("topic: ~greetings ^noStay ^rand ^fallback ()\nlanguage: enu\nmodel: small\n"
                  "frequency: ^year 2024 ^month 05 ^day 1 ^hour 2 ^minute 3\n"
                  "overload: greetings\noverload: other\ninclude: a.top\ninclude: b.top\n"),
            (Records{"newTopic:greetings", "LANGUAGE:enu", "nostay:nostay", "rand:rand",
                     "fallback:fallback", "model:small", "year:2024", "month:05", "day:1", "hour:2",
                     "minute:3", "OVERLOAD:greetings", "OVERLOAD:other", "INCLUDE:a.top",
                     "INCLUDE:b.top"}));
  // Each part of the frequency is optional.
  EXPECT_EQ(items("frequency: ^month 7 ^minute 9\n"), (Records{"month:7", "minute:9"}));
}

TEST(TopicGrammar, EveryTopicOption) {
  // The record names differ in case and spelling from the tokens (NOLEAVE,
  // noreco:notInEmbeddedASR, TOOLS), so each pair is written out rather than derived.
  const std::pair<const char*, const char*> options[] = {
      {"^noStay", "nostay:nostay"},
      {"^push", "push:push"},
      {"^noPush", "noPush:noPush"},
      {"^resetOnFocus", "resetOnFocus:resetOnFocus"},
      {"^exclusive", "exclusive:exclusive"},
      {"^notInEmbeddedASR", "noreco:notInEmbeddedASR"},
      {"^noLeave", "NOLEAVE:noLeave"},
      {"^rand", "rand:rand"},
      {"^repeat", "repeat:repeat"},
      {"^fallback", "fallback:fallback"},
      {"^tools", "TOOLS:TOOLS"},
      {"^interruption", "INTERRUPTION:INTERRUPTION"},
      {"^smalltalk", "smalltalk:smalltalk"},
      {"^noPick", "nopick:nopick"},
      {"^noStack", "nostack:nostack"},
      {"^preProcess", "preprocess:preprocess"},
      {"^preProcessReplace", "preprocessreplace:preprocessreplace"},
      {"^postProcess", "postprocess:postprocess"},
  };
  // Each option stands alone between the name and "()", so the run must give exactly three
  // records.
  for (const auto& option : options) {
    EXPECT_EQ(topic(QString("topic: ~t %1 ()\nlanguage: enu\n").arg(option.first)),
              (Records{"newTopic:t", "LANGUAGE:enu", option.second}))
        << option.first;
  }
}

TEST(TopicGrammar, MultilanguageFileGivesOneRedirection) {
  // The per-language lines add no records: the whole file gives only the redirection.
  EXPECT_EQ(topic("multilanguage: greetings\nenu: greetings_enu\nfrf: greetings_frf\n"),
            (Records{"redirection:greetings"}));
  // The declaration alone, with no language lines and no final newline, still parses.
  EXPECT_EQ(topic("multilanguage: greetings"), (Records{"redirection:greetings"}));
}

// ------------------------------------------------------ items and rules

TEST(TopicGrammar, Items) {
  // Each text follows kHeader; for rule kinds the record of the rule head carries its prefix, such
  // as "u1:" or "c2:".
  struct Case {
    const char* text;
    Records records;
  };
  // learningConcept adds an assignment of Dialog/ConceptName after the concept's group, and
  // predicate folds its name and all its words into one record's arguments.
  const Case cases[] = {
      {"concept:(colors) [red green \"light blue\"]",
       {"CONCEPT:concept:", "word:colors", "ANSWER", "RULEORBEGIN", "word:red", "word:green",
        "RULEQUOTEBEGIN", "word:light", "word:blue", "RULEQUOTEEND", "RULEOREND"}},
      {"learningConcept:(favorite_food) [pizza pasta]",
       {"CONCEPT:concept:", "word:favorite_food", "ANSWER", "RULEORBEGIN", "word:pizza",
        "word:pasta", "RULEOREND", "affectation:Dialog/ConceptName", "word:favorite_food",
        "flagaffectation:flagaffectation"}},
      // The concept's name is the word record just made, also for a macro name
      // (not the last plain word of the body).
      {"learningConcept:(%macro food %macro) [a b]",
       {"CONCEPT:concept:", "word: food ", "ANSWER", "RULEORBEGIN", "word:a", "word:b",
        "RULEOREND", "affectation:Dialog/ConceptName", "word: food ",
        "flagaffectation:flagaffectation"}},
      {"dynamic: pets", {"CONCEPTDYNAMIC:pets"}},
      {"predicate<likes>: [tea coffee]", {"predicate:likes|tea|coffee"}},
      {"predicate<alone>: []", {"predicate:alone"}},
      {"pronunciation:(tomato)[tomahto]", {"pronunciation:tomato/tomahto"}},
      {"description: small talk", {"DESCRIPTION:DESCRIPTION", "word:small", "word:talk"}},
      {"%inference likes(X, Y) %inference", {"inferenceRules: likes(X ,  Y) "}},
      {"def: greet($name, $title) hello $name",
       {"definedFunction:greet|name|title", "ANSWER", "word:hello", "variable:name"}},
      {"def: noop() ok", {"definedFunction:noop", "ANSWER", "word:ok"}},
      {"proposal: how are you",
       {"proposal", "PROPOSAL:proposal:", "word:how", "word:are", "word:you"}},
      {"u:(hi) hello\n u1:(yes) great\n c2:(maybe) hm\n t3: still there\n e4: oops",
       {"TRIGGER:u:", "word:hi", "ANSWER", "word:hello", "SUBDIALOG:u1:", "word:yes", "ANSWER",
        "word:great", "CASE:c2:", "word:maybe", "ANSWER", "word:hm", "TIMEOUT:t3:", "ANSWER",
        "word:still", "word:there", "ERROR:e4:", "ANSWER", "word:oops"}},
      {"u:(a) b\n u7:(c) d\n c8:(e) f\n t7: g\n e7: h",
       {"TRIGGER:u:", "word:a", "ANSWER", "word:b", "SUBDIALOG:u7:", "word:c", "ANSWER", "word:d",
        "CASE:c8:", "word:e", "ANSWER", "word:f", "TIMEOUT:t7:", "ANSWER", "word:g", "ERROR:e7:",
        "ANSWER", "word:h"}},
      {"su:(stop) ok\n u2:(now) done",
       {"SUPERTRIGGER:su:", "word:stop", "ANSWER", "word:ok", "SUBDIALOG:u2:", "word:now",
        "ANSWER", "word:done"}},
      {"u:^private(secret) psst", {"ROOTDIALOG:private", "word:secret", "ANSWER", "word:psst"}},
      {"s:(hi) hey", {"SKIN:s:", "word:hi", "ANSWER", "word:hey"}},
      {"l:(learn !nothing) ok",
       {"LEARNING:l:", "word:learn", "wordnegation:nothing", "ANSWER", "word:ok"}},
      {"garbage:\nrecover:", {"GARBAGE:GARBAGE", "RECOVER:RECOVER"}},
      {"%inference", {"inferenceRules"}},  // a bare marker carries the empty text
  };
  // items strips only the two header records, so each case's whole item is compared.
  for (const Case& c : cases) EXPECT_EQ(items(c.text), c.records) << c.text;
}

// ------------------------------------------------------------ elements

TEST(TopicGrammar, GroupsWordsAndLabels) {
  struct Case {
    const char* text;
    Records records;
  };
  // Quotes pair from the left: in "a"b"c" the second quote closes the first group, so b falls
  // outside both.
  const Case cases[] = {
      {"[hi hello]", {"RULEORBEGIN", "word:hi", "word:hello", "RULEOREND"}},
      {"{please}", {"RULEOPTIONALBEGIN", "word:please", "RULEOPTIONALEND"}},
      {"\"good morning\"", {"RULEQUOTEBEGIN", "word:good", "word:morning", "RULEQUOTEEND"}},
      {"\"a\"b\"c\"",
       {"RULEQUOTEBEGIN", "word:a", "RULEQUOTEEND", "word:b", "RULEQUOTEBEGIN", "word:c",
        "RULEQUOTEEND"}},
      {"\"x [y \"z w\"] v\"",
       {"RULEQUOTEBEGIN", "word:x", "RULEORBEGIN", "word:y", "RULEQUOTEBEGIN", "word:z", "word:w",
        "RULEQUOTEEND", "RULEOREND", "word:v", "RULEQUOTEEND"}},
      {"\"\"", {"RULEQUOTEBEGIN", "RULEQUOTEEND"}},
      {"{[a b] !c}",
       {"RULEOPTIONALBEGIN", "RULEORBEGIN", "word:a", "word:b", "RULEOREND", "wordnegation:c",
        "RULEOPTIONALEND"}},
      {"hi, there", {"word:hi", "word:,", "word:there"}},
      {"!yes ! yes", {"wordnegation:yes", "word:!", "word:yes"}},
      {"menu: now", {"word:menu", "word::", "word:now"}},
      {"_ _x * *0", {"STORE:_", "word:_x", "WILDCARD:*", "OPTIONALWILDCARD:*0"}},
      {"e:Sensor/Touched in:greeted out:welcomed ~colors",
       {"event:Sensor/Touched", "IN:greeted", "OUT:welcomed", "wordConcept:colors"}},
      {"%greeting", {"ID:greeting", "animatedspeech:$Dialog/Tag=greeting"}},
      {"he said \\\"hi\\\"", {"word:he", "word:said", "word:\"", "word:hi", "word:\""}},
      {"\\speed=90\\ hi", {"tts:\\speed=90\\", "word:hi"}},
      {"it's 5 o'clock?", {"word:it's", "word:5", "word:o'clock?"}},
      {"%macro hello there %macro", {"word: hello there "}},
  };
  // Every case is the output of a trigger on "x", so only the records after ANSWER are compared.
  for (const Case& c : cases) EXPECT_EQ(output(c.text), c.records) << c.text;
}

TEST(TopicGrammar, VariablesAssignmentsAndConditions) {
  struct Case {
    const char* text;
    Records records;
  };
  // The operators map ==, <>, < and > to condition, conditiondif, conditioninf and conditionsup; a
  // $$ variable adds "pref" to the name. An assignment's value is framed by affectation and
  // flagaffectation, whatever the kind of element it is.
  const Case cases[] = {
      {"$name $$volume", {"variable:name", "preference:volume"}},
      {"$name=John", {"affectation:name", "word:John", "flagaffectation:flagaffectation"}},
      {"$name=$other", {"affectation:name", "variable:other", "flagaffectation:flagaffectation"}},
      {"$name=$$pref", {"affectation:name", "preference:pref", "flagaffectation:flagaffectation"}},
      {"$mood=[good fine]",
       {"affectation:mood", "RULEORBEGIN", "word:good", "word:fine", "RULEOREND",
        "flagaffectation:flagaffectation"}},
      {"$says=\"hi there\"",
       {"affectation:says", "RULEQUOTEBEGIN", "word:hi", "word:there", "RULEQUOTEEND",
        "flagaffectation:flagaffectation"}},
      {"$$lang=!none", {"affectationpref:lang", "wordnegation:none", "flagaffectation:flagaffectation"}},
      {"$a==b", {"condition:a", "word:b", "flagcondition:flagcondition"}},
      {"$$a==b", {"conditionpref:a", "word:b", "flagcondition:flagcondition"}},
      {"$a<>b", {"conditiondif:a", "word:b", "flagcondition:flagcondition"}},
      {"$$a<>b", {"conditionprefdif:a", "word:b", "flagcondition:flagcondition"}},
      {"$a<b", {"conditioninf:a", "word:b", "flagcondition:flagcondition"}},
      {"$$a<b", {"conditionprefinf:a", "word:b", "flagcondition:flagcondition"}},
      {"$a>b", {"conditionsup:a", "word:b", "flagcondition:flagcondition"}},
      {"$$age>18", {"conditionprefsup:age", "word:18", "flagcondition:flagcondition"}},
      {"$answer=^queryKnowledge(me, likes, $food)",
       {"affectation:answer", "queryKnowledge:queryKnowledge", "PARAMETERBEGIN:(", "word:me",
        "SEPARATOR:,", "word:likes", "SEPARATOR:,", "variable:food", "PARAMETEREND:)",
        "flagaffectation:flagaffectation"}},
      {"$known==^containsKnowledge(a, b, c)",
       {"condition:known", "containsKnowledge:containsKnowledge", "PARAMETERBEGIN:(", "word:a",
        "SEPARATOR:,", "word:b", "SEPARATOR:,", "word:c", "PARAMETEREND:)",
        "flagcondition:flagcondition"}},
      {"^exist(name) ^notExist(age) ^clear(mood)",
       {"exist:name", "flagcondition:flagcondition", "notexist:age", "flagcondition:flagcondition",
        "clear:mood"}},
  };
  for (const Case& c : cases) EXPECT_EQ(output(c.text), c.records) << c.text;
}

TEST(TopicGrammar, Blocks) {
  // A script or html record holds the text from after "%" up to and including the closing marker,
  // and the same text is repeated as the single word between PARAMETERBEGIN and PARAMETEREND.
  EXPECT_EQ(output("%script a b %script"),
            (Records{"SCRIPT:script a b %script", "PARAMETERBEGIN:(", "word:script a b %script",
                     "PARAMETEREND:)"}));
  EXPECT_EQ(output("%script\nprint(1)\n%script"),
            (Records{"SCRIPT:script\nprint(1)\n%script", "PARAMETERBEGIN:(",
                     "word:script\nprint(1)\n%script", "PARAMETEREND:)"}));
  EXPECT_EQ(output("%html <b>hi</b> %html"),
            (Records{"HTML:html <b>hi</b> %html", "PARAMETERBEGIN:(", "word:html <b>hi</b> %html",
                     "PARAMETEREND:)"}));
  // A sparql block keeps only the text between its markers, blanks included, and gives no
  // parameter records.
  EXPECT_EQ(output("%sparql select ?x %sparql"), (Records{"sparql: select ?x "}));
  // A marker whose block never closes is a bare marker: empty text, and the
  // would-be body is read as ordinary elements.
  EXPECT_EQ(output("%script hi"),
            (Records{"SCRIPT", "PARAMETERBEGIN:(", "word", "PARAMETEREND:)", "word:hi"}));
  EXPECT_EQ(output("%sparql hi"), (Records{"sparql", "word:hi"}));
  EXPECT_EQ(output("%macro hi"), (Records{"word", "word:hi"}));
}

TEST(TopicGrammar, Functions) {
  struct Case {
    const char* text;
    Records records;
  };
  // ^goto's comma gives word:"," where other functions give SEPARATOR; ^firstOptional ends its
  // group with an EMPTY record, and the ^start family keeps the caret in an animatedspeech record.
  const Case cases[] = {
      {"^start(animations/song) ^wait(a b)",
       {"animatedspeech:^start", "PARAMETERBEGIN:(", "word:animations/song", "PARAMETEREND:)",
        "animatedspeech:^wait", "PARAMETERBEGIN:(", "word:a", "word:b", "PARAMETEREND:)"}},
      {"^pCall(Speaker.say(\"hi\", $x))",
       {"pCall:Speaker.say", "PARAMETERBEGIN:(", "RULEQUOTEBEGIN", "word:hi", "RULEQUOTEEND",
        "SEPARATOR:,", "variable:x", "PARAMETEREND:)"}},
      {"^sCall(f()) ^call(g(a))",
       {"sCall:f", "PARAMETERBEGIN:(", "PARAMETEREND:)", "call:g", "PARAMETERBEGIN:(", "word:a",
        "PARAMETEREND:)"}},
      {"^myFunction(a, b)",
       {"usedFunction:myFunction", "PARAMETERBEGIN:(", "word:a", "SEPARATOR:,", "word:b",
        "PARAMETEREND:)"}},
      {"^goto(a, b)",
       {"gotoProposal:goto", "PARAMETERBEGIN:(", "word:a", "word:,", "word:b", "PARAMETEREND:)"}},
      {"^outer(a, ^enumerate(~colors, $x), \"q r\")",
       {"usedFunction:outer", "PARAMETERBEGIN:(", "word:a", "SEPARATOR:,", "enumerate:enumerate",
        "PARAMETERBEGIN:(", "wordConcept:colors", "SEPARATOR:,", "variable:x", "PARAMETEREND:)",
        "SEPARATOR:,", "RULEQUOTEBEGIN", "word:q", "word:r", "RULEQUOTEEND", "PARAMETEREND:)"}},
      {"^gotoTagList(a) ^startSound(s) ^runSound(t)",
       {"gotoTagList:gotoTagList", "PARAMETERBEGIN:(", "word:a", "PARAMETEREND:)",
        "animatedspeech:^startSound", "PARAMETERBEGIN:(", "word:s", "PARAMETEREND:)",
        "animatedspeech:^runSound", "PARAMETERBEGIN:(", "word:t", "PARAMETEREND:)"}},
      {"^firstOptional[a b]",
       {"FIRST:first", "RULEORBEGIN", "word:a", "word:b", "EMPTY:EMPTY", "RULEOREND"}},
      {"^addToConcept(colors, [red blue])",
       {"addtoconcept:addtoconcept", "PARAMETERBEGIN:(", "word:colors", "SEPARATOR:,",
        "RULEORBEGIN", "word:red", "word:blue", "RULEOREND", "PARAMETEREND:)"}},
      {"^topicTag(greetings, $tag)",
       {"topictag:topictag", "PARAMETERBEGIN:(", "word:greetings", "SEPARATOR:,", "variable:tag",
        "PARAMETEREND:)"}},
      {"^addword(a, b, c)",
       {"addword:addword", "PARAMETERBEGIN:(", "word:a", "SEPARATOR:,", "word:b", "SEPARATOR:,",
        "word:c", "PARAMETEREND:)"}},
      {"^sayTime(, ,)",
       {"sayTime:sayTime", "PARAMETERBEGIN:(", "SEPARATOR:,", "SEPARATOR:,", "PARAMETEREND:)"}},
      {"^link(a, b, c, d)",
       {"link:link", "PARAMETERBEGIN:(", "word:a", "SEPARATOR:,", "word:b", "SEPARATOR:,", "word:c",
        "SEPARATOR:,", "word:d", "PARAMETEREND:)"}},
      {"^learn(a, b)",
       {"learnBehavior:learnBehavior", "PARAMETERBEGIN:(", "word:a", "SEPARATOR:,", "word:b",
        "PARAMETEREND:)"}},
      {"^setUserInfo(name, \"Anna\")",
       {"setUserInfo:setUserInfo", "PARAMETERBEGIN:(", "word:name", "SEPARATOR:,",
        "RULEQUOTEBEGIN", "word:Anna", "RULEQUOTEEND", "PARAMETEREND:)"}},
  };
  for (const Case& c : cases) EXPECT_EQ(output(c.text), c.records) << c.text;
}

TEST(TopicGrammar, FunctionFamilies) {
  // Token, record name and argument of the one-token functions, by family.
  const std::vector<std::pair<std::string, std::string>> plain = {
      {"^sameProposal", "GETSAMEPROPOSAL:sameProposal"},
      {"^previousProposal", "GETPREVIOUSPROPOSAL:previousProposal"},
      {"^nextProposal", "GETPROPOSAL:nextProposal"},
      {"^stayInScope", "KEEP:stayinscope"},
      {"^stopPush", "STOPPUSH:STOPPUSH"},
      {"^startPush", "STARTPUSH:STARTPUSH"},
      {"^topicRandom", "TOPICRANDOM:TOPICRANDOM"},
      {"^releaseFocus", "EXIT:releaseFocus"},
      {"^noStack", "nostack:nostack"},
      {"^first", "FIRST:first"},
      {"^rand", "RAND:rand"},
      {"^repeat", "REPEAT:repeat"},
      {"^lessPriority", "LESSPRIORITY:lessPriority"},
      {"^exact", "EXACT:exact"},
      {"^empty", "EMPTY:EMPTY"},
      {"^break", "break:break"},
  };
  // Each plain function is the entire output on its own, with no parentheses, and must give
  // exactly one record.
  for (const auto& command : plain)
    EXPECT_EQ(output(command.first.c_str()), (Records{command.second})) << command.first;

  const std::vector<std::pair<std::string, std::string>> withElements = {
      {"^trToEnglish", "TRANSLATIONTO:trToEnglish"},
      {"^trFromEnglish", "TRANSLATIONFROM:trFromEnglish"},
      {"^generate", "MKGENERATE:generate"},
      {"^goto", "gotoProposal:goto"},
      {"^gotoReactivate", "gotoReactivate:gotoReactivate"},
      {"^gotoRandom", "gotoRandom:gotoRandom"},
      {"^topic", "gotopic:topic"},
      {"^play", "PLAY:play"},
      {"^deactivate", "DEACTIVATE:deactivate"},
      {"^activate", "ACTIVATE:activate"},
      {"^interpret", "INTERPRET:interpret"},
      {"^wiki", "WIKI:WIKI"},
      {"^noPick", "NOPICK:nopick"},
      {"^pick", "PICK:pick"},
      {"^runBehavior", "runbehavior:runbehavior"},
      {"^background", "background:background"},
      {"^deactivateTopic", "deactivatetopic:deactivatetopic"},
      {"^deactivateTopicProposal", "deactivatetopicproposal:deactivatetopicproposal"},
      {"^switchFocus", "switchfocus:switchfocus"},
      {"^clearConcept", "clearconcept:clearconcept"},
      {"^size", "size:size"},
      {"^applicationInfo", "appinfo:appinfo"},
      {"^triggerApplication", "triggerapplication:triggerapplication"},
      {"^context", "context:context"},
      {"^stop", "animatedspeech:^stop"},
      {"^mode", "animatedspeech:^mode"},
      {"^run", "animatedspeech:^run"},
      {"^runTag", "animatedspeech:^runTag"},
      {"^startTag", "animatedspeech:^startTag"},
      {"^stopTag", "animatedspeech:^stopTag"},
      {"^waitTag", "animatedspeech:^waitTag"},
      {"^stopSound", "animatedspeech:^stopSound"},
      {"^waitSound", "animatedspeech:^waitSound"},
      {"^inputMode2", "animatedspeech:^inputMode2"},
  };
  // Each is called with "(a b)", two words and no comma, so the list shows only the function's own
  // record plus the word parameters.
  for (const auto& function : withElements) {
    EXPECT_EQ(output((function.first + "(a b)").c_str()),
              (Records{function.second, "PARAMETERBEGIN:(", "word:a", "word:b", "PARAMETEREND:)"}))
        << function.first;
  }

  const std::vector<std::pair<std::string, std::string>> conceptFunctions = {
      {"^topicTag", "topictag:topictag"},
      {"^topicTagReactivate", "topictagreactivate:topictagreactivate"},
      {"^addToConcept", "addtoconcept:addtoconcept"},
      {"^removeFromConcept", "removefromconcept:removefromconcept"},
      {"^isInConcept", "isinconcept:isinconcept"},
  };
  // Two comma-separated arguments: "c" and "v" are split by a SEPARATOR record.
  for (const auto& function : conceptFunctions) {
    EXPECT_EQ(output((function.first + "(c, v)").c_str()),
              (Records{function.second, "PARAMETERBEGIN:(", "word:c", "SEPARATOR:,", "word:v",
                       "PARAMETEREND:)"}))
        << function.first;
  }

  const std::vector<std::pair<std::string, std::string>> threeArguments = {
      {"^addword", "addword:addword"},
      {"^replace", "replace:replace"},
      {"^sayTime", "sayTime:sayTime"},
      {"^addKnowledge", "addKnowledge:addKnowledge"},
      {"^updateKnowledge", "updateKnowledge:updateKnowledge"},
      {"^queryKnowledge", "queryKnowledge:queryKnowledge"},
      {"^containsKnowledge", "containsKnowledge:containsKnowledge"},
      {"^removeKnowledge", "removeKnowledge:removeKnowledge"},
      {"^requiredInfos", "requiredInfos:requiredInfos"},
  };
  // The middle argument "b c" holds two words, so an argument may take several elements between
  // separators.
  for (const auto& function : threeArguments) {
    EXPECT_EQ(output((function.first + "(a, b c, d)").c_str()),
              (Records{function.second, "PARAMETERBEGIN:(", "word:a", "SEPARATOR:,", "word:b",
                       "word:c", "SEPARATOR:,", "word:d", "PARAMETEREND:)"}))
        << function.first;
  }

  const std::vector<std::pair<std::string, std::string>> oneArgument = {
      {"^getUserInfo", "getUserInfo:getUserInfo"},
      {"^hasUserInfo", "hasUserInfo:hasUserInfo"},
      {"^removeUserInfo", "removeUserInfo:removeUserInfo"},
  };
  for (const auto& function : oneArgument) {
    // A single argument gives no SEPARATOR record.
    EXPECT_EQ(output((function.first + "(name)").c_str()),
              (Records{function.second, "PARAMETERBEGIN:(", "word:name", "PARAMETEREND:)"}))
        << function.first;
  }
}

// ------------------------------------------------------------- scanning

TEST(TopicGrammar, ScannerCharacterClasses) {
  // Two-byte letters, a no-break space and a four-byte character are word
  // characters; the word around them stays whole.
  EXPECT_EQ(output("caf\xC3\xA9 a\xC2\xA0" "b ok\xF0\x9F\x91\x8Dgo \xF0\xA0\x80\x80"),
            (Records{"word:caf\xC3\xA9", "word:a\xC2\xA0" "b", "word:ok\xF0\x9F\x91\x8Dgo",
                     "word:\xF0\xA0\x80\x80"}));
  // A comment runs to the end of its line, commas and all.
  EXPECT_EQ(output("y # not, [parsed\n hi"), (Records{"word:y", "word:hi"}));
  // "^" followed by a word is a user function, unless a command token is a prefix.
  EXPECT_EQ(output("^myFunction(a)"),
            (Records{"usedFunction:myFunction", "PARAMETERBEGIN:(", "word:a", "PARAMETEREND:)"}));

  TopicGrammar grammar;
  ASSERT_TRUE(grammar.runGrammar(DialogParserPrivate::normalise(
      QString::fromUtf8("topic: ~t ()\nlanguage: enu\nu:(x) caf\xC3\xA9 hi"))));
  // "café" is five bytes: "hi" starts two bytes after its four characters.
  EXPECT_EQ(located(grammar.currentRecords().last()), "word:hi@40,3");
}

// CaptureStdout checks that nothing is echoed for the skipped bytes, beyond the records they leave
// out.
TEST(TopicGrammar, UnmatchedBytesAreSkippedSilently) {
  // Carriage returns, control bytes, DEL and the characters no rule takes
  // separate words and never reach the terminal.
  testing::internal::CaptureStdout();
  // Each skipped byte still ends the word before it, so "c&d|e+f`g" becomes five words.
  const Records got = output("a\r\x1b\x07 b\x7f c&d|e+f`g\r");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(got, (Records{"word:a", "word:b", "word:c", "word:d", "word:e", "word:f", "word:g"}));
}

TEST(TopicGrammar, EmbeddedNulDoesNotTruncateTheText) {
  // The QChar(0) goes inside the rule output, so a text cut at the NUL would lose "b" and the
  // whole second rule.
  QString text = QString::fromUtf8(kHeader) + "u:(x) a";
  text += QChar(0);
  text += " b\nu:(y) z";
  EXPECT_EQ(topic(text), (Records{"newTopic:t", "LANGUAGE:enu", "TRIGGER:u:", "word:x", "ANSWER",
                                  "word:a", "word:b", "TRIGGER:u:", "word:y", "ANSWER", "word:z"}));
}

// --------------------------------------------------------- syntax errors

TEST(TopicGrammar, SyntaxErrors) {
  struct Case {
    const char* text;
    const char* raw;
    const char* message;
  };
  // The raw error gives an offset over the whole text, while the message gives the character
  // within its line, counted from 1.
  const Case cases[] = {
      {"topic: ~t ()\nlanguage: enu\nu:() hi", "Error ) line 3 character 31 syntax error",
       " unexpected \")\" at line 3 (character 4) "},
      {"language: enu", "Error language: line 1 character 1 syntax error",
       " unexpected \"language:\" at line 1 (character 1) "},
      {"topic: ~t ()\nu:(a) b", "Error u: line 2 character 14 syntax error",
       " unexpected \"u:\" at line 2 (character 1) "},
      {"topic: ~t ()\nlanguage: enu\nfrequency: ^year 1\nmodel: m",
       "Error model: line 4 character 47 syntax error",
       " unexpected \"model:\" at line 4 (character 1) "},
      {"topic: ~t ()\nlanguage: enu\ninclude: a\noverload: b",
       "Error overload: line 4 character 39 syntax error",
       " unexpected \"overload:\" at line 4 (character 1) "},
      {"topic: ~t ()\nlanguage: enu\nu:(a) b\ninclude: x.top",
       "Error include: line 4 character 36 syntax error",
       " unexpected \"include:\" at line 4 (character 1) "},
      {"topic: ~t ()\nlanguage: enu\nu:(note s: this)", "Error s: line 3 character 36 syntax error",
       " unexpected \"s:\" at line 3 (character 9) "},
      {"topic: ~t ()\nlanguage: enu\nu:(x) s1: y", "Error s1: line 3 character 34 syntax error",
       " unexpected \"s1:\" at line 3 (character 7) "},
      {"topic: ~t ()\nlanguage: enu\nu:(x) ^depend(y)",
       "Error ^depend line 3 character 34 syntax error",
       " unexpected \"^depend\" at line 3 (character 7) "},
      {"topic: ~t ()\nlanguage: enu\nu:(x) ^carryOn",
       "Error ^carryOn line 3 character 34 syntax error",
       " unexpected \"^carryOn\" at line 3 (character 7) "},
      // Normalisation sets the comma apart: "[hi , hello]".
      {"topic: ~t ()\nlanguage: enu\nu:([hi, hello]) x",
       "Error , line 3 character 35 syntax error", " unexpected \",\" at line 3 (character 8) "},
      {"topic: ~t ()\nlanguage: enu\nu:(x) ^link(a, b, c)",
       "Error ) line 3 character 51 syntax error", " unexpected \")\" at line 3 (character 24) "},
      {"topic: ~t ()\nlanguage: enu\nu:(x) ^stopMe(y)",
       "Error Me line 3 character 39 syntax error", " unexpected \"Me\" at line 3 (character 12) "},
      {"topic: ~t ()\nlanguage: enu\nu:(x) %script 100% %script",
       "Error %script line 3 character 47 syntax error",
       " unexpected \"%script\" at line 3 (character 20) "},
      // A block spanning lines is placed where it starts, and control
      // characters it holds are escaped in the message.
      {"topic: ~t ()\nlanguage: enu\n  %script a\n\x1b[31m b %script",
       "", " unexpected \"%script a\\n\\x1b[31m b %script\" at line 3 (character 3) "},
      // The blanks after a word are no part of its text.
      {"topic: ~t ()\nlanguage: enu\nhello \t there", "Error hello line 3 character 28 syntax error",
       " unexpected \"hello\" at line 3 (character 1) "},
      // The end of input has no token text; its place is the final newline.
      {"topic: ~t ()\n", "Error  line 3 character 14 syntax error",
       " unexpected \"\" at line 3 (character 0) "},
  };
  for (const Case& c : cases) {
    const Failure failure = fail(c.text);
    // An empty raw text in a case means only the formatted message is checked.
    if (*c.raw) {
      EXPECT_EQ(failure.raw, c.raw) << c.text;
    }
    EXPECT_EQ(failure.message, c.message) << c.text;
  }
  // The first case again, checking the token, column and line fields beyond the message.
  const Failure first = fail("topic: ~t ()\nlanguage: enu\nu:() hi");
  EXPECT_EQ(first.token, ")");
  EXPECT_EQ(first.column, 4);
  EXPECT_EQ(first.line, 3);
}

TEST(TopicGrammar, NestingBeyondTheParserStackIsReported) {
  const QString text = QString::fromUtf8(kHeader) + "u:(x) " + QString(6000, '[');
  const Failure failure = fail(text);
  EXPECT_NE(failure.raw.find(" memory exhausted"), std::string::npos) << failure.raw;
  EXPECT_EQ(failure.token, "[");
  // Said as what it is, with the place where the stack ran out.
  EXPECT_EQ(failure.message.rfind(" nesting too deep: \"[\" at line 3 (character ", 0), 0u) << failure.message;
  EXPECT_EQ(failure.line, 3);
  // The stack runs out far into the run of brackets, so the failing "[" lies beyond character
  // 4000, not at the first one.
  EXPECT_GT(failure.column, 4000);
}

TEST(TopicGrammar, LongTopicsStayWithinTheParserStack) {
  QString text = QString::fromUtf8(kHeader);
  // Each rule gives 8 records: TRIGGER, word:hello, the number, ANSWER, hi, there, the comma (set
  // apart by normalisation) and friend.
  for (int i = 0; i < 20000; ++i) text += QString("u:(hello %1) hi there, friend\n").arg(i);
  text += "u:(long) ";
  for (int i = 0; i < 20000; ++i) text += "word ";
  TopicGrammar grammar;
  ASSERT_TRUE(grammar.runGrammar(DialogParserPrivate::normalise(text)));
  // 2 header records, 20000 × 8 for the rules, 3 for the last rule's head and 20000 for its words.
  // Long flat sequences must not fill the stack as nesting does.
  EXPECT_EQ(grammar.currentRecords().size(), 2 + 20000 * 8 + 3 + 20000);
  EXPECT_EQ(grammar.currentRecords().last().line, 20003);
}

// ------------------------------------------------------------ run state

TEST(TopicGrammar, EveryRunStartsFromAFreshState) {
  TopicGrammar grammar;
  // Fails inside a parameter list and inside a predicate's word list...
  EXPECT_FALSE(grammar.runGrammar(DialogParserPrivate::normalise(
      QString::fromUtf8(kHeader) + "def: f($a ^")));
  EXPECT_FALSE(grammar.runGrammar(DialogParserPrivate::normalise(
      QString::fromUtf8(kHeader) + "predicate<p>: [x y ^")));
  // ...and the next run sees none of the names collected there.
  ASSERT_TRUE(grammar.runGrammar(DialogParserPrivate::normalise(
      QString::fromUtf8(kHeader) + "def: g($b) hi\npredicate<q>: [z]")));
  EXPECT_EQ(describeAll(grammar.currentRecords()),
            (Records{"newTopic:t", "LANGUAGE:enu", "definedFunction:g|b", "ANSWER", "word:hi",
                     "predicate:q|z"}));
  // A successful run leaves no pending error, so the position reads kNoError.
  EXPECT_EQ(grammar.currentErrors().getPosition(), ParseErrorList::kNoError);
}

TEST(TopicGrammar, RunsInParallelAreIndependent) {
  std::vector<Records> results(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Every thread and round makes its own grammar and writes only its own slot of results, so the
    // threads share no grammar and no element.
    threads.emplace_back([t, &results] {
      for (int round = 0; round < 50; ++round) {
        TopicGrammar grammar;
        QString text = QString("topic: ~t%1 ()\nlanguage: enu\n").arg(t);
        for (int i = 0; i < 20; ++i) text += QString("u:(a%1) b%2\n").arg(t).arg(i);
        // The boolean result is ignored here; the records checked below show whether the run
        // succeeded.
        grammar.runGrammar(DialogParserPrivate::normalise(text));
        results[t] = describeAll(grammar.currentRecords());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) {
    // Each of the 20 rules gives TRIGGER, word:a<t>, ANSWER and word:b<i>, after the two header
    // records.
    ASSERT_EQ(results[t].size(), 2u + 20 * 4);
    EXPECT_EQ(results[t][0], "newTopic:t" + std::to_string(t));
    // Index 3 is the first rule's word; holding that thread's number shows that no records came
    // from another thread's text.
    EXPECT_EQ(results[t][3], "word:a" + std::to_string(t));
    EXPECT_EQ(results[t].back(), "word:b19");
  }
}
