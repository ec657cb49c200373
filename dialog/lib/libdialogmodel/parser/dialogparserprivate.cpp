#include "parser/dialogparserprivate.h"

#include <QFile>
#include <QDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "parser/topicgrammar.h"
#include "xu/bytepath.h"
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

// The identity of a folder in the search list: the device and inode of an
// existing folder (one status look-up, where resolving its canonical path
// takes one per path component), or, for a folder that does not exist, its
// cleaned absolute path (which starts with a slash, so it never equals the
// other form). `missing` holds folders already found absent: a path under
// one of them is absent too, with no look-up.
QByteArray folderKey(const QByteArray& absolute, QSet<QByteArray>* missing) {
  if (missing) {
    if (missing->contains(absolute)) return absolute;
    for (int slash = absolute.lastIndexOf('/'); slash > 0; slash = absolute.lastIndexOf('/', slash - 1)) {
      if (missing->contains(absolute.left(slash))) return absolute;
    }
  }
  struct stat info;
  if (::stat(absolute.constData(), &info) == 0) {
    return QByteArray::number(static_cast<qulonglong>(info.st_dev)) + ':' +
           QByteArray::number(static_cast<qulonglong>(info.st_ino));
  }
  if (missing) missing->insert(absolute);
  return absolute;
}


// The absolute, cleaned folder of a file's path, by its bytes.
QByteArray folderOf(const QByteArray& path) {
  const int slash = path.lastIndexOf('/');
  const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
  return QByteArray::fromStdString(xu::absoluteBytePath(folder.toStdString()));
}

// True when decoding `bytes` as UTF-8 and encoding the text again gives the
// same bytes: shortest forms of scalar values only, no surrogates and no
// noncharacters (which a decoder may replace).
bool isStableUtf8(const QByteArray& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  const auto* const end = p + bytes.size();
  while (p < end) {
    // ASCII, eight bytes at a time
    while (end - p >= 8) {
      quint64 word;
      std::memcpy(&word, p, sizeof word);
      if (word & 0x8080808080808080ull) break;
      p += 8;
    }
    if (p == end) break;
    const unsigned lead = *p;
    if (lead < 0x80) {
      ++p;
      continue;
    }
    int extra = 0;
    char32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      code = lead & 0x07;
    } else {
      return false;
    }
    if (end - p <= extra) return false;
    for (int i = 1; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      code = (code << 6) | (p[i] & 0x3F);
    }
    if ((extra == 2 && code < 0x800) || (extra == 3 && (code < 0x10000 || code > 0x10FFFF)))
      return false;
    if ((code >= 0xD800 && code <= 0xDFFF) || (code >= 0xFDD0 && code <= 0xFDEF) ||
        (code & 0xFFFE) == 0xFFFE)
      return false;
    p += extra + 1;
  }
  return true;
}

// Eight bytes at a time (bytes equal to the one looked for become zero bytes).
constexpr quint64 kOnes = 0x0101010101010101ull;
constexpr quint64 kHighs = 0x8080808080808080ull;

// The high bit of the first byte of `word` equal to `byte` is set (bits above
// it may be set too, those below are clear); zero when there is none.
inline quint64 bytesEqual(quint64 word, unsigned char byte) {
  const quint64 x = word ^ (kOnes * byte);
  return (x - kOnes) & ~x & kHighs;
}

// Index, in memory order, of the first byte `bytesEqual` found.
inline int firstByte(quint64 found) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
  return __builtin_ctzll(found) / 8;
#else
  Q_UNUSED(found);
  return 0;  // the bytes then go one at a time
#endif
}

int countCommas(const char* in, const char* end) {
  int count = 0;
  for (; end - in >= 8; in += 8) {
    quint64 word;
    std::memcpy(&word, in, sizeof word);
    const quint64 x = word ^ (kOnes * ',');
    // exactly one bit per comma, the high bit of its byte
    const quint64 commas = ~(((x & ~kHighs) + ~kHighs) | x) & kHighs;
    count += static_cast<int>(((commas >> 7) * kOnes) >> 56);
  }
  return count + static_cast<int>(std::count(in, end, ','));
}

}  // namespace

