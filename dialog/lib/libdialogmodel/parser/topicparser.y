/* LALR(1) grammar of the topic language. Every action appends command records
 * to the run's TopicGrammar; a record takes the location of the token the
 * scanner delivered last, so each action sits right after the token that the
 * record belongs to. Lists are left-recursive, so a long topic keeps the
 * parser stack flat. The first syntax error ends the run (no recovery). */
%require "3.8"
%define api.pure full
%define api.prefix {topic_yy}
%define api.token.prefix {TOK_}
%define api.value.type {ZE::Dialog::TokenSpan}
%define parse.error simple
%param {yyscan_t scanner}
%parse-param {ZE::Dialog::TopicGrammar& run}
%expect 0

%code requires {
#include "parser/topicgrammar.h"
#ifndef YY_TYPEDEF_YY_SCANNER_T
#define YY_TYPEDEF_YY_SCANNER_T
typedef void* yyscan_t;
#endif
}

%code provides {
int topic_yylex(ZE::Dialog::TokenSpan* value, yyscan_t scanner);
}

%code {
namespace {

void topic_yyerror(yyscan_t, ZE::Dialog::TopicGrammar& run, const char* message) {
  run.reportSyntaxError(message);
}

// A macro block becomes the text between its markers.
QString macroText(const QString& block) {
  QString text = block;
  text.remove(QStringLiteral("%macro"));
  text.remove(QStringLiteral("macro"));
  return text;
}

// The text of a block value without its head and tail; empty when the block
// is too short to hold both (a bare marker).
QString blockBody(const QString& block, int head, int tail) {
  if (block.size() < head + tail) return QString();
  return block.mid(head, block.size() - head - tail);
}

}  // namespace

#define REC(name, argument) run.addRecord(QStringLiteral(name), (argument))
#define LIT(text) QStringLiteral(text)
#define TXT(span) run.text(span)
#define PB() REC("PARAMETERBEGIN", LIT("("))
#define PE() REC("PARAMETEREND", LIT(")"))
#define SEP() REC("SEPARATOR", LIT(","))
}

