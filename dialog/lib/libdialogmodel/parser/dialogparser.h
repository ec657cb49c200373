#pragma once
// DialogParser: entry point of the topic-file parser.
//
// `parse` reads one topic file (UTF-8), normalises it, runs the topic grammar,
// locates its includes in the search folders and appends to the caller's
// lists (they are never cleared): the command records, always closed by
// ("endTopic", path, -1, -1); the errors (a syntax error, a missing include,
// an unreadable file); the paths of the included files. The result is false
// on an unreadable file or a syntax error; a missing include leaves it true,
// so callers judge a topic by its error list as well.
//
// Paths are the file system's bytes: the forms taking a `QByteArray` path
// reach a file or folder whose name is not UTF-8 as it stands, and give the
// includes as bytes too. The forms taking a `QString` stand for its encoding
// (`QFile::encodeName`) and give the includes decoded. Records and errors
// name a path decoded.
//
// One object serves many files in turn; each parse is independent of the
// others, so objects may also be used from separate threads.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "parser/error.h"
#include "parser/parsedcommand.h"

namespace ZE {
namespace Dialog {

class DialogParserPrivate;

class DialogParser {
public:
  DialogParser();
  ~DialogParser();
  DialogParser(const DialogParser&) = delete;
  DialogParser& operator=(const DialogParser&) = delete;

  bool parse(const QString& path, QList<ParsedCommand>& records, QList<Error>& errors,
             QStringList& includes);
  bool parse(const QByteArray& path, QList<ParsedCommand>& records, QList<Error>& errors,
             QList<QByteArray>& includes);
  // As above; `overloads` tells whether the topic overloads itself, and a
  // failed parse also puts an error carrying the path in front of the errors.
  bool parse(const QString& path, QList<ParsedCommand>& records, QList<Error>& errors,
             QStringList& includes, bool& overloads);
  bool parse(const QByteArray& path, QList<ParsedCommand>& records, QList<Error>& errors,
             QList<QByteArray>& includes, bool& overloads);
  // Reads the whole file at `path` the way `parse` does: false when it
  // cannot be opened or read, is a folder, or is too large (nothing logged;
  // `reason`, when given, then holds the system's words for it).
  static bool readFile(const QString& path, QByteArray& content, QString* reason = nullptr);
  static bool readFile(const QByteArray& path, QByteArray& content, QString* reason = nullptr);
  // `parse` (the first form) of the bytes `readFile` gave for `path`, for a
  // caller that looks at the bytes too: the same records, errors and
  // includes, the file's folder searched as `parse` searches it, and the
  // file read once.
  bool parseRead(const QString& path, QByteArray content, QList<ParsedCommand>& records,
                 QList<Error>& errors, QStringList& includes);
  bool parseRead(const QByteArray& path, QByteArray content, QList<ParsedCommand>& records,
                 QList<Error>& errors, QList<QByteArray>& includes);
  // Parses topic bytes as a file would hold them; `name` stands for the path
  // in the closing "endTopic" record. No folder is added to the search folders.
  bool parseContent(const QByteArray& content, const QString& name, QList<ParsedCommand>& records,
                    QList<Error>& errors, QStringList& includes);

  void addSearchDirectory(const QString& path);
  void addSearchDirectory(const QByteArray& path);

private:
  DialogParserPrivate* d;
};

}  // namespace Dialog
}  // namespace ZE
