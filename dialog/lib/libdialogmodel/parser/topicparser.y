/* LALR(1) grammar of the topic language. Every action appends command records
 * to the run's TopicGrammar; a record takes the location of the token the
 * scanner delivered last, so each action sits right after the token that the
 * record belongs to. Lists are left-recursive, so a long topic keeps the
 * parser stack flat. The first syntax error ends the run (no recovery). */
%require "3.8"
%define api.pure full
%define api.prefix {topic_yy}
%define api.token.prefix {TOK_}
%define api.token.raw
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
void topic_yyrestore_text(yyscan_t scanner);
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

// Records share their texts: names are static, a fixed argument is one static
// list per place in the grammar, a token's text one list per distinct text.
#define FIXED(text) ([]() -> const QStringList& { static const QStringList list{QStringLiteral(text)}; return list; }())
#define REC(name, argument) run.addRecord(QStringLiteral(name), (argument))
#define FREC(name, text) run.addRecord(QStringLiteral(name), FIXED(text))
#define EREC(name) run.addRecord(QStringLiteral(name), ZE::Dialog::SharedArguments::empty())
#define WREC(name, span) run.addWordRecord(QStringLiteral(name), (span))
#define LIT(text) QStringLiteral(text)
#define TXT(span) run.text(span)
#define PB() FREC("PARAMETERBEGIN", "(")
#define PE() FREC("PARAMETEREND", ")")
#define SEP() FREC("SEPARATOR", ",")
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
  : KW_MULTILANGUAGE WORD { WREC("redirection", $2); } languagePairs
  ;

languagePairs
  : %empty
  | languagePairs WORD COLON WORD
  ;

topicFile
  : topicHeader languageDecl modelDecl frequencyDecl overloadDecls includeDecls items
  ;

topicHeader
  : KW_TOPIC TILDE WORD { run.addTopicRecord($3); } topicOptions LPAREN RPAREN
  ;

topicOptions
  : %empty
  | topicOptions topicOption
  ;

topicOption
  : F_NOSTAY             { FREC("nostay", "nostay"); }
  | F_PUSH               { FREC("push", "push"); }
  | F_NOPUSH             { FREC("noPush", "noPush"); }
  | F_RESETONFOCUS       { FREC("resetOnFocus", "resetOnFocus"); }
  | F_EXCLUSIVE          { FREC("exclusive", "exclusive"); }
  | F_NOTINEMBEDDEDASR   { FREC("noreco", "notInEmbeddedASR"); }
  | F_NOLEAVE            { FREC("NOLEAVE", "noLeave"); }
  | F_RAND               { FREC("rand", "rand"); }
  | F_REPEAT             { FREC("repeat", "repeat"); }
  | F_FALLBACK           { FREC("fallback", "fallback"); }
  | F_TOOLS              { FREC("TOOLS", "TOOLS"); }
  | F_INTERRUPTION       { FREC("INTERRUPTION", "INTERRUPTION"); }
  | F_SMALLTALK          { FREC("smalltalk", "smalltalk"); }
  | F_NOPICK             { FREC("nopick", "nopick"); }
  | F_NOSTACK            { FREC("nostack", "nostack"); }
  | F_PREPROCESS         { FREC("preprocess", "preprocess"); }
  | F_PREPROCESSREPLACE  { FREC("preprocessreplace", "preprocessreplace"); }
  | F_POSTPROCESS        { FREC("postprocess", "postprocess"); }
  ;

languageDecl
  : KW_LANGUAGE WORD { run.addLanguageRecord($2); }
  ;

modelDecl
  : %empty
  | KW_MODEL WORD { WREC("model", $2); }
  ;

frequencyDecl
  : %empty
  | KW_FREQUENCY frequencyYear frequencyMonth frequencyDay frequencyHour frequencyMinute
  ;