%token WORD NEGWORD
%token COLON                      ":"
%token LBRACKET                   "["
%token RBRACKET                   "]"
%token LBRACE                     "{"
%token RBRACE                     "}"
%token LPAREN                     "("
%token RPAREN                     ")"
%token DQUOTE                     "\""
%token KW_TOPIC                   "topic:"
%token KW_MULTILANGUAGE           "multilanguage:"
%token TILDE                      "~"
%token KW_PROPOSAL                "proposal:"
%token KW_LANGUAGE                "language:"
%token KW_CONCEPT                 "concept:"
%token KW_LEARNINGCONCEPT         "learningConcept:"
%token KW_DYNAMIC                 "dynamic:"
%token KW_DESCRIPTION             "description:"
%token KW_MODEL                   "model:"
%token COMMA                      ","
%token KW_IN                      "in:"
%token KW_OUT                     "out:"
%token KW_U                       "u:"
%token KW_C1                      "c1:"
%token KW_C2                      "c2:"
%token KW_C3                      "c3:"
%token KW_C4                      "c4:"
%token KW_C5                      "c5:"
%token KW_C6                      "c6:"
%token KW_C7                      "c7:"
%token KW_C8                      "c8:"
%token KW_T1                      "t1:"
%token KW_T2                      "t2:"
%token KW_T3                      "t3:"
%token KW_T4                      "t4:"
%token KW_T5                      "t5:"
%token KW_T6                      "t6:"
%token KW_T7                      "t7:"
%token KW_E1                      "e1:"
%token KW_E2                      "e2:"
%token KW_E3                      "e3:"
%token KW_E4                      "e4:"
%token KW_E5                      "e5:"
%token KW_E6                      "e6:"
%token KW_E7                      "e7:"
%token KW_SU                      "su:"
%token KW_U1                      "u1:"
%token KW_U2                      "u2:"
%token KW_U3                      "u3:"
%token KW_U4                      "u4:"
%token KW_U5                      "u5:"
%token KW_U6                      "u6:"
%token KW_U7                      "u7:"
%token KW_GARBAGE                 "garbage:"
%token F_NOSTAY                   "^noStay"
%token F_PUSH                     "^push"
%token F_NOPUSH                   "^noPush"
%token F_RESETONFOCUS             "^resetOnFocus"
%token F_EXCLUSIVE                "^exclusive"
%token F_SMALLTALK                "^smalltalk"
%token F_NOTINEMBEDDEDASR         "^notInEmbeddedASR"
%token F_PRIVATE                  "^private"
%token F_NOLEAVE                  "^noLeave"
%token F_MODE                     "^mode"
%token KW_FREQUENCY               "frequency:"
%token F_YEAR                     "^year"
%token F_MONTH                    "^month"
%token F_DAY                      "^day"
%token F_HOUR                     "^hour"
%token F_MINUTE                   "^minute"
%token F_EMPTY                    "^empty"
%token F_RUN                      "^run"
%token F_RUNTAG                   "^runTag"
%token F_STOPTAG                  "^stopTag"
%token F_WAITTAG                  "^waitTag"
%token F_RUNSOUND                 "^runSound"
%token F_STARTSOUND               "^startSound"
%token F_STOPSOUND                "^stopSound"
%token F_WAITSOUND                "^waitSound"
%token F_APPLICATIONINFO          "^applicationInfo"
%token F_ADDTOCONCEPT             "^addToConcept"
%token F_SWITCHFOCUS              "^switchFocus"
%token F_RUNBEHAVIOR              "^runBehavior"
%token F_BACKGROUND               "^background"
%token F_DEACTIVATETOPIC          "^deactivateTopic"
%token F_DEACTIVATETOPICPROPOSAL  "^deactivateTopicProposal"
%token F_CLEARCONCEPT             "^clearConcept"
%token F_REMOVEFROMCONCEPT        "^removeFromConcept"
%token F_ISINCONCEPT              "^isInConcept"
%token F_FIRST                    "^first"
%token F_FIRSTOPTIONAL            "^firstOptional"
%token F_RAND                     "^rand"
%token F_REPEAT                   "^repeat"
%token F_STAYINSCOPE              "^stayInScope"
%token F_DEPEND                   "^depend"
%token F_TRTOENGLISH              "^trToEnglish"
%token F_TRFROMENGLISH            "^trFromEnglish"
%token F_GENERATE                 "^generate"
%token F_SAMEPROPOSAL             "^sameProposal"
%token F_PREVIOUSPROPOSAL         "^previousProposal"
%token F_NEXTPROPOSAL             "^nextProposal"
%token F_GOTO                     "^goto"
%token F_GOTOREACTIVATE           "^gotoReactivate"
%token F_GOTORANDOM               "^gotoRandom"
%token F_GOTOTAGLIST              "^gotoTagList"
%token F_TOPIC                    "^topic"
%token F_TOPICRANDOM              "^topicRandom"
%token F_TOPICTAG                 "^topicTag"
%token F_TOPICTAGREACTIVATE       "^topicTagReactivate"
%token F_PREPROCESS               "^preProcess"
%token F_PREPROCESSREPLACE        "^preProcessReplace"
%token F_POSTPROCESS              "^postProcess"
%token F_PLAY                     "^play"
%token F_INPUTMODE2               "^inputMode2"
%token F_DEACTIVATE               "^deactivate"
%token F_ACTIVATE                 "^activate"
%token F_STOPPUSH                 "^stopPush"
%token F_STARTPUSH                "^startPush"
%token F_INTERPRET                "^interpret"
%token F_LINK                     "^link"
%token F_NOSTACK                  "^noStack"
%token F_NOPICK                   "^noPick"
%token F_PICK                     "^pick"
%token F_WIKI                     "^wiki"
%token F_RELEASEFOCUS             "^releaseFocus"
%token F_BREAK                    "^break"
%token F_FALLBACK                 "^fallback"
%token F_TOOLS                    "^tools"
%token F_INTERRUPTION             "^interruption"
%token KW_RECOVER                 "recover:"
%token DOLLAR                     "$"
%token DOLLAR2                    "$$"
%token ASSIGN                     "="
%token EQUAL                      "=="
%token DIFFERENT                  "<>"
%token LESS                       "<"
%token GREATER                    ">"
%token F_EXIST                    "^exist"
%token F_NOTEXIST                 "^notExist"
%token F_CLEAR                    "^clear"
%token F_SIZE                     "^size"
%token STORE                      "_"
%token STAR                       "*"
%token STAR0                      "*0"
%token KW_E                       "e:"
%token KW_INCLUDE                 "include:"
%token KW_OVERLOAD                "overload:"
%token PERCENT                    "%"
%token F_START                    "^start"
%token F_STOP                     "^stop"
%token F_WAIT                     "^wait"
%token F_STARTTAG                 "^startTag"
%token BACKSLASH                  "\\"
%token BANG                       "!"
%token F_ENUMERATE                "^enumerate"
%token F_LESSPRIORITY             "^lessPriority"
%token F_CONTEXT                  "^context"
%token F_EXACT                    "^exact"
%token KW_S                       "s:"
%token KW_S1                      "s1:"
%token KW_S2                      "s2:"
%token F_REPLACE                  "^replace"
%token F_ADDWORD                  "^addword"
%token F_SAYTIME                  "^sayTime"
%token B_SCRIPT                   "%script"
%token B_MACRO                    "%macro"
%token B_HTML                     "%html"
%token F_PCALL                    "^pCall"
%token F_SCALL                    "^sCall"
%token F_CALL                     "^call"
%token F_TRIGGERAPPLICATION       "^triggerApplication"
%token ESCQUOTE                   "\\\""
%token KW_L                       "l:"
%token F_ADDKNOWLEDGE             "^addKnowledge"
%token F_UPDATEKNOWLEDGE          "^updateKnowledge"
%token F_QUERYKNOWLEDGE           "^queryKnowledge"
%token F_CONTAINSKNOWLEDGE        "^containsKnowledge"
%token F_REMOVEKNOWLEDGE          "^removeKnowledge"
%token PREDICATE                  "predicate<"
%token PREDICATEEND               ">:"
%token F_REQUIREDINFOS            "^requiredInfos"
%token KW_PRONUNCIATION           "pronunciation:"
%token F_CARRYON                  "^carryOn"
%token B_INFERENCE                "%inference"
%token KW_DEF                     "def:"
%token B_SPARQL                   "%sparql"
%token CARET                      "^"
%token F_GETUSERINFO              "^getUserInfo"
%token F_SETUSERINFO              "^setUserInfo"
%token F_REMOVEUSERINFO           "^removeUserInfo"
%token F_HASUSERINFO              "^hasUserInfo"
%token F_LEARN                    "^learn"

