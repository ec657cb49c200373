#include "parser/topicgrammar.h"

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
  topicDepth = 0;
  languageIndex = 0;
  functionDefinition.clear();
  predicateList.clear();
  lastPlainWord.clear();
  conceptName.clear();
  errors = ParseErrorList();
  failure.clear();
  scan = ScanState();
}

bool TopicGrammar::runGrammar(const QString& text) {
  reset();
  // The whole text is scanned, embedded NUL bytes included: the scanner skips
  // them like any byte no rule matches, so nothing after them is lost.
  buffer = text.toUtf8();

  yyscan_t scanner = nullptr;
  if (topic_yylex_init_extra(this, &scanner) != 0) {
    failure = QStringLiteral("cannot create the scanner");
    return false;
  }
  int result = 2;
  try {
    topic_yy_scan_bytes(buffer.constData(), buffer.size(), scanner);
    result = topic_yyparse(scanner, *this);
  } catch (const std::bad_alloc&) {
    failure = QStringLiteral("out of memory");
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what()).trimmed();
  } catch (...) {
    failure = QStringLiteral("unknown failure");
  }
  topic_yylex_destroy(scanner);

  if (scan.skippedBytes > 0) {
    XU_LOG_VERBOSE(kLog) << "skipped " << scan.skippedBytes << " byte(s) that start no token";
  }
  if (result == 0) return true;
  if (errors.getPosition() == ParseErrorList::kNoError && failure.isEmpty())
    failure = QStringLiteral("parser stopped without a reason");
  return false;
}

void TopicGrammar::addRecord(const QString& name, const QString& argument) {
  if (name == QLatin1String("newTopic")) {
    ++topicDepth;
    if (topicDepth > 1) addRecord(QStringLiteral("endTopic"), QStringLiteral("endTopic"));
    languageIndex = records.size() + 1;
  }
  records.append(ParsedCommand(name, argument, scan.firstPosition, scan.firstLine));
}

void TopicGrammar::addLanguageRecord(const QString& name, const QString& argument) {
  const ParsedCommand record(name, argument, scan.firstPosition, scan.firstLine);
  if (languageIndex >= records.size()) {
    records.append(record);
  } else if (records.at(languageIndex).name != QLatin1String("LANGUAGE")) {
    records.insert(languageIndex, record);
  }
  // Otherwise the topic already has its language: the new one is dropped.
}

void TopicGrammar::addSynthesised(const QString& name, const QStringList& arguments) {
  records.append(ParsedCommand(name, arguments, -1, -1));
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
