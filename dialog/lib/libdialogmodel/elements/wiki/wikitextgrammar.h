#pragma once
// WikiTextGrammar: one run of the wiki-text scanner and LALR(1) grammar over
// the text of one wiki article, with all of the run's state (records,
// counters, pending error). Runs are independent: `run` resets everything
// first, so locations count from line 1 and character 1 in every run, and
// separate objects may run on separate threads.
//
// Records (position and line 0): "word" with a word's text or ".", and the
// markers "INFOBOXOPEN", "INFOBOXCLOSE", "REDIRECTOPEN", "REDIRECTCLOSE",
// "PIPE" and "EQUAL", each named and carrying its own name. Headings,
// emphasis, references, HTML tags, web addresses, comments and line breaks
// produce nothing. Bytes that start no token are skipped silently (counted,
// never echoed).
//
// The first syntax error ends the run: `run` answers false, the records made
// so far stay, and the pending error reads "Error <token> line <l> character
// <c> <reason>" (the character is the token's 1-based byte offset).
#include <QByteArray>
#include <QList>
#include <QString>

#include "parser/parsedcommand.h"
#include "parser/parseerrorlist.h"

namespace ZE {
namespace Dialog {

// Semantic value of a wiki token: a slice of the scanned buffer.
struct WikiToken {
  int offset;
  int length;
};

class WikiTextGrammar {
public:
  struct ScanState {
    int line = 1;       // line of the next match
    int character = 1;  // 1-based byte offset of the next match
    int tokenLine = 1;  // location of the last match
    int tokenCharacter = 1;
    WikiToken lastToken{0, 0};  // text of the last delivered token (empty at end of input)
    int skippedBytes = 0;
  };

  // True when the grammar accepted the whole text.
  bool run(const QString& text);

  const QList<ParsedCommand>& records() const { return records_; }
  QList<ParsedCommand>& records() { return records_; }
  ParseErrorList errors() const { return errors_; }
  int skippedBytes() const { return scan_.skippedBytes; }

  // --- used by the generated grammar and scanner ---
  void addWord(const WikiToken& token);
  void addMarker(const char* name);
  void reportSyntaxError(const char* message);
  ScanState& scanState() { return scan_; }

private:
  QString xText(const WikiToken& token) const;

  QByteArray buffer_;
  QList<ParsedCommand> records_;
  ParseErrorList errors_;
  ScanState scan_;
};

}  // namespace Dialog
}  // namespace ZE