%start file

%%

/* ---------------------------------------------------------------- files */

file
  : topicFile
  | multilanguageFile
  ;

multilanguageFile
  : KW_MULTILANGUAGE WORD { REC("redirection", TXT($2)); } languagePairs
  ;

languagePairs
  : %empty
  | languagePairs WORD COLON WORD
  ;

topicFile
  : topicHeader languageDecl modelDecl frequencyDecl overloadDecls includeDecls items
  ;

topicHeader
  : KW_TOPIC TILDE WORD { REC("newTopic", TXT($3)); } topicOptions LPAREN RPAREN
  ;

topicOptions
  : %empty
  | topicOptions topicOption
  ;

topicOption
  : F_NOSTAY             { REC("nostay", LIT("nostay")); }
  | F_PUSH               { REC("push", LIT("push")); }
  | F_NOPUSH             { REC("noPush", LIT("noPush")); }
  | F_RESETONFOCUS       { REC("resetOnFocus", LIT("resetOnFocus")); }
  | F_EXCLUSIVE          { REC("exclusive", LIT("exclusive")); }
  | F_NOTINEMBEDDEDASR   { REC("noreco", LIT("notInEmbeddedASR")); }
  | F_NOLEAVE            { REC("NOLEAVE", LIT("noLeave")); }
  | F_RAND               { REC("rand", LIT("rand")); }
  | F_REPEAT             { REC("repeat", LIT("repeat")); }
  | F_FALLBACK           { REC("fallback", LIT("fallback")); }
  | F_TOOLS              { REC("TOOLS", LIT("TOOLS")); }
  | F_INTERRUPTION       { REC("INTERRUPTION", LIT("INTERRUPTION")); }
  | F_SMALLTALK          { REC("smalltalk", LIT("smalltalk")); }
  | F_NOPICK             { REC("nopick", LIT("nopick")); }
  | F_NOSTACK            { REC("nostack", LIT("nostack")); }
  | F_PREPROCESS         { REC("preprocess", LIT("preprocess")); }
  | F_PREPROCESSREPLACE  { REC("preprocessreplace", LIT("preprocessreplace")); }
  | F_POSTPROCESS        { REC("postprocess", LIT("postprocess")); }
  ;

languageDecl
  : KW_LANGUAGE WORD { run.addLanguageRecord(LIT("LANGUAGE"), TXT($2)); }
  ;

modelDecl
  : %empty
  | KW_MODEL WORD { REC("model", TXT($2)); }
  ;

