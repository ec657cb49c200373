#pragma once
// DialogParserPrivate: the working part of DialogParser. It owns the include
// search folders and runs one topic through decoding, normalisation, the
// grammar and include resolution.
//
// The search folders only grow: every parsed file's folder is put in front
// (once), so the folders of earlier files stay searched, most recent first.
// Includes are located, never read. Every parse uses its own TopicGrammar,
// so parses are independent of each other.
#include <QByteArray>
#include <QDir>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "parser/error.h"
#include "parser/parsedcommand.h"
#include "parser/parseerrorlist.h"

namespace ZE {
namespace Dialog {

class DialogParserPrivate {
public:
  // Builds the default search folders from the platform's data paths.
  DialogParserPrivate();

  // Empty path: appends every data folder's "dialog/concept/" and the
  // installation's concept folder. Otherwise puts the folder in front unless
  // an equal folder is already listed.
  void addSearchDirectory(const QString& path);
  QList<QDir> searchDirectories() const { return searchFolders; }

  // Reads and parses the file at `path`; appends to the three lists. An
  // unreadable file is logged and reported as an Error.
  bool parse(const QString& path, QList<ParsedCommand>& records, QList<Error>& errors,
             QStringList& includes);
  // As above; after a successful grammar run `overloads` tells whether the
  // topic declares that it overloads itself.
  bool parse(const QString& path, QList<ParsedCommand>& records, QList<Error>& errors,
             QStringList& includes, bool& overloads);
  // Parses topic bytes as read from a file (UTF-8, optional byte-order mark).
  bool parseContent(const QByteArray& content, QList<ParsedCommand>& records,
                    QList<Error>& errors, QStringList& includes, bool* overloads = nullptr);

  // True when an "OVERLOAD" record names the topic of the list's "newTopic".
  bool overload(const QList<ParsedCommand>& records) const;

  // Reads CR LF as one newline, appends a newline, turns U+3000 into a blank
  // and sets every comma apart.
  static QString normalise(const QString& text);
  // Runs the grammar; on success appends the records, on failure leaves one
  // formatted error in `errors`.
  bool parseText(const QString& text, ParseErrorList& errors, QList<ParsedCommand>& records);
  bool resolveIncludes(const QString& text, ParseErrorList& errors,
                       const QList<ParsedCommand>& records, QStringList& includes);
  // Only a relative name whose cleaned path stays inside a search folder, and
  // names a regular file there, resolves; anything else is "File N incorrect".
  void resolveInclude(const ParsedCommand& record, ParseErrorList& errors, QStringList& includes);

  QStringList& namedList(const QString& name);
  bool hasNamedList(const QString& name) const;

  static QStringList commandKeywords();
  static QStringList declarationKeywords();
  static QStringList extendedDeclarationKeywords();
  static QStringList languageCodes();

private:
  // Both public forms; `overloads` is null for the first.
  bool parse(const QString& path, QList<ParsedCommand>& records, QList<Error>& errors,
             QStringList& includes, bool* overloads);

  QList<QDir> searchFolders;
  QMap<QString, QStringList> namedLists;
};

}  // namespace Dialog
}  // namespace ZE