frequencyYear   : %empty | F_YEAR WORD   { WREC("year", $2); } ;
frequencyMonth  : %empty | F_MONTH WORD  { WREC("month", $2); } ;
frequencyDay    : %empty | F_DAY WORD    { WREC("day", $2); } ;
frequencyHour   : %empty | F_HOUR WORD   { WREC("hour", $2); } ;
frequencyMinute : %empty | F_MINUTE WORD { WREC("minute", $2); } ;

overloadDecls
  : %empty
  | overloadDecls KW_OVERLOAD WORD { run.addDeclaration(LIT("OVERLOAD"), $3); }
  ;

includeDecls
  : %empty
  | includeDecls KW_INCLUDE WORD { run.addDeclaration(LIT("INCLUDE"), $3); }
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
  : KW_GARBAGE { FREC("GARBAGE", "GARBAGE"); }
  ;

recoverDecl
  : KW_RECOVER { FREC("RECOVER", "RECOVER"); }
  ;

conceptDecl
  : KW_CONCEPT { FREC("CONCEPT", "concept:"); } LPAREN word RPAREN answer elements
  ;

learningConceptDecl
  : KW_LEARNINGCONCEPT { FREC("CONCEPT", "concept:"); }
    LPAREN word { run.conceptName = run.lastRecordArgument(); } RPAREN answer elements
    {
      FREC("affectation", "Dialog/ConceptName");
      REC("word", run.conceptName);
      FREC("flagaffectation", "flagaffectation");
    }
  ;

dynamicDecl
  : KW_DYNAMIC WORD { WREC("CONCEPTDYNAMIC", $2); }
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
  : KW_DESCRIPTION { FREC("DESCRIPTION", "DESCRIPTION"); } elements
  ;