frequencyDecl
  : %empty
  | KW_FREQUENCY frequencyYear frequencyMonth frequencyDay frequencyHour frequencyMinute
  ;

frequencyYear   : %empty | F_YEAR WORD   { REC("year", TXT($2)); } ;
frequencyMonth  : %empty | F_MONTH WORD  { REC("month", TXT($2)); } ;
frequencyDay    : %empty | F_DAY WORD    { REC("day", TXT($2)); } ;
frequencyHour   : %empty | F_HOUR WORD   { REC("hour", TXT($2)); } ;
frequencyMinute : %empty | F_MINUTE WORD { REC("minute", TXT($2)); } ;

overloadDecls
  : %empty
  | overloadDecls KW_OVERLOAD WORD { REC("OVERLOAD", TXT($3)); }
  ;

includeDecls
  : %empty
  | includeDecls KW_INCLUDE WORD { REC("INCLUDE", TXT($3)); }
  ;

items
  : %empty
  | items item
  ;

item
  : conceptDecl
  | learningConceptDecl
  | dynamicDecl
  | predicateDecl
  | pronunciationDecl
  | descriptionDecl
  | proposalRule
  | triggerRule
  | superTriggerRule
  | privateRule
  | skinRule
  | learningRule
  | functionDef
  | inferenceBlock
  | garbageDecl
  | recoverDecl
  ;

/* --------------------------------------------------------- declarations */

garbageDecl
  : KW_GARBAGE { REC("GARBAGE", LIT("GARBAGE")); }
  ;

recoverDecl
  : KW_RECOVER { REC("RECOVER", LIT("RECOVER")); }
  ;

conceptDecl
  : KW_CONCEPT { REC("CONCEPT", LIT("concept:")); } LPAREN word RPAREN answer elements
  ;

learningConceptDecl
  : KW_LEARNINGCONCEPT { REC("CONCEPT", LIT("concept:")); }
    LPAREN word { run.conceptName = run.lastRecordArgument(); } RPAREN answer elements
    {
      REC("affectation", LIT("Dialog/ConceptName"));
      REC("word", run.conceptName);
      REC("flagaffectation", LIT("flagaffectation"));
    }
  ;

dynamicDecl
  : KW_DYNAMIC WORD { REC("CONCEPTDYNAMIC", TXT($2)); }
  ;

predicateDecl
  : PREDICATE WORD { run.predicateList.append(TXT($2)); } PREDICATEEND LBRACKET predicateWords RBRACKET
    {
      run.addSynthesised(LIT("predicate"), run.predicateList);
      run.predicateList.clear();
    }
  ;

predicateWords
  : %empty
  | predicateWords WORD { run.predicateList.append(TXT($2)); }
  ;

pronunciationDecl
  : KW_PRONUNCIATION LPAREN WORD RPAREN LBRACKET WORD RBRACKET
    { run.addSynthesised(LIT("pronunciation"), QStringList(TXT($3) + QLatin1Char('/') + TXT($6))); }
  ;

descriptionDecl
  : KW_DESCRIPTION { REC("DESCRIPTION", LIT("DESCRIPTION")); } elements
  ;

functionDef
  : KW_DEF WORD { run.functionDefinition.append(TXT($2)); } LPAREN functionParameters RPAREN
    {
      run.addSynthesised(LIT("definedFunction"), run.functionDefinition);
      run.functionDefinition.clear();
      REC("ANSWER", QString());
    }
    elements
  ;

functionParameters
  : %empty
  | functionParameters DOLLAR WORD { run.functionDefinition.append(TXT($3)); }
  | functionParameters COMMA
  ;

inferenceBlock
  : B_INFERENCE { run.addSynthesised(LIT("inferenceRules"), QStringList(blockBody(TXT($1), 9, 10))); }
  ;

/* ---------------------------------------------------------------- rules */

answer
  : %empty { REC("ANSWER", QString()); }
  ;

patternAndOutput
  : LPAREN elements RPAREN answer elements
  ;

proposalRule
  : KW_PROPOSAL { REC("proposal", QString()); REC("PROPOSAL", LIT("proposal:")); } elements subRules
  ;

triggerRule
  : KW_U { REC("TRIGGER", LIT("u:")); } patternAndOutput subRules
  ;

privateRule
  : KW_U F_PRIVATE { REC("ROOTDIALOG", LIT("private")); } patternAndOutput subRules
  ;

superTriggerRule
  : KW_SU { REC("SUPERTRIGGER", LIT("su:")); } patternAndOutput subRules
  ;

