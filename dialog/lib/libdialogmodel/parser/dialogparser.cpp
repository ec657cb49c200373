/*
 * Front end of the topic parser. Each call forwards to the private parser in d, which holds the
 * search folders and does the reading and grammar work. The QString forms encode the path with
 * QFile::encodeName, call the matching QByteArray form, and decode the includes it found. Every
 * form then appends a closing endTopic record with -1 positions, whether or not it succeeded.
 */
#include "parser/dialogparser.h"

#include "parser/dialogparserprivate.h"

#include <QFile>
#include <utility>

namespace ZE {
namespace Dialog {

namespace {

// The path is decoded for display; the record has no position, so both positions are -1.
ParsedCommand endTopic(const QByteArray& path) {
  return ParsedCommand(QStringLiteral("endTopic"), QFile::decodeName(path), -1, -1);
}

// The includes of a parse named by a `QString` path, decoded.
void appendDecoded(const QList<QByteArray>& paths, QStringList& includes) {
  for (const QByteArray& path : paths) includes.append(QFile::decodeName(path));
}

}  // namespace

DialogParser::DialogParser() : d(new DialogParserPrivate) {}

DialogParser::~DialogParser() { delete d; }

bool DialogParser::parse(const QString& path, QList<ParsedCommand>& records, QList<Error>& errors,
                         QStringList& includes) {
  // Includes are collected into a local byte list first, then decoded and appended, so entries
  // already in the caller's list stay.
  QList<QByteArray> found;
  const bool result = parse(QFile::encodeName(path), records, errors, found);
  appendDecoded(found, includes);
  return result;
}

bool DialogParser::parse(const QByteArray& path, QList<ParsedCommand>& records, QList<Error>& errors,
                         QList<QByteArray>& includes) {
  const bool result = d->parse(path, records, errors, includes);
  // Appended even when the result is false, after whatever records the private parse added.
  records.append(endTopic(path));
  return result;
}

bool DialogParser::parse(const QString& path, QList<ParsedCommand>& records, QList<Error>& errors,
                         QStringList& includes, bool& overloads) {
  QList<QByteArray> found;
  const bool result = parse(QFile::encodeName(path), records, errors, found, overloads);
  appendDecoded(found, includes);
  return result;
}

bool DialogParser::parse(const QByteArray& path, QList<ParsedCommand>& records, QList<Error>& errors,
                         QList<QByteArray>& includes, bool& overloads) {
  const bool result = d->parse(path, records, errors, includes, overloads);
  records.append(endTopic(path));
  // On failure, an error naming the decoded path goes in front of the whole list, ahead even of
  // errors left by earlier calls.
  if (!result) errors.prepend(Error(QFile::decodeName(path), QString(), 0, -1));
  return result;
}

bool DialogParser::readFile(const QString& path, QByteArray& content, QString* reason) {
  return DialogParserPrivate::readFile(QFile::encodeName(path), content, reason);
}

bool DialogParser::readFile(const QByteArray& path, QByteArray& content, QString* reason) {
  return DialogParserPrivate::readFile(path, content, reason);
}

bool DialogParser::parseRead(const QString& path, QByteArray content, QList<ParsedCommand>& records,
                             QList<Error>& errors, QStringList& includes) {
  QList<QByteArray> found;
  const bool result = parseRead(QFile::encodeName(path), std::move(content), records, errors, found);
  appendDecoded(found, includes);
  return result;
}

bool DialogParser::parseRead(const QByteArray& path, QByteArray content, QList<ParsedCommand>& records,
                             QList<Error>& errors, QList<QByteArray>& includes) {
  // The content is moved on, so this frame keeps no second reference to the bytes while they are
  // parsed.
  const bool result = d->parseRead(path, std::move(content), records, errors, includes);
  records.append(endTopic(path));
  return result;
}

bool DialogParser::parseContent(const QByteArray& content, const QString& name,
                                QList<ParsedCommand>& records, QList<Error>& errors,
                                QStringList& includes) {
  QList<QByteArray> found;
  // There is no path here, so no folder of its own joins the search folders.
  const bool result = d->parseContent(content, records, errors, found);
  appendDecoded(found, includes);
  records.append(ParsedCommand(QStringLiteral("endTopic"), name, -1, -1));
  return result;
}

// The folders stay in d for every later parse by this object; an empty path adds the data folders
// instead.
void DialogParser::addSearchDirectory(const QString& path) { d->addSearchDirectory(QFile::encodeName(path)); }

void DialogParser::addSearchDirectory(const QByteArray& path) { d->addSearchDirectory(path); }

}  // namespace Dialog
}  // namespace ZE