DialogParserPrivate::DialogParserPrivate() : defaults(xSharedDefaults()) {}

DialogParserPrivate::DialogParserPrivate(BuildDefaults) : defaults(std::make_shared<DefaultFolders>()) {
  xAddDefaultFolders();
}

void DialogParserPrivate::xAddDefaultFolders() {
  const QByteArray user = QByteArray::fromStdString(xu::path::userWritableDataPath(std::string(), std::string()));
  addSearchDirectory(QByteArray());
  if (user.isEmpty()) return;  // no user data folder (no home folder)
  // The application folders share one parent: when it is absent, none of them
  // needs a look-up of its own.
  QSet<QByteArray> missing;
  folderKey(QByteArray::fromStdString(xu::cleanBytePath(user.toStdString() + "/PackageManager/apps")), &missing);
  for (const char* folder : kApplicationFolders) xAddFolder(user + folder, true, &missing);
}

std::shared_ptr<const DialogParserPrivate::DefaultFolders> DialogParserPrivate::xSharedDefaults() {
  // The defaults depend only on the data paths (and, for a relative one, on
  // the current folder): resolving them takes some twenty file-system
  // look-ups, too many to repeat for every parser.
  // The key is the settings as they come (no text conversions): every new
  // parser builds it.
  const auto isRelative = [](const std::string& path) { return path.empty() || path.front() != '/'; };
  const std::string user = xu::path::userWritableDataPath(std::string(), std::string());
  const std::string prefix = xu::path::sdkPrefix();
  bool relative = isRelative(user) || isRelative(prefix);
  std::string setting = user;
  setting += '\0';
  setting += prefix;
  for (const std::string& folder : xu::path::dataPaths(std::string(), false)) {
    setting += '\0';
    setting += folder;
    relative = relative || isRelative(folder);
  }
  if (relative) {
    setting += '\0';
    setting += xu::absoluteBytePath(".");
  }
  static std::mutex mutex;
  static std::string cachedSetting;
  static std::shared_ptr<const DefaultFolders> cached;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (cached && cachedSetting == setting) return cached;
  }
  DialogParserPrivate builder{BuildDefaults()};
  auto built = std::make_shared<DefaultFolders>();
  built->folders = builder.frontFolders + builder.backFolders;
  built->keys = builder.folderKeys;
  built->known = builder.knownPaths;
  std::lock_guard<std::mutex> lock(mutex);
  cachedSetting = setting;
  cached = built;
  return built;
}

QList<QByteArray> DialogParserPrivate::searchDirectories() const {
  return frontFolders + defaults->folders + backFolders;
}

void DialogParserPrivate::addSearchDirectory(const QByteArray& path) {
  if (path.isEmpty()) {
    QSet<QByteArray> missing;
    for (const std::string& folder : xu::path::dataPaths(std::string(), false))
      xAddFolder(QByteArray::fromStdString(folder) + "/dialog/concept/", false, &missing);
    xAddFolder(QByteArray::fromStdString(xu::path::sdkPrefix()) + "/share/bexor/dialog/concept", false, &missing);
    return;
  }
  xAddFolder(path, true);
}