skinRule
  : KW_S { REC("SKIN", LIT("s:")); } patternAndOutput
  ;

learningRule
  : KW_L { REC("LEARNING", LIT("l:")); } patternAndOutput
  ;

subRules
  : %empty
  | subRules subRule
  ;

subRule
  : subRuleHead patternAndOutput
  | reactionHead answer elements
  ;

subRuleHead
  : KW_U1 { REC("SUBDIALOG", LIT("u1:")); }
  | KW_U2 { REC("SUBDIALOG", LIT("u2:")); }
  | KW_U3 { REC("SUBDIALOG", LIT("u3:")); }
  | KW_U4 { REC("SUBDIALOG", LIT("u4:")); }
  | KW_U5 { REC("SUBDIALOG", LIT("u5:")); }
  | KW_U6 { REC("SUBDIALOG", LIT("u6:")); }
  | KW_U7 { REC("SUBDIALOG", LIT("u7:")); }
  | KW_C1 { REC("CASE", LIT("c1:")); }
  | KW_C2 { REC("CASE", LIT("c2:")); }
  | KW_C3 { REC("CASE", LIT("c3:")); }
  | KW_C4 { REC("CASE", LIT("c4:")); }
  | KW_C5 { REC("CASE", LIT("c5:")); }
  | KW_C6 { REC("CASE", LIT("c6:")); }
  | KW_C7 { REC("CASE", LIT("c7:")); }
  | KW_C8 { REC("CASE", LIT("c8:")); }
  ;

reactionHead
  : KW_T1 { REC("TIMEOUT", LIT("t1:")); }
  | KW_T2 { REC("TIMEOUT", LIT("t2:")); }
  | KW_T3 { REC("TIMEOUT", LIT("t3:")); }
  | KW_T4 { REC("TIMEOUT", LIT("t4:")); }
  | KW_T5 { REC("TIMEOUT", LIT("t5:")); }
  | KW_T6 { REC("TIMEOUT", LIT("t6:")); }
  | KW_T7 { REC("TIMEOUT", LIT("t7:")); }
  | KW_E1 { REC("ERROR", LIT("e1:")); }
  | KW_E2 { REC("ERROR", LIT("e2:")); }
  | KW_E3 { REC("ERROR", LIT("e3:")); }
  | KW_E4 { REC("ERROR", LIT("e4:")); }
  | KW_E5 { REC("ERROR", LIT("e5:")); }
  | KW_E6 { REC("ERROR", LIT("e6:")); }
  | KW_E7 { REC("ERROR", LIT("e7:")); }
  ;

/* ------------------------------------------------------------- elements */

elements
  : element
  | elements element
  ;

element
  : simpleElement
  | quotedGroup
  ;

simpleElement
  : atom
  | negation
  | COMMA { REC("word", LIT(",")); }
  ;

choice
  : atom
  | negation
  | quotedGroup
  ;

choices
  : choice
  | choices choice
  ;

choiceGroup
  : LBRACKET { REC("RULEORBEGIN", QString()); } choices RBRACKET { REC("RULEOREND", QString()); }
  ;

optionalGroup
  : LBRACE { REC("RULEOPTIONALBEGIN", QString()); } choices RBRACE { REC("RULEOPTIONALEND", QString()); }
  ;

quotedGroup
  : DQUOTE { REC("RULEQUOTEBEGIN", QString()); } quotedContent DQUOTE { REC("RULEQUOTEEND", QString()); }
  ;

quotedContent
  : %empty
  | quotedContent simpleElement
  ;

word
  : WORD    { run.lastPlainWord = TXT($1); REC("word", run.lastPlainWord); }
  | COLON   { REC("word", LIT(":")); }
  | B_MACRO { REC("word", macroText(TXT($1))); }
  ;

negation
  : NEGWORD { REC("wordnegation", TXT($1)); }
  | BANG    { REC("word", LIT("!")); }
  ;

value
  : word
  | negation
  | choiceGroup
  | quotedGroup
  | DOLLAR WORD  { REC("variable", TXT($2)); }
  | DOLLAR2 WORD { REC("preference", TXT($2)); }
  ;

arguments
  : %empty
  | arguments atom
  | arguments quotedGroup
  ;

callArguments
  : %empty
  | callArguments atom
  | callArguments quotedGroup
  | callArguments COMMA { SEP(); }
  ;

