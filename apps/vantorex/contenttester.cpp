#include "contenttester.h"

#include <QFile>
#include <algorithm>
#include <cctype>
#include <exception>
#include <optional>
#include <ostream>
#include <utility>

#include <sys/mman.h>
#include <sys/stat.h>

#include "compiler/ruletree.h"
#include "elements/dlgelementmanager.h"
#include "folderlisting.h"
#include "memorylimits.h"
#include "pathtext.h"
#include "model/topicsentences.h"
#include "topicchanges.h"
#include "topicreadahead.h"
#include "xu/bytepath.h"
#include "xu/logstream.h"

namespace ZE {
namespace Dialog {

static xu::log::CategoryHandle kLog = xu::log::addCategory("Dialog.ContentTester");

namespace {

// The line (from 1) of the first bytes that are not UTF-8, 0 when every
// byte is: the parser reads such bytes as replacement characters.
int firstLineNotUtf8(const QByteArray& bytes) {
  // Most topics are plain ASCII, which is UTF-8 throughout.
  if (std::none_of(bytes.cbegin(), bytes.cend(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    return 0;
  const QList<QByteArray> lines = bytes.split('\n');
  for (int i = 0; i < lines.size(); ++i) {
    QByteArray line = lines.at(i);
    if (i == 0 && line.startsWith("\xEF\xBB\xBF")) line.remove(0, 3);  // a byte-order mark
    if (QString::fromUtf8(line.constData(), line.size()).toUtf8() != line) return i + 1;
  }
  return 0;
}

// Whether a file holds nothing but blanks and line breaks (and a
// byte-order mark).
bool isBlank(const QByteArray& bytes) {
  const int start = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
  return std::all_of(bytes.cbegin() + start, bytes.cend(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// An error's text on one line (runs of blanks and line breaks as one
// space), composed inside the log stream: composing it may fail when memory
// ran out, which is what the error often says, and the stream cuts the line
// there rather than throwing.
struct OneLine {
  const char* text;
};

std::ostream& operator<<(std::ostream& stream, OneLine line) {
  const auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  bool blank = false;
  bool any = false;
  for (const char* text = line.text; *text; ++text) {
    if (isBlank(*text)) {
      blank = any;
      continue;
    }
    if (blank) stream << ' ';
    stream << *text;
    blank = false;
    any = true;
  }
  return stream;
}

// What a refusal says of a sentence file that is another's under a path of
// its own; nothing when the paths are the same.
struct SameFileAs {
  const QByteArray& path;
  const QByteArray& earlier;
};

std::ostream& operator<<(std::ostream& stream, SameFileAs same) {
  if (same.path != same.earlier) stream << "it is the same file as " << shownPath(same.earlier) << ": ";
  return stream;
}

}  // namespace

ContentTester::ContentTester(bool dynamicRules)
    : model(DataManagerPtr(), ServicePtr(), ServicePtr()) {
  DialogModel::setDynamicRules(dynamicRules);
}

ContentTester::ContentTester(const DialogModel& suppliedModel, bool dynamicRules)
    : model(suppliedModel), topics(model.getTopics(QStringLiteral("frf"))), modelSupplied(1) {
  DialogModel::setDynamicRules(dynamicRules);
}

ContentTester::~ContentTester() = default;

QList<QByteArray>& ContentTester::rootDirs() {
  static QList<QByteArray> dirs;
  return dirs;
}

qint64 ContentTester::generateSentences(const QString& language, const QByteArray& outputRoot, int limit) {
  const QList<QByteArray> files = getTopFilesPath(language);
  const int n = files.size();
  const int firstFile = sentenceQueue.size();
  {
    // Parsing needs nothing of the model: the next files are parsed while
    // this one loads. Under a limit on memory the threads' reserves would
    // count (see memorylimits.h): each file is then parsed, loaded and
    // written in turn, which fits wherever the run's data does.
    const bool threads = !memoryIsLimited();
    if (!threads && n > TopicReadAhead::kFewFiles)
      XU_LOG_INFO(kLog) << "Memory is limited: each topic file is parsed, loaded and written in turn";
    TopicReadAhead reader(files, [this](const QByteArray& path) { return parse(path); }, threads);
    const auto changesLoaded = [this](const QList<ParsedCommand>& records) {
      return mayChangeLoadedTopics(records, [this](const QString& name, const QString& language) {
        return model.getElementManager()->hasConcept(name, language);
      });
    };
    // Whatever ends the run early, the files handed over are written (or
    // their temporary files removed) before it goes on up.
    struct Finish {
      SentenceFileQueue& queue;
      ~Finish() {
        if (std::uncaught_exceptions() > 0) queue.finish();
      }
    } finishFirst{sentenceQueue};
    QList<ParsedCommand> commands = n > 0 ? reader.next() : QList<ParsedCommand>();
    for (int i = 0; i < n; ++i) {
      XU_LOG_INFO(kLog) << (i + 1) << "/" << n;
      QList<ParsedCommand> next = i + 1 < n ? reader.next() : QList<ParsedCommand>();
      // Whether the next topic may change what the set-up of the topics
      // before it reads: asked once this one is loaded.
      std::optional<bool> nextChanges;
      const auto changesNext = [&] {
        if (!nextChanges) nextChanges = i + 1 < n && changesLoaded(next);
        return *nextChanges;
      };
      // Written here: every file of a run too short to read ahead, and a file
      // whose set-up the next topic would wait for.
      try {
        xProcessFile(files.at(i), commands, language, outputRoot, limit,
                     [&] { return reader.readsAhead() && !changesNext(); });
      } catch (const std::exception& error) {
        // Past the loading (which reports its own failures): handing the
        // sentence file on ran out of memory.
        XU_LOG_ERROR(kLog) << "Cannot write the sentences of " << shownPath(files.at(i)) << ": "
                           << OneLine{error.what()};
        ++failures;
      }
      reader.giveBack(std::move(commands));
      // The topics loaded so far are set up on the queue's threads meanwhile:
      // what that reads is left as it is, or the set-up over first.
      sentenceQueue.settle(changesNext());
      commands = std::move(next);
    }
  }
  sentenceQueue.finish();
  qint64 total = 0;
  for (int file = firstFile; file < sentenceQueue.size(); ++file) {
    const qint64 written = sentenceQueue.written(file);
    if (written < 0)
      ++failures;
    else
      total += written;
  }
  XU_LOG_INFO(kLog) << total << " sentences generated";
  return total;
}

void ContentTester::xProcessFile(const QByteArray& path, const QList<ParsedCommand>& commands, const QString& language,
                                 const QByteArray& outputRoot, int limit, const std::function<bool()>& ahead) {
  const boost::shared_ptr<RuleTree> before = model.getCurrentRuleTree();
  boost::shared_ptr<RuleTree> topic;
  if (!xLoad(path, commands, topic)) return;
  if (!topic || topic == before) {
    // A file that opens no topic of its own (a redirection file): writing
    // here would overwrite the previous topic's sentence file.
    XU_LOG_INFO(kLog) << shownPath(path) << " opens no topic: no sentence file";
    return;
  }
  if (!isSafeTopicName(topic->getName())) {
    XU_LOG_ERROR(kLog) << "Refusing the topic name \"" << topic->getName() << "\" of " << shownPath(path)
                       << ": it cannot name a sentence file in " << shownPath(outputRoot) << language
                       << " (empty, a path separator or a control character)";
    ++failures;
    return;
  }
  // The output root stays the bytes given; the part the topic names is
  // encoded as every sentence file's name always was.
  const QByteArray out = outputRoot + QFile::encodeName(language + QLatin1Char('/') + topic->getName() +
                                                        QLatin1Char('_') + language + QStringLiteral(".slm"));
  // Two topics whose files are one (the same name, a link, a second name of
  // the file): the later one would replace the earlier one's sentences
  // without a word. Looked up here, in the order the topics load, so which
  // one is first never depends on the writing threads.
  const SentenceFileClaims::Lookup lookup = sentenceFiles.find(out);
  if (lookup.earlier >= 0) {
    const SentenceFileClaims::Claim& claimed = sentenceFiles.at(lookup.earlier);
    sentenceQueue.finish();
    const bool written = claimed.file >= 0 && sentenceQueue.written(claimed.file) >= 0;
    XU_LOG_ERROR(kLog) << "Not writing " << shownPath(out) << " for " << shownPath(path) << ": "
                       << SameFileAs{out, claimed.sentenceFile} << "the topic \"" << claimed.topicName << "\" of "
                       << shownPath(claimed.topicFile)
                       << (written ? " was written there already" : " was to be written there (and could not be)");
    ++failures;
    return;
  }
  // The file's name selected it; its sentences are written for that
  // language, tagged with the one its topic declares.
  if (topic->getLanguage() != language)
    XU_LOG_WARNING(kLog) << shownPath(path) << " declares the language " << topic->getLanguage() << ", not "
                         << language << " as its name says: its sentences go to " << shownPath(out);
  // A file that cannot be told from the earlier ones is not written: the
  // writer would have failed on it for the same reason, unless that reason
  // has passed, and then it might have been one of them.
  if (lookup.unknown) {
    XU_LOG_ERROR(kLog) << "Cannot open " << shownPath(out) << " for writing: " << lookup.reason;
    sentenceFiles.claim(lookup, SentenceFileClaims::Claim{out, path, topic->getName(), -1});
    ++failures;
    return;
  }
  // Set up and written on the queue's threads while the next topics load
  // (one whose walks read the model as they go comes back to be written
  // here before anything changes them).
  std::unique_ptr<TopicSentences> sentences(new TopicSentences(out, topic, limit));
  const int file = ahead() ? sentenceQueue.add(std::move(sentences)) : sentenceQueue.writeHere(*sentences);
  sentenceFiles.claim(lookup, SentenceFileClaims::Claim{out, path, topic->getName(), file});
}

bool ContentTester::xLoad(const QByteArray& path, const QList<ParsedCommand>& commands,
                          boost::shared_ptr<RuleTree>& topic) {
  if (commands.isEmpty()) {
    ++failures;
    return false;
  }
  logRoom.take();
  try {
    topic = model.execute(commands);
    return true;
  } catch (const std::exception& error) {
    // Out of memory, the message could not be composed: the room kept for
    // it is given back first (taken again by the next load).
    logRoom.release();
    XU_LOG_ERROR(kLog) << "Cannot load " << shownPath(path) << ": " << OneLine{error.what()};
    ++failures;
    return false;
  }
}

void ContentTester::LogRoom::take() {
  if (mapped) return;
  void* const room = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  mapped = room == MAP_FAILED ? nullptr : room;
}

void ContentTester::LogRoom::release() {
  if (mapped) ::munmap(mapped, kBytes);
  mapped = nullptr;
}

QList<QByteArray> ContentTester::getTopFilesPath(const QString& language) {
  const QByteArray suffix = QFile::encodeName(language + QStringLiteral(".top"));
  QList<QByteArray> result;
  const QList<QByteArray> dirs = rootDirs();
  for (const QByteArray& dir : dirs) {
    const QByteArray root = QByteArray::fromStdString(xu::absoluteBytePath(dir.toStdString()));
    XU_LOG_INFO(kLog) << "Root dir: " << shownPath(root);
    struct stat rootStatus {};
    const bool exists = ::stat(root.constData(), &rootStatus) == 0;
    if (!exists || !S_ISDIR(rootStatus.st_mode)) {
      XU_LOG_ERROR(kLog) << "The topic folder " << shownPath(dir) << (exists ? " is not a folder" : " does not exist");
      ++failures;
      continue;
    }
    const FolderListing listing = listFolderFiles(root);
    for (const QString& unreadable : listing.unreadable) {
      XU_LOG_ERROR(kLog) << "Cannot read the folder " << unreadable;
      ++failures;
    }
    const auto isTopicName = [&suffix](const QByteArray& path) {
      return path.mid(path.lastIndexOf('/') + 1).endsWith(suffix);
    };
    // A name taken as a topic that leads to no file to read is a topic
    // skipped, not one the folder lacks.
    for (const FolderListing::NotFile& entry : listing.notFiles) {
      if (!isTopicName(entry.path)) continue;
      XU_LOG_ERROR(kLog) << "Skipping " << shownPath(entry.path) << ": cannot be read: " << entry.reason;
      ++failures;
    }
    for (const QByteArray& file : listing.files) {
      const QByteArray fileName = file.mid(file.lastIndexOf('/') + 1);
      if (!fileName.endsWith(suffix)) continue;
      if (fileName.startsWith("lexicon_"))
        result.prepend(file);
      else
        result.append(file);
    }
  }
  // Callers that loop over languages may ask for one a folder does not have:
  // worth a warning, not a failure.
  if (result.isEmpty()) {
    QStringList shown;
    for (const QByteArray& dir : dirs) shown.append(decodedPath(dir));
    XU_LOG_WARNING(kLog) << "No topic file of the language " << language << " in "
                         << (dirs.isEmpty() ? QStringLiteral("no folder (none was given)")
                                            : shown.join(QStringLiteral(", ")));
  }
  return result;
}

QList<ParsedCommand> ContentTester::parse(const QByteArray& path) {
  QList<ParsedCommand> commands;
  QList<Error> errors;
  QList<QByteArray> includes;
  // The file is read once, for the parser and for the check of its bytes.
  QByteArray content;
  QString reason;
  if (!DialogParser::readFile(path, content, &reason)) {
    XU_LOG_ERROR(kLog) << "Skipping " << shownPath(path) << ": cannot be read: " << reason;
    return commands;
  }
  // The parser would name the end of an empty file as an unexpected token.
  if (isBlank(content)) {
    XU_LOG_ERROR(kLog) << "Skipping " << shownPath(path) << ": the file is empty";
    return commands;
  }
  const int line = firstLineNotUtf8(content);
  const bool parsed = parser.parseRead(path, std::move(content), commands, errors, includes);
  if (parsed && errors.isEmpty()) {
    if (line > 0)
      XU_LOG_WARNING(kLog) << shownPath(path) << ": line " << line << " is not valid UTF-8; its words may differ";
    return commands;
  }
  const QString message = errors.isEmpty() ? QStringLiteral("cannot be parsed") : errors.last().getMessage().trimmed();
  XU_LOG_ERROR(kLog) << "Skipping " << shownPath(path) << ": " << message;
  return QList<ParsedCommand>();
}

bool ContentTester::isSafeTopicName(const QString& name) {
  // "." and ".." are no path here: the file is "._<language>.slm".
  if (name.isEmpty()) return false;
  for (const QChar c : name) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\')) return false;
    if (c.category() == QChar::Other_Control) return false;
  }
  return true;
}

}  // namespace Dialog
}  // namespace ZE
