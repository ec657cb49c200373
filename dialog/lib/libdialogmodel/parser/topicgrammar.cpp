#include "parser/topicgrammar.h"

#include <algorithm>
#include <exception>
#include <new>

#include "topicparser.h"
#include "topicscanner.h"
#include "xu/logstream.h"

static xu::log::CategoryHandle kLog = xu::log::addCategory("Dialog.Parser");

namespace ZE {
namespace Dialog {

TopicGrammar::TopicGrammar() = default;

void TopicGrammar::reset() {
  records.clear();
  arguments.clear();
  topicDepth = 0;
  languageIndex = 0;
  declarations = 0;
  functionDefinition.clear();
  predicateList.clear();
  conceptName.clear();
  errors = ParseErrorList();
  failure.clear();
  scan = ScanState();
}

bool TopicGrammar::runGrammar(const QString& text) { return runGrammar(text.toUtf8()); }

bool TopicGrammar::runGrammar(QByteArray text) {
  reset();
  // The whole text is scanned, embedded NUL bytes included: the scanner skips
  // them like any byte no rule matches, so nothing after them is lost. The
  // scanner works in place on the text and its two closing NUL bytes.
  buffer = std::move(text);
  const int size = buffer.size();
  buffer.append(2, '\0');
  // Large topics make millions of records: reserve for the usual density
  // (a record for every four to five bytes) instead of growing step by step.
  records.reserve(size / 4);

  yyscan_t scanner = nullptr;
  if (topic_yylex_init_extra(this, &scanner) != 0) {
    failure = QStringLiteral("cannot create the scanner");
    return false;
  }
  int result = 2;
  try {
    topic_yy_scan_buffer(buffer.data(), static_cast<yy_size_t>(size) + 2, scanner);
    result = topic_yyparse(scanner, *this);
  } catch (const std::bad_alloc&) {
    failure = QStringLiteral("out of memory");
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what()).trimmed();
  } catch (...) {
    failure = QStringLiteral("unknown failure");
  }
  topic_yyrestore_text(scanner);
  topic_yylex_destroy(scanner);
  // The table points into the buffer; its lists live on in the records.
  arguments.clear();

  if (scan.skippedBytes > 0) {
    XU_LOG_VERBOSE(kLog) << "skipped " << scan.skippedBytes << " byte(s) that start no token";
  }
  if (result == 0) return true;
  if (errors.getPosition() == ParseErrorList::kNoError && failure.isEmpty())
    failure = QStringLiteral("parser stopped without a reason");
  return false;
}

QList<ParsedCommand> TopicGrammar::takeRecords() {
  QList<ParsedCommand> taken;
  taken.swap(records);
  return taken;
}

QString TopicGrammar::sourceText() const {
  return QString::fromUtf8(buffer.constData(), std::max(0, buffer.size() - 2));
}

void TopicGrammar::addRecord(const QString& name, const QString& argument) {
  records.append(ParsedCommand(name, argument, scan.firstPosition, scan.firstLine));
}

void TopicGrammar::addTopicRecord(const TokenSpan& span) {
  ++topicDepth;
  if (topicDepth > 1) {
    static const QStringList endTopic{QStringLiteral("endTopic")};
    addRecord(QStringLiteral("endTopic"), endTopic);
  }
  languageIndex = records.size() + 1;
  addWordRecord(QStringLiteral("newTopic"), span);
}

void TopicGrammar::addLanguageRecord(const TokenSpan& span) {
  const ParsedCommand record(QStringLiteral("LANGUAGE"),
                             arguments.get(buffer.constData() + span.offset, span.length),
                             scan.firstPosition, scan.firstLine);
  if (languageIndex >= records.size()) {
    records.append(record);
  } else if (records.at(languageIndex).name != QLatin1String("LANGUAGE")) {
    records.insert(languageIndex, record);
  }
  // Otherwise the topic already has its language: the new one is dropped.
}

void TopicGrammar::addDeclaration(const QString& name, const TokenSpan& span) {
  addWordRecord(name, span);
  declarations = records.size();
}

void TopicGrammar::addSynthesised(const QString& name, const QStringList& list) {
  xAppend(name, list, -1, -1);
}

void TopicGrammar::reportSyntaxError(const char* message) {
  const QString token = text(scan.lastToken);
  const int position = scan.firstPosition;
  const int line = scan.firstLine;
  const QString description = QStringLiteral("Error ") + token + QStringLiteral(" line ") +
                              QString::number(line) + QStringLiteral(" character ") +
                              QString::number(position) + QLatin1Char(' ') +
                              QString::fromUtf8(message);
  // The parser returns right after this call and frees its own stacks; the run
  // then reports failure with this pending error.
  errors.setError(description, token, position, line);
}

QString TopicGrammar::text(const TokenSpan& span) const {
  if (span.length <= 0) return QString();
  return QString::fromUtf8(buffer.constData() + span.offset, span.length);
}

QString TopicGrammar::lastRecordArgument() const {
  return records.isEmpty() ? QString() : records.last().arguments.value(0);
}

}  // namespace Dialog
}  // namespace ZE