atom
  : word
  | choiceGroup
  | optionalGroup
  | ESCQUOTE { REC("word", LIT("\"")); }
  | BACKSLASH WORD ASSIGN WORD BACKSLASH
    { run.addSynthesised(LIT("tts"), QStringList(QLatin1Char('\\') + TXT($2) + QLatin1Char('=') + TXT($4) + QLatin1Char('\\'))); }
  | KW_IN WORD   { REC("IN", TXT($2)); }
  | KW_OUT WORD  { REC("OUT", TXT($2)); }
  | KW_E WORD    { REC("event", TXT($2)); }
  | TILDE WORD   { REC("wordConcept", TXT($2)); }
  | PERCENT WORD { REC("ID", TXT($2)); REC("animatedspeech", LIT("$Dialog/Tag=") + TXT($2)); }
  | STORE        { REC("STORE", LIT("_")); }
  | STAR         { REC("WILDCARD", LIT("*")); }
  | STAR0        { REC("OPTIONALWILDCARD", LIT("*0")); }
  | DOLLAR WORD  { REC("variable", TXT($2)); }
  | DOLLAR2 WORD { REC("preference", TXT($2)); }
  | assignmentHead value             { REC("flagaffectation", LIT("flagaffectation")); }
  | assignmentHead knowledgeFunction { REC("flagaffectation", LIT("flagaffectation")); }
  | DOLLAR2 WORD ASSIGN { REC("affectationpref", TXT($2)); } value { REC("flagaffectation", LIT("flagaffectation")); }
  | conditionHead value             { REC("flagcondition", LIT("flagcondition")); }
  | conditionHead knowledgeFunction { REC("flagcondition", LIT("flagcondition")); }
  | DOLLAR2 WORD EQUAL { REC("conditionpref", TXT($2)); } value { REC("flagcondition", LIT("flagcondition")); }
  | DOLLAR WORD DIFFERENT { REC("conditiondif", TXT($2)); } value { REC("flagcondition", LIT("flagcondition")); }
  | DOLLAR2 WORD DIFFERENT { REC("conditionprefdif", TXT($2)); } value { REC("flagcondition", LIT("flagcondition")); }
  | DOLLAR WORD LESS { REC("conditioninf", TXT($2)); } value { REC("flagcondition", LIT("flagcondition")); }
  | DOLLAR2 WORD LESS { REC("conditionprefinf", TXT($2)); } value { REC("flagcondition", LIT("flagcondition")); }
  | DOLLAR WORD GREATER { REC("conditionsup", TXT($2)); } value { REC("flagcondition", LIT("flagcondition")); }
  | DOLLAR2 WORD GREATER { REC("conditionprefsup", TXT($2)); } value { REC("flagcondition", LIT("flagcondition")); }
  | F_EXIST LPAREN WORD RPAREN    { REC("exist", TXT($3)); REC("flagcondition", LIT("flagcondition")); }
  | F_NOTEXIST LPAREN WORD RPAREN { REC("notexist", TXT($3)); REC("flagcondition", LIT("flagcondition")); }
  | F_CLEAR LPAREN WORD RPAREN    { REC("clear", TXT($3)); }
  | B_SCRIPT { REC("SCRIPT", TXT($1)); PB(); REC("word", TXT($1)); PE(); }
  | B_HTML   { REC("HTML", TXT($1)); PB(); REC("word", TXT($1)); PE(); }
  | B_SPARQL { run.addSynthesised(LIT("sparql"), QStringList(blockBody(TXT($1), 6, 7))); }
  | speechFunction
  | remoteCall
  | plainCommand
  | firstOptional
  | elementFunction
  | conceptFunction
  | textFunction
  | linkFunction
  | listFunction
  | learnFunction
  | knowledgeFunction
  | userInfoFunction
  ;

assignmentHead
  : DOLLAR WORD ASSIGN { REC("affectation", TXT($2)); }
  ;

conditionHead
  : DOLLAR WORD EQUAL { REC("condition", TXT($2)); }
  ;

/* ------------------------------------------------------------ functions */

elementArguments
  : LPAREN { PB(); } elements RPAREN { PE(); }
  ;

oneArgument
  : LPAREN { PB(); } arguments RPAREN { PE(); }
  ;

twoArguments
  : LPAREN { PB(); } arguments COMMA { SEP(); } arguments RPAREN { PE(); }
  ;

threeArguments
  : LPAREN { PB(); } arguments COMMA { SEP(); } arguments COMMA { SEP(); } arguments RPAREN { PE(); }
  ;