void DialogParserPrivate::xAddFolder(const QByteArray& path, bool inFront, QSet<QByteArray>* missing) {
  const QByteArray absolute = QByteArray::fromStdString(xu::absoluteBytePath(path.toStdString()));
  if (inFront && (knownPaths.contains(absolute) || defaults->known.contains(absolute))) return;
  knownPaths.insert(absolute);
  const QByteArray key = folderKey(absolute, missing);
  // Kept as given (a relative folder is looked in from the current folder of
  // the moment), without a trailing "/" to join names to.
  QByteArray folder = path;
  while (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
  if (inFront) {
    if (folderKeys.contains(key) || defaults->keys.contains(key)) return;
    frontFolders.prepend(folder);
  } else {
    // The data folders are appended as they come, like the list they come from.
    backFolders.append(folder);
  }
  folderKeys.insert(key);
}

bool DialogParserPrivate::parse(const QByteArray& path, QList<ParsedCommand>& records,
                                QList<Error>& errors, QList<QByteArray>& includes) {
  return parse(path, records, errors, includes, nullptr);
}

bool DialogParserPrivate::parse(const QByteArray& path, QList<ParsedCommand>& records,
                                QList<Error>& errors, QList<QByteArray>& includes, bool& overloads) {
  return parse(path, records, errors, includes, &overloads);
}

bool DialogParserPrivate::parse(const QByteArray& path, QList<ParsedCommand>& records,
                                QList<Error>& errors, QList<QByteArray>& includes, bool* overloads) {
  addSearchDirectory(folderOf(path));
  QByteArray content;
  if (!readFile(path, content)) {
    const QString shown = QFile::decodeName(path);
    XU_LOG_ERROR(kLog) << "Fail to load: " << shown;
    // Also an error record: a caller that judges by the error list must not
    // take an unreadable file for an empty topic.
    errors.append(Error(QStringLiteral("Fail to load: ") + shown, shown, 0, -1));
    return false;
  }
  return xParseContent(std::move(content), records, errors, includes, overloads);
}

// One open, one status for the size, reads to the end (QFile asks for the
// status three times, a good part of a small topic's cost).
bool DialogParserPrivate::readFile(const QByteArray& path, QByteArray& content, QString* reason) {
  const auto fail = [&](int errorNumber) {
    content.clear();
    if (reason) *reason = QString::fromLocal8Bit(std::strerror(errorNumber));
    return false;
  };
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  constexpr qint64 kMaxBytes = INT_MAX - 64;
  struct stat info;
  int failure = 0;
  if (::fstat(fd, &info) != 0)
    failure = errno;
  else if (S_ISDIR(info.st_mode))
    failure = EISDIR;
  else if (info.st_size >= kMaxBytes)
    failure = EFBIG;
  qint64 filled = 0;
  if (failure == 0) {
    // One byte more than the size: a file read whole then ends with a read
    // of nothing, and one that grew meanwhile is read to its new end.
    content.resize(static_cast<int>((S_ISREG(info.st_mode) ? info.st_size : 4095) + 1));
    for (;;) {
      if (filled == content.size()) {
        if (filled >= kMaxBytes) {
          failure = EFBIG;
          break;
        }
        content.resize(static_cast<int>(std::min(kMaxBytes, 2 * filled)));
      }
      const ssize_t got = ::read(fd, content.data() + filled, static_cast<size_t>(content.size() - filled));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) failure = errno;
      if (got <= 0) break;
      filled += got;
    }
  }
  ::close(fd);
  if (failure != 0) return fail(failure);
  content.truncate(static_cast<int>(filled));
  return true;
}

bool DialogParserPrivate::parseRead(const QByteArray& path, QByteArray content, QList<ParsedCommand>& records,
                                    QList<Error>& errors, QList<QByteArray>& includes) {
  addSearchDirectory(folderOf(path));
  return xParseContent(std::move(content), records, errors, includes, nullptr);
}

bool DialogParserPrivate::parseContent(const QByteArray& content, QList<ParsedCommand>& records,
                                       QList<Error>& errors, QList<QByteArray>& includes,
                                       bool* overloads) {
  return xParseContent(content, records, errors, includes, overloads);
}

