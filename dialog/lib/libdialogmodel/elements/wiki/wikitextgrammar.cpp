/*
 * Runs the reentrant flex scanner and bison parser over one article's UTF-8 bytes. The generated
 * code calls back into this object: `addWord` and `addMarker` append records, and
 * `reportSyntaxError` stores the error at the last token's location. Every token is an offset and
 * length into `buffer_`, which `xText` turns back into text.
 */
#include "elements/wiki/wikitextgrammar.h"

#include <exception>

#include "wikitextparser.h"
#include "wikitextscanner.h"

namespace ZE {
namespace Dialog {

bool WikiTextGrammar::run(const QString& text) {
  records_.clear();
  errors_ = ParseErrorList();
  scan_ = ScanState();
  // Tokens are slices of this buffer, so it must stay unchanged until `xText` has read every token
  // of this run.
  buffer_ = text.toUtf8();

  yyscan_t scanner = nullptr;
  if (wiki_yylex_init_extra(this, &scanner) != 0)
    return false;
  // Starts as a failure so that a throwing scan or parse is treated like a rejected text; only 0
  // (accepted) counts as success.
  int result = 2;
  try {
    wiki_yy_scan_bytes(buffer_.constData(), buffer_.size(), scanner);
    result = wiki_yyparse(scanner, *this);
  } catch (const std::exception&) {
    result = 2;
  }
  // The scanner is destroyed whether the parse returned or threw.
  wiki_yylex_destroy(scanner);
  return result == 0;
}

void WikiTextGrammar::addWord(const WikiToken& token) {
  records_.append(ParsedCommand(QStringLiteral("word"), xText(token), 0, 0));
}

void WikiTextGrammar::addMarker(const char* name) {
  const QString marker = QString::fromLatin1(name);
  records_.append(ParsedCommand(marker, marker, 0, 0));
}

void WikiTextGrammar::reportSyntaxError(const char* message) {
  const QString token = xText(scan_.lastToken);
  const QString description = QStringLiteral("Error ") + token + QStringLiteral(" line ") +
                              QString::number(scan_.tokenLine) + QStringLiteral(" character ") +
                              QString::number(scan_.tokenCharacter) + QLatin1Char(' ') +
                              QString::fromUtf8(message);
  errors_.setError(description, token, scan_.tokenCharacter, scan_.tokenLine);
}

QString WikiTextGrammar::xText(const WikiToken& token) const {
  // An empty token, such as the last token at end of input, gives an empty string without touching
  // the buffer.
  if (token.length <= 0) return QString();
  return QString::fromUtf8(buffer_.constData() + token.offset, token.length);
}

}  // namespace Dialog
}  // namespace ZE