callParameters
  : LPAREN { PB(); } callArguments RPAREN { PE(); }
  ;

speechFunction
  : speechHead elementArguments
  ;

speechHead
  : F_START      { REC("animatedspeech", LIT("^start")); }
  | F_STOP       { REC("animatedspeech", LIT("^stop")); }
  | F_WAIT       { REC("animatedspeech", LIT("^wait")); }
  | F_MODE       { REC("animatedspeech", LIT("^mode")); }
  | F_RUN        { REC("animatedspeech", LIT("^run")); }
  | F_RUNTAG     { REC("animatedspeech", LIT("^runTag")); }
  | F_STARTTAG   { REC("animatedspeech", LIT("^startTag")); }
  | F_STOPTAG    { REC("animatedspeech", LIT("^stopTag")); }
  | F_WAITTAG    { REC("animatedspeech", LIT("^waitTag")); }
  | F_STOPSOUND  { REC("animatedspeech", LIT("^stopSound")); }
  | F_WAITSOUND  { REC("animatedspeech", LIT("^waitSound")); }
  | F_INPUTMODE2 { REC("animatedspeech", LIT("^inputMode2")); }
  ;

remoteCall
  : F_PCALL LPAREN WORD { REC("pCall", TXT($3)); } callParameters RPAREN
  | F_SCALL LPAREN WORD { REC("sCall", TXT($3)); } callParameters RPAREN
  | F_CALL LPAREN WORD  { REC("call", TXT($3)); } callParameters RPAREN
  ;

plainCommand
  : F_SAMEPROPOSAL     { REC("GETSAMEPROPOSAL", LIT("sameProposal")); }
  | F_PREVIOUSPROPOSAL { REC("GETPREVIOUSPROPOSAL", LIT("previousProposal")); }
  | F_NEXTPROPOSAL     { REC("GETPROPOSAL", LIT("nextProposal")); }
  | F_STAYINSCOPE      { REC("KEEP", LIT("stayinscope")); }
  | F_STOPPUSH         { REC("STOPPUSH", LIT("STOPPUSH")); }
  | F_STARTPUSH        { REC("STARTPUSH", LIT("STARTPUSH")); }
  | F_TOPICRANDOM      { REC("TOPICRANDOM", LIT("TOPICRANDOM")); }
  | F_RELEASEFOCUS     { REC("EXIT", LIT("releaseFocus")); }
  | F_NOSTACK          { REC("nostack", LIT("nostack")); }
  | F_FIRST            { REC("FIRST", LIT("first")); }
  | F_RAND             { REC("RAND", LIT("rand")); }
  | F_REPEAT           { REC("REPEAT", LIT("repeat")); }
  | F_LESSPRIORITY     { REC("LESSPRIORITY", LIT("lessPriority")); }
  | F_EXACT            { REC("EXACT", LIT("exact")); }
  | F_EMPTY            { REC("EMPTY", LIT("EMPTY")); }
  | F_BREAK            { REC("break", LIT("break")); }
  ;

firstOptional
  : F_FIRSTOPTIONAL { REC("FIRST", LIT("first")); }
    LBRACKET { REC("RULEORBEGIN", QString()); } choices RBRACKET
    { REC("EMPTY", LIT("EMPTY")); REC("RULEOREND", QString()); }
  ;

elementFunction
  : elementFunctionHead elementArguments
  ;