bool DialogParserPrivate::xParseContent(QByteArray content, QList<ParsedCommand>& records,
                                        QList<Error>& errors, QList<QByteArray>& includes,
                                        bool* overloads) {
  QByteArray normalised = normaliseContent(content);
  content = QByteArray();  // a large topic should not be held twice

  ParseErrorList collector;
  TopicGrammar grammar;
  if (!xRunGrammar(grammar, std::move(normalised), nullptr, collector)) {
    errors.append(collector.getErrors());
    return false;
  }
  // Only the declarations at the head of a topic can be "OVERLOAD" or
  // "INCLUDE" records: the rest need not be looked at.
  const QList<ParsedCommand> declarations = grammar.currentRecords().mid(0, grammar.declarationCount());
  if (overloads) *overloads = overload(declarations);
  if (records.isEmpty())
    records = grammar.takeRecords();
  else
    records.append(grammar.takeRecords());
  resolveIncludes(QString(), collector, declarations, includes);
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

QByteArray DialogParserPrivate::normaliseContent(const QByteArray& content) {
  // Invalid UTF-8 is first read the way the decoder reads it, so the text is
  // the same as when decoded; valid UTF-8 (nearly always) needs no decoding.
  // Decoding drops a leading byte-order mark and the text loses one more, so
  // up to two marks go.
  const bool stable = isStableUtf8(content);
  const QByteArray text =
      stable ? content : QString::fromUtf8(content.constData(), content.size()).toUtf8();
  const char* in = text.constData();
  const char* const end = text.constData() + text.size();
  for (int marks = stable ? 2 : 1; marks > 0 && end - in >= 3 && std::memcmp(in, "\xEF\xBB\xBF", 3) == 0;
       --marks)
    in += 3;

  QByteArray result(static_cast<int>(end - in) + 2 * countCommas(in, end) + 1, Qt::Uninitialized);
  char* out = result.data();
  for (; in < end; ++in) {
    // Runs of bytes that stay as they are go eight at a time, up to the first
    // byte that may change.
    while (end - in >= 8) {
      quint64 word;
      std::memcpy(&word, in, sizeof word);
      const quint64 found = bytesEqual(word, ',') | bytesEqual(word, '\r') | bytesEqual(word, 0xE3);
      if (found == 0) {
        std::memcpy(out, &word, sizeof word);
        in += 8;
        out += 8;
        continue;
      }
      const int run = firstByte(found);
      std::memcpy(out, in, run);
      in += run;
      out += run;
      break;
    }
    if (in == end) break;
    const char c = *in;
    if (c == ',') {
      *out++ = ' ';
      *out++ = ',';
      *out++ = ' ';
    } else if (c == '\r' && in + 1 < end && in[1] == '\n') {
      // a Windows line end is one newline
    } else if (c == '\xE3' && end - in >= 3 && in[1] == '\x80' && in[2] == '\x80') {
      *out++ = ' ';  // ideographic space
      in += 2;
    } else {
      *out++ = c;
    }
  }
  *out++ = '\n';
  result.truncate(static_cast<int>(out - result.constData()));
  return result;
}

bool DialogParserPrivate::parseText(const QString& text, ParseErrorList& errors,
                                    QList<ParsedCommand>& records) {
  TopicGrammar grammar;
  if (!xRunGrammar(grammar, text.toUtf8(), &text, errors)) return false;
  records.append(grammar.takeRecords());
  return true;
}

bool DialogParserPrivate::xRunGrammar(TopicGrammar& grammar, QByteArray text, const QString* source,
                                      ParseErrorList& errors) {
  if (grammar.runGrammar(std::move(text))) return true;
  errors = grammar.currentErrors();
  errors.commitError();
  // Decoding the text is only needed to place the error.
  errors.formatErrors(source ? *source : grammar.sourceText());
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
                                          QList<QByteArray>& includes) {
  for (const ParsedCommand& record : records) {
    if (record.name == QLatin1String("INCLUDE")) resolveInclude(record, errors, includes);
  }
  return true;
}

void DialogParserPrivate::resolveInclude(const ParsedCommand& record, ParseErrorList& errors,
                                         QList<QByteArray>& includes) {
  const QString name = record.getArgument(0);
  const QString cleaned = QDir::cleanPath(name);
  // A topic file names its includes relative to the search folders; an
  // absolute name or one that climbs out of the folder never matches.
  const bool inside = !name.isEmpty() && QDir::isRelativePath(name) &&
                      cleaned != QLatin1String(".") && cleaned != QLatin1String("..") &&
                      !cleaned.startsWith(QLatin1String("../"));
  if (inside) {
    // The name is text; the folders are bytes, joined to its encoding.
    const QByteArray relative = QFile::encodeName(cleaned);
    const QList<QByteArray>* const lists[] = {&frontFolders, &defaults->folders, &backFolders};
    for (const QList<QByteArray>* list : lists) {
      for (const QByteArray& folder : *list) {
        const QByteArray candidate = (folder.endsWith('/') ? folder : folder + '/') + relative;
        struct stat info;
        if (::stat(candidate.constData(), &info) == 0 && S_ISREG(info.st_mode)) {
          includes.append(candidate);
          return;
        }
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
