/* LALR(1) grammar of wiki text. Rules stand in a fixed order that decides the
 * conflicts the way the lookup relies on (a shift wins over a reduction;
 * between two reductions the earlier rule wins):
 *  1. inside a reference every token stands for itself, so a reference makes
 *     no record at all;
 *  2. "http:" takes every following tag item (the words of an address);
 *  3. in running text "<" takes tag items up to the next ">";
 *  4. inside a box, link or bracket "<" and ">" stand alone.
 * The opening records of boxes and links are mid-rule actions, so they are
 * made before the content and rank with their own rule. Lists are
 * left-recursive; the first syntax error ends the run (no recovery). */
%require "3.8"
%define api.pure full
%define api.prefix {wiki_yy}
%define api.token.prefix {WIKI_}
%define api.value.type {ZE::Dialog::WikiToken}
%define parse.error simple
%param {yyscan_t scanner}
%parse-param {ZE::Dialog::WikiTextGrammar& run}

%code requires {
#include "elements/wiki/wikitextgrammar.h"
/* The token value is plain data: the parser stack may grow by copying bytes
 * (up to 10,000 entries; deeper nesting ends as "memory exhausted"). */
#define WIKI_YYSTYPE_IS_TRIVIAL 1
#ifndef YY_TYPEDEF_YY_SCANNER_T
#define YY_TYPEDEF_YY_SCANNER_T
typedef void* yyscan_t;
#endif
}

%code provides {
int wiki_yylex(ZE::Dialog::WikiToken* value, yyscan_t scanner);
}

%code {
namespace {
void wiki_yyerror(yyscan_t, ZE::Dialog::WikiTextGrammar& run, const char* message) {
  run.reportSyntaxError(message);
}
}  // namespace
}

%token WORD
%token OPENLINK   "[["
%token CLOSELINK  "]]"
%token OPENBOX    "{{"
%token CLOSEBOX   "}}"
%token PIPE       "|"
%token EQUAL      "="
%token LT         "<"
%token GT         ">"
%token SLASH      "/"
%token BACKSLASH  "\\"
%token TREELAST   "tree-last"
%token TREEITEM   "tree-item"
%token HEADING4   "===="
%token HEADING3   "==="
%token HEADING2   "=="
%token LBRACKET   "["
%token RBRACKET   "]"
%token PERIOD     "."
%token HTTP       "http:"
%token ITALIC     "''"
%token BOLD       "'''"
%token REFOPEN    "<ref"
%token REFCLOSE   "</ref>"
%token SELFCLOSE  "/>"
%token SMALL      "<small>"
%token BREAK      "<br/>"

%start wkText

%%

wkText: wkItems ;

wkItems: %empty
       | wkItems wkItem
       ;

wkItem: wkInfobox
      | "==" | "===" | "====" | "tree-last" | "tree-item" | "<small>" | "<br/>"
      | wkReference
      | WORD           { run.addWord($1); }
      | "="
      | "."            { run.addWord($1); }
      | wkLink
      | wkBracket
      | wkMarkup
      ;

wkReference: "<ref" wkReferenceItems wkReferenceEnd ;

wkReferenceEnd: "</ref>" | "/>" ;

wkReferenceItems: %empty
                | wkReferenceItems wkReferenceItem
                ;

wkReferenceItem: wkTagItem
               | WORD | "[[" | "]]" | "{{" | "}}" | "|" | "." | "<small>" | "<br/>" | "/" | "\\"
               | "<" | ">" | "[" | "]" | "''" | "'''" | "=" | "http:"
               ;

wkInfobox: "{{" { run.addMarker("INFOBOXOPEN"); } wkContents "}}" { run.addMarker("INFOBOXCLOSE"); } ;

wkContents: %empty
          | wkContents wkContentItem
          ;

wkContentItem: "="            { run.addMarker("EQUAL"); }
             | "|"            { run.addMarker("PIPE"); }
             | wkMarkup
             | wkInfobox
             | wkBracket
             | wkReference
             | "."            { run.addWord($1); }
             | wkLink
             | "<" | ">" | "/" | "<small>" | "<br/>" | "====" | "==" | "===" | "tree-last" | "tree-item"
             | WORD           { run.addWord($1); }
             ;

wkLink: "[[" { run.addMarker("REDIRECTOPEN"); } wkContents "]]" { run.addMarker("REDIRECTCLOSE"); } ;

wkMarkup: "<" wkTagItems ">"
        | "http:" wkTagItems
        | "''"
        | "'''"
        ;

wkBracket: "[" wkContents "]" ;

wkTagItems: %empty
          | wkTagItems wkTagItem
          ;

wkTagItem: WORD | "/" | "." | "=" | "<small>" | "<br/>" | "\\" | wkInfobox | wkLink | wkBracket ;

%%