elementFunctionHead
  : F_TRTOENGLISH             { REC("TRANSLATIONTO", LIT("trToEnglish")); }
  | F_TRFROMENGLISH           { REC("TRANSLATIONFROM", LIT("trFromEnglish")); }
  | F_GENERATE                { REC("MKGENERATE", LIT("generate")); }
  | F_GOTO                    { REC("gotoProposal", LIT("goto")); }
  | F_GOTOREACTIVATE          { REC("gotoReactivate", LIT("gotoReactivate")); }
  | F_GOTORANDOM              { REC("gotoRandom", LIT("gotoRandom")); }
  | F_TOPIC                   { REC("gotopic", LIT("topic")); }
  | F_PLAY                    { REC("PLAY", LIT("play")); }
  | F_DEACTIVATE              { REC("DEACTIVATE", LIT("deactivate")); }
  | F_ACTIVATE                { REC("ACTIVATE", LIT("activate")); }
  | F_INTERPRET               { REC("INTERPRET", LIT("interpret")); }
  | F_WIKI                    { REC("WIKI", LIT("WIKI")); }
  | F_NOPICK                  { REC("NOPICK", LIT("nopick")); }
  | F_PICK                    { REC("PICK", LIT("pick")); }
  | F_RUNBEHAVIOR             { REC("runbehavior", LIT("runbehavior")); }
  | F_BACKGROUND              { REC("background", LIT("background")); }
  | F_DEACTIVATETOPIC         { REC("deactivatetopic", LIT("deactivatetopic")); }
  | F_DEACTIVATETOPICPROPOSAL { REC("deactivatetopicproposal", LIT("deactivatetopicproposal")); }
  | F_SWITCHFOCUS             { REC("switchfocus", LIT("switchfocus")); }
  | F_CLEARCONCEPT            { REC("clearconcept", LIT("clearconcept")); }
  | F_SIZE                    { REC("size", LIT("size")); }
  | F_APPLICATIONINFO         { REC("appinfo", LIT("appinfo")); }
  | F_TRIGGERAPPLICATION      { REC("triggerapplication", LIT("triggerapplication")); }
  | F_CONTEXT                 { REC("context", LIT("context")); }
  ;

conceptFunction
  : conceptFunctionHead LPAREN { PB(); } WORD { REC("word", TXT($4)); } COMMA { SEP(); } value RPAREN { PE(); }
  ;

conceptFunctionHead
  : F_TOPICTAG           { REC("topictag", LIT("topictag")); }
  | F_TOPICTAGREACTIVATE { REC("topictagreactivate", LIT("topictagreactivate")); }
  | F_ADDTOCONCEPT       { REC("addtoconcept", LIT("addtoconcept")); }
  | F_REMOVEFROMCONCEPT  { REC("removefromconcept", LIT("removefromconcept")); }
  | F_ISINCONCEPT        { REC("isinconcept", LIT("isinconcept")); }
  ;

textFunction
  : textFunctionHead threeArguments
  ;

textFunctionHead
  : F_ADDWORD  { REC("addword", LIT("addword")); }
  | F_REPLACE  { REC("replace", LIT("replace")); }
  | F_SAYTIME  { REC("sayTime", LIT("sayTime")); }
  ;

linkFunction
  : F_LINK { REC("link", LIT("link")); } LPAREN { PB(); }
    WORD { REC("word", TXT($5)); } COMMA { SEP(); }
    WORD { REC("word", TXT($9)); } COMMA { SEP(); }
    WORD { REC("word", TXT($13)); } COMMA { SEP(); }
    WORD { REC("word", TXT($17)); } RPAREN { PE(); }
  ;

listFunction
  : listFunctionHead callParameters
  ;

listFunctionHead
  : F_GOTOTAGLIST { REC("gotoTagList", LIT("gotoTagList")); }
  | F_ENUMERATE   { REC("enumerate", LIT("enumerate")); }
  | F_STARTSOUND  { REC("animatedspeech", LIT("^startSound")); }
  | F_RUNSOUND    { REC("animatedspeech", LIT("^runSound")); }
  | CARET WORD    { REC("usedFunction", TXT($2)); }
  ;

learnFunction
  : F_LEARN { REC("learnBehavior", LIT("learnBehavior")); } twoArguments
  ;

knowledgeFunction
  : knowledgeFunctionHead threeArguments
  ;

knowledgeFunctionHead
  : F_ADDKNOWLEDGE      { REC("addKnowledge", LIT("addKnowledge")); }
  | F_UPDATEKNOWLEDGE   { REC("updateKnowledge", LIT("updateKnowledge")); }
  | F_QUERYKNOWLEDGE    { REC("queryKnowledge", LIT("queryKnowledge")); }
  | F_CONTAINSKNOWLEDGE { REC("containsKnowledge", LIT("containsKnowledge")); }
  | F_REMOVEKNOWLEDGE   { REC("removeKnowledge", LIT("removeKnowledge")); }
  | F_REQUIREDINFOS     { REC("requiredInfos", LIT("requiredInfos")); }
  ;

userInfoFunction
  : F_GETUSERINFO    { REC("getUserInfo", LIT("getUserInfo")); } oneArgument
  | F_SETUSERINFO    { REC("setUserInfo", LIT("setUserInfo")); } twoArguments
  | F_HASUSERINFO    { REC("hasUserInfo", LIT("hasUserInfo")); } oneArgument
  | F_REMOVEUSERINFO { REC("removeUserInfo", LIT("removeUserInfo")); } oneArgument
  ;

%%