functionDef
  : KW_DEF WORD { run.functionDefinition.append(TXT($2)); } LPAREN functionParameters RPAREN
    {
      run.addSynthesised(LIT("definedFunction"), run.functionDefinition);
      run.functionDefinition.clear();
      EREC("ANSWER");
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
  : %empty { EREC("ANSWER"); }
  ;

patternAndOutput
  : LPAREN elements RPAREN answer elements
  ;

proposalRule
  : KW_PROPOSAL { EREC("proposal"); FREC("PROPOSAL", "proposal:"); } elements subRules
  ;

triggerRule
  : KW_U { FREC("TRIGGER", "u:"); } patternAndOutput subRules
  ;

privateRule
  : KW_U F_PRIVATE { FREC("ROOTDIALOG", "private"); } patternAndOutput subRules
  ;

superTriggerRule
  : KW_SU { FREC("SUPERTRIGGER", "su:"); } patternAndOutput subRules
  ;

skinRule
  : KW_S { FREC("SKIN", "s:"); } patternAndOutput
  ;

learningRule
  : KW_L { FREC("LEARNING", "l:"); } patternAndOutput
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
  : KW_U1 { FREC("SUBDIALOG", "u1:"); }
  | KW_U2 { FREC("SUBDIALOG", "u2:"); }
  | KW_U3 { FREC("SUBDIALOG", "u3:"); }
  | KW_U4 { FREC("SUBDIALOG", "u4:"); }
  | KW_U5 { FREC("SUBDIALOG", "u5:"); }
  | KW_U6 { FREC("SUBDIALOG", "u6:"); }
  | KW_U7 { FREC("SUBDIALOG", "u7:"); }
  | KW_C1 { FREC("CASE", "c1:"); }
  | KW_C2 { FREC("CASE", "c2:"); }
  | KW_C3 { FREC("CASE", "c3:"); }
  | KW_C4 { FREC("CASE", "c4:"); }
  | KW_C5 { FREC("CASE", "c5:"); }
  | KW_C6 { FREC("CASE", "c6:"); }
  | KW_C7 { FREC("CASE", "c7:"); }
  | KW_C8 { FREC("CASE", "c8:"); }
  ;

reactionHead
  : KW_T1 { FREC("TIMEOUT", "t1:"); }
  | KW_T2 { FREC("TIMEOUT", "t2:"); }
  | KW_T3 { FREC("TIMEOUT", "t3:"); }
  | KW_T4 { FREC("TIMEOUT", "t4:"); }
  | KW_T5 { FREC("TIMEOUT", "t5:"); }
  | KW_T6 { FREC("TIMEOUT", "t6:"); }
  | KW_T7 { FREC("TIMEOUT", "t7:"); }
  | KW_E1 { FREC("ERROR", "e1:"); }
  | KW_E2 { FREC("ERROR", "e2:"); }
  | KW_E3 { FREC("ERROR", "e3:"); }
  | KW_E4 { FREC("ERROR", "e4:"); }
  | KW_E5 { FREC("ERROR", "e5:"); }
  | KW_E6 { FREC("ERROR", "e6:"); }
  | KW_E7 { FREC("ERROR", "e7:"); }
  ;

/* ------------------------------------------------------------- elements */

/* The lists take a plain word straight in (`elements WORD`): words are most of
 * a topic, and each then costs one reduction instead of three. `construct` is
 * anything else an element can be. */
elements
  : WORD                 { WREC("word", $1); }
  | NEGWORD              { WREC("wordnegation", $1); }
  | construct
  | BANG                 { FREC("word", "!"); }
  | COMMA                { FREC("word", ","); }
  | quotedGroup
  | elements WORD        { WREC("word", $2); }
  | elements NEGWORD     { WREC("wordnegation", $2); }
  | elements construct
  | elements BANG        { FREC("word", "!"); }
  | elements COMMA       { FREC("word", ","); }
  | elements quotedGroup
  ;

choices
  : WORD                 { WREC("word", $1); }
  | NEGWORD              { WREC("wordnegation", $1); }
  | construct
  | BANG                 { FREC("word", "!"); }
  | quotedGroup
  | choices WORD         { WREC("word", $2); }
  | choices NEGWORD      { WREC("wordnegation", $2); }
  | choices construct
  | choices BANG         { FREC("word", "!"); }
  | choices quotedGroup
  ;

choiceGroup
  : LBRACKET { EREC("RULEORBEGIN"); } choices RBRACKET { EREC("RULEOREND"); }
  ;

optionalGroup
  : LBRACE { EREC("RULEOPTIONALBEGIN"); } choices RBRACE { EREC("RULEOPTIONALEND"); }
  ;

quotedGroup
  : DQUOTE { EREC("RULEQUOTEBEGIN"); } quotedContent DQUOTE { EREC("RULEQUOTEEND"); }
  ;

quotedContent
  : %empty
  | quotedContent WORD     { WREC("word", $2); }
  | quotedContent NEGWORD  { WREC("wordnegation", $2); }
  | quotedContent construct
  | quotedContent BANG     { FREC("word", "!"); }
  | quotedContent COMMA    { FREC("word", ","); }
  ;

word
  : WORD    { WREC("word", $1); }
  | COLON   { FREC("word", ":"); }
  | B_MACRO { REC("word", macroText(TXT($1))); }
  ;

negation
  : NEGWORD { WREC("wordnegation", $1); }
  | BANG    { FREC("word", "!"); }
  ;

value
  : word
  | negation
  | choiceGroup
  | quotedGroup
  | DOLLAR WORD  { WREC("variable", $2); }
  | DOLLAR2 WORD { WREC("preference", $2); }
  ;

arguments
  : %empty
  | arguments WORD      { WREC("word", $2); }
  | arguments construct
  | arguments quotedGroup
  ;

callArguments
  : %empty
  | callArguments WORD  { WREC("word", $2); }
  | callArguments construct
  | callArguments quotedGroup
  | callArguments COMMA { SEP(); }
  ;

construct
  : COLON   { FREC("word", ":"); }
  | B_MACRO { REC("word", macroText(TXT($1))); }
  | choiceGroup
  | optionalGroup
  | ESCQUOTE { FREC("word", "\""); }
  | BACKSLASH WORD ASSIGN WORD BACKSLASH
    { run.addSynthesised(LIT("tts"), QStringList(QLatin1Char('\\') + TXT($2) + QLatin1Char('=') + TXT($4) + QLatin1Char('\\'))); }
  | KW_IN WORD   { WREC("IN", $2); }
  | KW_OUT WORD  { WREC("OUT", $2); }
  | KW_E WORD    { WREC("event", $2); }
  | TILDE WORD   { WREC("wordConcept", $2); }
  | PERCENT WORD { WREC("ID", $2); REC("animatedspeech", LIT("$Dialog/Tag=") + TXT($2)); }
  | STORE        { FREC("STORE", "_"); }
  | STAR         { FREC("WILDCARD", "*"); }
  | STAR0        { FREC("OPTIONALWILDCARD", "*0"); }
  | DOLLAR WORD  { WREC("variable", $2); }
  | DOLLAR2 WORD { WREC("preference", $2); }
  | assignmentHead value             { FREC("flagaffectation", "flagaffectation"); }
  | assignmentHead knowledgeFunction { FREC("flagaffectation", "flagaffectation"); }
  | DOLLAR2 WORD ASSIGN { WREC("affectationpref", $2); } value { FREC("flagaffectation", "flagaffectation"); }
  | conditionHead value             { FREC("flagcondition", "flagcondition"); }
  | conditionHead knowledgeFunction { FREC("flagcondition", "flagcondition"); }
  | DOLLAR2 WORD EQUAL { WREC("conditionpref", $2); } value { FREC("flagcondition", "flagcondition"); }
  | DOLLAR WORD DIFFERENT { WREC("conditiondif", $2); } value { FREC("flagcondition", "flagcondition"); }
  | DOLLAR2 WORD DIFFERENT { WREC("conditionprefdif", $2); } value { FREC("flagcondition", "flagcondition"); }
  | DOLLAR WORD LESS { WREC("conditioninf", $2); } value { FREC("flagcondition", "flagcondition"); }
  | DOLLAR2 WORD LESS { WREC("conditionprefinf", $2); } value { FREC("flagcondition", "flagcondition"); }
  | DOLLAR WORD GREATER { WREC("conditionsup", $2); } value { FREC("flagcondition", "flagcondition"); }
  | DOLLAR2 WORD GREATER { WREC("conditionprefsup", $2); } value { FREC("flagcondition", "flagcondition"); }
  | F_EXIST LPAREN WORD RPAREN    { WREC("exist", $3); FREC("flagcondition", "flagcondition"); }
  | F_NOTEXIST LPAREN WORD RPAREN { WREC("notexist", $3); FREC("flagcondition", "flagcondition"); }
  | F_CLEAR LPAREN WORD RPAREN    { WREC("clear", $3); }
  | B_SCRIPT { WREC("SCRIPT", $1); PB(); WREC("word", $1); PE(); }
  | B_HTML   { WREC("HTML", $1); PB(); WREC("word", $1); PE(); }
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
  : DOLLAR WORD ASSIGN { WREC("affectation", $2); }
  ;

conditionHead
  : DOLLAR WORD EQUAL { WREC("condition", $2); }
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
  : F_START      { FREC("animatedspeech", "^start"); }
  | F_STOP       { FREC("animatedspeech", "^stop"); }
  | F_WAIT       { FREC("animatedspeech", "^wait"); }
  | F_MODE       { FREC("animatedspeech", "^mode"); }
  | F_RUN        { FREC("animatedspeech", "^run"); }
  | F_RUNTAG     { FREC("animatedspeech", "^runTag"); }
  | F_STARTTAG   { FREC("animatedspeech", "^startTag"); }
  | F_STOPTAG    { FREC("animatedspeech", "^stopTag"); }
  | F_WAITTAG    { FREC("animatedspeech", "^waitTag"); }
  | F_STOPSOUND  { FREC("animatedspeech", "^stopSound"); }
  | F_WAITSOUND  { FREC("animatedspeech", "^waitSound"); }
  | F_INPUTMODE2 { FREC("animatedspeech", "^inputMode2"); }
  ;

remoteCall
  : F_PCALL LPAREN WORD { WREC("pCall", $3); } callParameters RPAREN
  | F_SCALL LPAREN WORD { WREC("sCall", $3); } callParameters RPAREN
  | F_CALL LPAREN WORD  { WREC("call", $3); } callParameters RPAREN
  ;

plainCommand
  : F_SAMEPROPOSAL     { FREC("GETSAMEPROPOSAL", "sameProposal"); }
  | F_PREVIOUSPROPOSAL { FREC("GETPREVIOUSPROPOSAL", "previousProposal"); }
  | F_NEXTPROPOSAL     { FREC("GETPROPOSAL", "nextProposal"); }
  | F_STAYINSCOPE      { FREC("KEEP", "stayinscope"); }
  | F_STOPPUSH         { FREC("STOPPUSH", "STOPPUSH"); }
  | F_STARTPUSH        { FREC("STARTPUSH", "STARTPUSH"); }
  | F_TOPICRANDOM      { FREC("TOPICRANDOM", "TOPICRANDOM"); }
  | F_RELEASEFOCUS     { FREC("EXIT", "releaseFocus"); }
  | F_NOSTACK          { FREC("nostack", "nostack"); }
  | F_FIRST            { FREC("FIRST", "first"); }
  | F_RAND             { FREC("RAND", "rand"); }
  | F_REPEAT           { FREC("REPEAT", "repeat"); }
  | F_LESSPRIORITY     { FREC("LESSPRIORITY", "lessPriority"); }
  | F_EXACT            { FREC("EXACT", "exact"); }
  | F_EMPTY            { FREC("EMPTY", "EMPTY"); }
  | F_BREAK            { FREC("break", "break"); }
  ;

firstOptional
  : F_FIRSTOPTIONAL { FREC("FIRST", "first"); }
    LBRACKET { EREC("RULEORBEGIN"); } choices RBRACKET
    { FREC("EMPTY", "EMPTY"); EREC("RULEOREND"); }
  ;

elementFunction
  : elementFunctionHead elementArguments
  ;

elementFunctionHead
  : F_TRTOENGLISH             { FREC("TRANSLATIONTO", "trToEnglish"); }
  | F_TRFROMENGLISH           { FREC("TRANSLATIONFROM", "trFromEnglish"); }
  | F_GENERATE                { FREC("MKGENERATE", "generate"); }
  | F_GOTO                    { FREC("gotoProposal", "goto"); }
  | F_GOTOREACTIVATE          { FREC("gotoReactivate", "gotoReactivate"); }
  | F_GOTORANDOM              { FREC("gotoRandom", "gotoRandom"); }
  | F_TOPIC                   { FREC("gotopic", "topic"); }
  | F_PLAY                    { FREC("PLAY", "play"); }
  | F_DEACTIVATE              { FREC("DEACTIVATE", "deactivate"); }
  | F_ACTIVATE                { FREC("ACTIVATE", "activate"); }
  | F_INTERPRET               { FREC("INTERPRET", "interpret"); }
  | F_WIKI                    { FREC("WIKI", "WIKI"); }
  | F_NOPICK                  { FREC("NOPICK", "nopick"); }
  | F_PICK                    { FREC("PICK", "pick"); }
  | F_RUNBEHAVIOR             { FREC("runbehavior", "runbehavior"); }
  | F_BACKGROUND              { FREC("background", "background"); }
  | F_DEACTIVATETOPIC         { FREC("deactivatetopic", "deactivatetopic"); }
  | F_DEACTIVATETOPICPROPOSAL { FREC("deactivatetopicproposal", "deactivatetopicproposal"); }
  | F_SWITCHFOCUS             { FREC("switchfocus", "switchfocus"); }
  | F_CLEARCONCEPT            { FREC("clearconcept", "clearconcept"); }
  | F_SIZE                    { FREC("size", "size"); }
  | F_APPLICATIONINFO         { FREC("appinfo", "appinfo"); }
  | F_TRIGGERAPPLICATION      { FREC("triggerapplication", "triggerapplication"); }
  | F_CONTEXT                 { FREC("context", "context"); }
  ;

conceptFunction
  : conceptFunctionHead LPAREN { PB(); } WORD { WREC("word", $4); } COMMA { SEP(); } value RPAREN { PE(); }
  ;

conceptFunctionHead
  : F_TOPICTAG           { FREC("topictag", "topictag"); }
  | F_TOPICTAGREACTIVATE { FREC("topictagreactivate", "topictagreactivate"); }
  | F_ADDTOCONCEPT       { FREC("addtoconcept", "addtoconcept"); }
  | F_REMOVEFROMCONCEPT  { FREC("removefromconcept", "removefromconcept"); }
  | F_ISINCONCEPT        { FREC("isinconcept", "isinconcept"); }
  ;

textFunction
  : textFunctionHead threeArguments
  ;

textFunctionHead
  : F_ADDWORD  { FREC("addword", "addword"); }
  | F_REPLACE  { FREC("replace", "replace"); }
  | F_SAYTIME  { FREC("sayTime", "sayTime"); }
  ;

linkFunction
  : F_LINK { FREC("link", "link"); } LPAREN { PB(); }
    WORD { WREC("word", $5); } COMMA { SEP(); }
    WORD { WREC("word", $9); } COMMA { SEP(); }
    WORD { WREC("word", $13); } COMMA { SEP(); }
    WORD { WREC("word", $17); } RPAREN { PE(); }
  ;

listFunction
  : listFunctionHead callParameters
  ;

listFunctionHead
  : F_GOTOTAGLIST { FREC("gotoTagList", "gotoTagList"); }
  | F_ENUMERATE   { FREC("enumerate", "enumerate"); }
  | F_STARTSOUND  { FREC("animatedspeech", "^startSound"); }
  | F_RUNSOUND    { FREC("animatedspeech", "^runSound"); }
  | CARET WORD    { WREC("usedFunction", $2); }
  ;

learnFunction
  : F_LEARN { FREC("learnBehavior", "learnBehavior"); } twoArguments
  ;

knowledgeFunction
  : knowledgeFunctionHead threeArguments
  ;

knowledgeFunctionHead
  : F_ADDKNOWLEDGE      { FREC("addKnowledge", "addKnowledge"); }
  | F_UPDATEKNOWLEDGE   { FREC("updateKnowledge", "updateKnowledge"); }
  | F_QUERYKNOWLEDGE    { FREC("queryKnowledge", "queryKnowledge"); }
  | F_CONTAINSKNOWLEDGE { FREC("containsKnowledge", "containsKnowledge"); }
  | F_REMOVEKNOWLEDGE   { FREC("removeKnowledge", "removeKnowledge"); }
  | F_REQUIREDINFOS     { FREC("requiredInfos", "requiredInfos"); }
  ;

userInfoFunction
  : F_GETUSERINFO    { FREC("getUserInfo", "getUserInfo"); } oneArgument
  | F_SETUSERINFO    { FREC("setUserInfo", "setUserInfo"); } twoArguments
  | F_HASUSERINFO    { FREC("hasUserInfo", "hasUserInfo"); } oneArgument
  | F_REMOVEUSERINFO { FREC("removeUserInfo", "removeUserInfo"); } oneArgument
  ;

%%
