#include "parser/dialogparserprivate.h"

#include <QFile>
#include <QFileInfo>

#include "parser/topicgrammar.h"
#include "xu/logstream.h"
#include "xu/path.h"

static xu::log::CategoryHandle kLog = xu::log::addCategory("Dialog.Parser");

namespace ZE {
namespace Dialog {

namespace {

// Application folders searched for includes, relative to the user data folder.
// Put in front one by one, so the last one listed is searched first.
const char* const kApplicationFolders[] = {
    "/PackageManager/apps/dialog_meta/",
    "/PackageManager/apps/dialog_abilities/",
    "/PackageManager/apps/dialog_applauncher/",
    "/PackageManager/apps/dialog_basics/",
    "/PackageManager/apps/dialog_contextual/",
    "/PackageManager/apps/dialog_games/",
    "/PackageManager/apps/dialog_move/",
    "/PackageManager/apps/dialog_tiv_robot/",
    "/PackageManager/apps/dialog_qa/",
    "/PackageManager/apps/dialog_welcome/",
    "/PackageManager/apps/dialog_name/",
    "/PackageManager/apps/dialog_system/",
    "/PackageManager/apps/diaog_touch/",  // misspelt folder of older packages, still searched
    "/PackageManager/apps/dialog_touch/",
    "/PackageManager/apps/dialog_lexicon_output/",
    "/PackageManager/apps/dialog_lexicon/",
    "/PackageManager/apps/",
};

QStringList toList(std::initializer_list<const char*> texts) {
  QStringList list;
  for (const char* text : texts) list.append(QString::fromLatin1(text));
  return list;
}

}  // namespace

DialogParserPrivate::DialogParserPrivate() {
  const QString user = QString::fromStdString(xu::path::userWritableDataPath(std::string(), std::string()));
  addSearchDirectory(QString());
  for (const char* folder : kApplicationFolders) addSearchDirectory(user + QLatin1String(folder));
}

void DialogParserPrivate::addSearchDirectory(const QString& path) {
  if (path.isEmpty()) {
    for (const std::string& folder : xu::path::dataPaths(std::string(), false))
      searchFolders.append(QDir(QString::fromStdString(folder) + QStringLiteral("/dialog/concept/")));
    searchFolders.append(QDir(QString::fromStdString(xu::path::sdkPrefix()) +
                              QStringLiteral("/share/bexor/dialog/concept")));
    return;
  }
  const QDir folder(path);
  if (!searchFolders.contains(folder)) searchFolders.prepend(folder);
}

bool DialogParserPrivate::parse(const QString& path, QList<ParsedCommand>& records,
                                QList<Error>& errors, QStringList& includes) {
  return parse(path, records, errors, includes, nullptr);
}

bool DialogParserPrivate::parse(const QString& path, QList<ParsedCommand>& records,
                                QList<Error>& errors, QStringList& includes, bool& overloads) {
  return parse(path, records, errors, includes, &overloads);
}

bool DialogParserPrivate::parse(const QString& path, QList<ParsedCommand>& records,
                                QList<Error>& errors, QStringList& includes, bool* overloads) {
  addSearchDirectory(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    XU_LOG_ERROR(kLog) << "Fail to load: " << path;
    // Also an error record: a caller that judges by the error list must not
    // take an unreadable file for an empty topic.
    errors.append(Error(QStringLiteral("Fail to load: ") + path, path, 0, -1));
    return false;
  }
  const QByteArray content = file.readAll();
  file.close();
  return parseContent(content, records, errors, includes, overloads);
}

bool DialogParserPrivate::parseContent(const QByteArray& content, QList<ParsedCommand>& records,
                                       QList<Error>& errors, QStringList& includes,
                                       bool* overloads) {
  // Decode the whole content: an embedded NUL byte must not end the text.
  QString text = QString::fromUtf8(content.constData(), content.size());
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  const QString normalised = normalise(text);

  ParseErrorList collector;
  QList<ParsedCommand> own;
  if (!parseText(normalised, collector, own)) {
    errors.append(collector.getErrors());
    return false;
  }
  if (overloads) *overloads = overload(own);
  records.append(own);
  resolveIncludes(normalised, collector, own, includes);
  errors.append(collector.getErrors());
  return true;
}

bool DialogParserPrivate::overload(const QList<ParsedCommand>& records) const {
  QString topic;
  for (const ParsedCommand& record : records) {
    if (record.name == QLatin1String("newTopic")) {
      topic = record.getArgument(0);
      break;
    }
  }
  for (const ParsedCommand& record : records) {
    if (record.name != QLatin1String("OVERLOAD")) continue;
    if (!topic.isEmpty() && record.getArgument(0) == topic) return true;
    XU_LOG_INFO(kLog) << "Topic " << topic << " can't overload the topic " << record.getArgument(0)
                      << " : they should have the same name";
  }
  return false;
}

QString DialogParserPrivate::normalise(const QString& text) {
  QString result = text;
  // A Windows line end is one newline: block bodies (scripts, macros, html,
  // sparql, inference) then carry the same text as in a plain file.
  result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  result.append(QLatin1Char('\n'));
  result.replace(QChar(0x3000), QLatin1Char(' '));
  result.replace(QLatin1Char(','), QStringLiteral(" , "));
  return result;
}

bool DialogParserPrivate::parseText(const QString& text, ParseErrorList& errors,
                                    QList<ParsedCommand>& records) {
  TopicGrammar grammar;
  if (grammar.runGrammar(text)) {
    records.append(grammar.currentRecords());
    return true;
  }
  errors = grammar.currentErrors();
  errors.commitError();
  errors.formatErrors(text);
  if (errors.errorCount() == 0) {
    // The run failed on something other than a syntax error (memory, say):
    // still report it, with the place the scanner had reached.
    const TopicGrammar::ScanState& at = grammar.scanState();
    errors.addError(Error(QStringLiteral("Parser failure at line ") + QString::number(at.firstLine) +
                              QStringLiteral(": ") + grammar.failureReason(),
                          QString(), at.firstPosition, at.firstLine));
  }
  return false;
}

bool DialogParserPrivate::resolveIncludes(const QString& /*text*/, ParseErrorList& errors,
                                          const QList<ParsedCommand>& records,
                                          QStringList& includes) {
  for (const ParsedCommand& record : records) {
    if (record.name == QLatin1String("INCLUDE")) resolveInclude(record, errors, includes);
  }
  return true;
}

void DialogParserPrivate::resolveInclude(const ParsedCommand& record, ParseErrorList& errors,
                                         QStringList& includes) {
  const QString name = record.getArgument(0);
  const QString cleaned = QDir::cleanPath(name);
  // A topic file names its includes relative to the search folders; an
  // absolute name or one that climbs out of the folder never matches.
  const bool inside = !name.isEmpty() && QDir::isRelativePath(name) &&
                      cleaned != QLatin1String(".") && cleaned != QLatin1String("..") &&
                      !cleaned.startsWith(QLatin1String("../"));
  if (inside) {
    for (const QDir& folder : searchFolders) {
      const QFileInfo candidate(folder, cleaned);
      if (candidate.isFile()) {
        includes.append(candidate.filePath());
        return;
      }
    }
  }
  errors.clearPending();
  errors.setError(QStringLiteral("File ") + name + QStringLiteral(" incorrect"), name,
                  record.position, -1);
  errors.commitError();
}

QStringList& DialogParserPrivate::namedList(const QString& name) { return namedLists[name]; }

bool DialogParserPrivate::hasNamedList(const QString& name) const {
  return namedLists.contains(name);
}

QStringList DialogParserPrivate::commandKeywords() {
  return toList({"repeat", "first", "rand", "clear", "sameProposal", "nextProposal",
                 "previousProposal", "goto", "startTag", "start", "stop", "private", "wait",
                 "deactivate", "activate", "stayInScope", "noPick", "noStay", "resetOnFocus",
                 "run", "runTag", "stopTag", "waitTag", "notInEmbeddedASR", "runSound",
                 "startSound", "stopSound", "waitSound", "topic", "topicRandom",
                 "gotoReactivate", "gotoRandom", "topicTag", "call", "pCall", "sCall", "break",
                 "mode"});
}

QStringList DialogParserPrivate::declarationKeywords() {
  return toList({"topic:", "concept:", "language:", "dynamic:", "u:", "u1:", "u2:", "u3:", "u4:",
                 "u5:", "u6:", "e:", "include:", "proposal:"});
}

QStringList DialogParserPrivate::extendedDeclarationKeywords() {
  return toList({"prefix:", "proposal:", "topic:", "concept:", "language:", "dynamic:", "alias:",
                 "include:", "u:", "e:", "u1:", "u2:", "u3:", "u4:", "u5:", "u6:", "ut:",
                 "interpret:"});
}

QStringList DialogParserPrivate::languageCodes() {
  return toList({"grg", "enu", "frf", "jpj", "mnc", "kok", "ged", "iti", "ptp", "ptb", "trt",
                 "arw", "plp", "dun", "dad", "fif", "sws", "rur", "non", "mnt", "czc"});
}

}  // namespace Dialog
}  // namespace ZE
