#include "parser/dialogparser.h"

#include "parser/dialogparserprivate.h"

#include <utility>

namespace ZE {
namespace Dialog {

namespace {

ParsedCommand endTopic(const QString& path) {
  return ParsedCommand(QStringLiteral("endTopic"), path, -1, -1);
}

}  // namespace

DialogParser::DialogParser() : d(new DialogParserPrivate) {}

DialogParser::~DialogParser() { delete d; }

bool DialogParser::parse(const QString& path, QList<ParsedCommand>& records, QList<Error>& errors,
                         QStringList& includes) {
  const bool result = d->parse(path, records, errors, includes);
  records.append(endTopic(path));
  return result;
}

bool DialogParser::parse(const QString& path, QList<ParsedCommand>& records, QList<Error>& errors,
                         QStringList& includes, bool& overloads) {
  const bool result = d->parse(path, records, errors, includes, overloads);
  records.append(endTopic(path));
  if (!result) errors.prepend(Error(path, QString(), 0, -1));
  return result;
}

bool DialogParser::readFile(const QString& path, QByteArray& content, QString* reason) {
  return DialogParserPrivate::readFile(path, content, reason);
}

bool DialogParser::parseRead(const QString& path, QByteArray content, QList<ParsedCommand>& records,
                             QList<Error>& errors, QStringList& includes) {
  const bool result = d->parseRead(path, std::move(content), records, errors, includes);
  records.append(endTopic(path));
  return result;
}

bool DialogParser::parseContent(const QByteArray& content, const QString& name,
                                QList<ParsedCommand>& records, QList<Error>& errors,
                                QStringList& includes) {
  const bool result = d->parseContent(content, records, errors, includes);
  records.append(endTopic(name));
  return result;
}

void DialogParser::addSearchDirectory(const QString& path) { d->addSearchDirectory(path); }

}  // namespace Dialog
}  // namespace ZE
