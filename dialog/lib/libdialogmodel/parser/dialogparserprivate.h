#pragma once
// DialogParserPrivate: the working part of DialogParser. It owns the include
// search folders and runs one topic through decoding, normalisation, the
// grammar and include resolution.
//
// Paths are the file system's bytes (`QByteArray`), never decoded: a folder
// whose name is not UTF-8 is searched, and a topic in it read, as it stands.
// A path given as a `QString` stands for its encoding (`QFile::encodeName`),
// as do the include names a topic's text gives.
// The search folders only grow: every parsed file's folder is put in front
// (once), so the folders of earlier files stay searched, most recent first.
// Two paths are one folder when they name the same file-system object (device
// and inode; for a folder that does not exist, its cleaned absolute path
// stands in); each path is
// looked at on the file system once, so a parse in a known folder touches
// nothing but its file and its includes. The default folders (application and
// data folders) are resolved once per process for each setting of the data
// paths and shared by every parser; a folder's identity is taken when it is
// first resolved. Includes are located, never read.
// Every parse uses its own TopicGrammar, so parses are independent of each
// other.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

#include "parser/error.h"
#include "parser/parsedcommand.h"
#include "parser/parseerrorlist.h"

namespace ZE {
namespace Dialog {

class TopicGrammar;

class DialogParserPrivate {
public:
  // Builds the default search folders from the platform's data paths.
  DialogParserPrivate();

  // Empty path: appends every data folder's "dialog/concept/" and the
  // installation's concept folder. Otherwise puts the folder in front unless
  // an equal folder is already listed.
  void addSearchDirectory(const QByteArray& path);
  // In search order: folders added in front, the defaults, folders appended;
  // each as it was added, a trailing "/" left out.
  QList<QByteArray> searchDirectories() const;

  // The folders every parser starts with, shared (see the class comment).
  struct DefaultFolders {
    QList<QByteArray> folders;  // in search order
    QSet<QByteArray> keys;      // as folderKeys below
    QSet<QByteArray> known;     // as knownPaths below
  };

  // Reads and parses the file at `path`; appends to the three lists. An
  // unreadable file is logged and reported as an Error.
  bool parse(const QByteArray& path, QList<ParsedCommand>& records, QList<Error>& errors,
             QList<QByteArray>& includes);
  // As above; after a successful grammar run `overloads` tells whether the
  // topic declares that it overloads itself.
  bool parse(const QByteArray& path, QList<ParsedCommand>& records, QList<Error>& errors,
             QList<QByteArray>& includes, bool& overloads);
  // Reads the whole file: false when it cannot be opened or read, is a
  // folder, or is too large for one byte array (`reason`, when given, says
  // which in the system's words).
  static bool readFile(const QByteArray& path, QByteArray& content, QString* reason = nullptr);
  // The first `parse` of the bytes `readFile` gave for `path`.
  bool parseRead(const QByteArray& path, QByteArray content, QList<ParsedCommand>& records,
                 QList<Error>& errors, QList<QByteArray>& includes);
  // Parses topic bytes as read from a file (UTF-8, optional byte-order mark).
  bool parseContent(const QByteArray& content, QList<ParsedCommand>& records,
                    QList<Error>& errors, QList<QByteArray>& includes, bool* overloads = nullptr);

  // True when an "OVERLOAD" record names the topic of the list's "newTopic".
  bool overload(const QList<ParsedCommand>& records) const;

  // Reads CR LF as one newline, appends a newline, turns U+3000 into a blank
  // and sets every comma apart.
  static QString normalise(const QString& text);
  // The UTF-8 of `normalise` applied to the decoded content, leading
  // byte-order mark dropped, in one pass over the bytes; invalid UTF-8 reads
  // as the decoder reads it (replacement characters).
  static QByteArray normaliseContent(const QByteArray& content);
  // Runs the grammar; on success appends the records, on failure leaves one
  // formatted error in `errors`.
  bool parseText(const QString& text, ParseErrorList& errors, QList<ParsedCommand>& records);
  bool resolveIncludes(const QString& text, ParseErrorList& errors,
                       const QList<ParsedCommand>& records, QList<QByteArray>& includes);
  // Only a relative name whose cleaned path stays inside a search folder, and
  // names a regular file there, resolves; anything else is "File N incorrect".
  void resolveInclude(const ParsedCommand& record, ParseErrorList& errors, QList<QByteArray>& includes);

  QStringList& namedList(const QString& name);
  bool hasNamedList(const QString& name) const;

  static QStringList commandKeywords();
  static QStringList declarationKeywords();
  static QStringList extendedDeclarationKeywords();
  static QStringList languageCodes();

private:
  // Both public forms; `overloads` is null for the first.
  bool parse(const QByteArray& path, QList<ParsedCommand>& records, QList<Error>& errors,
             QList<QByteArray>& includes, bool* overloads);
  bool xParseContent(QByteArray content, QList<ParsedCommand>& records, QList<Error>& errors,
                     QList<QByteArray>& includes, bool* overloads);
  // Puts the folder in front (`inFront`) or at the back unless one naming the
  // same folder is listed. `missing` remembers folders found absent during
  // one batch of additions, so their sub-folders need no look-up.
  // Runs the grammar over UTF-8 text; on failure leaves one formatted error in
  // `errors`, placed in `source` (the decoded text; null: decoded here).
  bool xRunGrammar(TopicGrammar& grammar, QByteArray text, const QString* source,
                   ParseErrorList& errors);
  void xAddFolder(const QByteArray& path, bool inFront, QSet<QByteArray>* missing = nullptr);

  // Builds the defaults themselves, on top of an empty list.
  struct BuildDefaults {};
  explicit DialogParserPrivate(BuildDefaults);
  void xAddDefaultFolders();
  static std::shared_ptr<const DefaultFolders> xSharedDefaults();

  std::shared_ptr<const DefaultFolders> defaults;
  QList<QByteArray> frontFolders;  // added in front, most recent first; searched before the defaults
  QList<QByteArray> backFolders;   // appended after the defaults
  // Of the folders added to this parser (the defaults hold their own):
  QSet<QByteArray> folderKeys;  // device and inode (or cleaned absolute path) of each listed folder
  QSet<QByteArray> knownPaths;  // every cleaned absolute path already added, listed or not
  QMap<QString, QStringList> namedLists;
};

}  // namespace Dialog
}  // namespace ZE
