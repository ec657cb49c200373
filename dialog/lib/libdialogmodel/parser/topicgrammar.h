#pragma once
// TopicGrammar: one run of the topic-language scanner and LALR(1) grammar over
// a normalised topic text, with all of the run's state (records, accumulators,
// scanner counters and location, pending error). Runs are independent: every
// object may be used from its own thread, and `runGrammar` resets everything
// first, so nothing leaks from one run into the next.
//
// A record takes the location of the token the scanner delivered last when the
// record is made (the lookahead when the parser had to read one). Synthesised
// records carry position and line -1. Records share their name and argument
// texts (static names, one argument list per distinct text), so building and
// freeing a record costs one node.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "parser/parsedcommand.h"
#include "parser/parseerrorlist.h"
#include "parser/sharedarguments.h"

namespace ZE {
namespace Dialog {

// Semantic value of a token: a slice of the scanned buffer. A token without a
// text of its own (a literal, a bare block marker) has length 0.
struct TokenSpan {
  int offset;
  int length;
};

class TopicGrammar {
public:
  // The scanner's view of the run: counters and the location of the last match.
  struct ScanState {
    int line = 1;            // raised for every newline matched so far
    int position = 1;        // 1-based byte offset of the next match
    int firstLine = 1;       // location of the last match
    int firstPosition = 1;
    TokenSpan lastToken{0, 0};  // text of the last delivered token (empty at end of input)
    int skippedBytes = 0;       // bytes no rule matched (carriage returns, control bytes...)
  };

  TopicGrammar();

  // Parses one normalised topic text; true when the grammar accepted it.
  bool runGrammar(const QString& text);
  // The same over the text's UTF-8, which the run keeps and scans in place.
  bool runGrammar(QByteArray text);

  const QList<ParsedCommand>& currentRecords() const { return records; }
  // Hands the records over, leaving none.
  QList<ParsedCommand> takeRecords();
  // How many records, from the first, hold every "OVERLOAD" and "INCLUDE"
  // record of the run: those are declared at the head of a topic.
  int declarationCount() const { return declarations; }
  ParseErrorList currentErrors() const { return errors; }
  // Why a run failed without a syntax error (empty otherwise).
  QString failureReason() const { return failure; }
  // The text of the last run, decoded.
  QString sourceText() const;

  // --- used by the generated grammar and scanner ---
  void addRecord(const QString& name, const QString& argument);
  // `list` is shared, not copied: fixed texts come from static lists.
  void addRecord(const QString& name, const QStringList& list) {
    xAppend(name, list, scan.firstPosition, scan.firstLine);
  }
  // The argument is the token's text.
  void addWordRecord(const QString& name, const TokenSpan& span) {
    xAppend(name, arguments.get(buffer.constData() + span.offset, span.length), scan.firstPosition,
            scan.firstLine);
  }
  // "newTopic" with the topic's name; it opens a topic and fixes where the
  // language record goes.
  void addTopicRecord(const TokenSpan& span);
  void addLanguageRecord(const TokenSpan& span);
  // "OVERLOAD" and "INCLUDE" declarations.
  void addDeclaration(const QString& name, const TokenSpan& span);
  void addSynthesised(const QString& name, const QStringList& arguments);
  void reportSyntaxError(const char* message);

  QString text(const TokenSpan& span) const;
  // First argument of the record made last (empty when there is none).
  QString lastRecordArgument() const;
  ScanState& scanState() { return scan; }

  // Accumulators of the multi-record constructs.
  QStringList functionDefinition;
  QStringList predicateList;
  QString conceptName;

private:
  void reset();
  // Appends an empty record and fills it in place: the shared texts are then
  // referenced once, not copied through a temporary.
  void xAppend(const QString& name, const QStringList& list, int position, int line) {
    records.append(ParsedCommand());
    ParsedCommand& record = records.last();
    record.name = QString(name);  // copy and move are inline; copy-assigning is a library call
    record.arguments = list;
    record.position = position;
    record.line = line;
  }

  QByteArray buffer;  // the scanned text, followed by the scanner's two NUL bytes
  QList<ParsedCommand> records;
  SharedArguments arguments;
  int topicDepth = 0;
  int languageIndex = 0;
  int declarations = 0;
  ParseErrorList errors;
  QString failure;
  ScanState scan;
};

}  // namespace Dialog
}  // namespace ZE
