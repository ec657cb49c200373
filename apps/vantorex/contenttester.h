#pragma once
// ContentTester: the driver of the command-line tool. It finds the topic files
// of one language under the search folders (`rootDirs`), loads them one after
// the other into one dialog model (lexicon topics first, so the others can
// use their concepts) and writes one sentence file per topic:
// <output root><language>/<topic>_<language>.slm.
//
// Paths are the file system's bytes as given (`QByteArray`): the search
// folders, the files found in them, the output root and so the sentence
// files, so a folder whose name is not UTF-8 is reached as it stands; the
// messages show them decoded.
//
// Contract:
// - A topic file that cannot be read, is empty, has a syntax error or fails
//   to load is logged (level 2, with its path and the reason) and skipped;
//   the run goes on. The model is left as the next topics need it, and room
//   is kept for the message of a topic that ran out of memory.
// - Running out of memory past the loading is logged with the topic file's
//   path too; whatever ends a run early, the files handed over to the queue
//   are written first, so none is left as a temporary file.
// - A topic whose name cannot name a file in the output folder (empty, a
//   path separator, a control character) is refused (level 2) and no file
//   is written for it.
// - A topic file whose sentence file is one an earlier file of the run
//   claimed is refused (level 2): two files of one topic name, or paths
//   that links, or a second name of a FIFO or device, make one
//   (SentenceFileClaims).
//   The first file stays; the message names both and says whether the
//   first was written. Which one is first follows the load order, never the
//   writing threads. A sentence file whose place cannot be found (a folder
//   missing, a loop of links, ...) is not written, with the reason, since it
//   cannot be told from the others.
// - A topic folder that does not exist, is not a folder, or holds a folder
//   that cannot be read is reported (level 2) and counted as a failure; no
//   topic file of the language at all is a warning (level 3) only.
// - A topic whose language line differs from the code of its file's name
//   is written as the file's name says, with a warning (level 3) naming
//   both codes.
// - A topic file with bytes that are not UTF-8 is loaded as read, with a
//   warning (level 3) naming its first such line.
// - A sentence file that cannot be written is logged by the model and its
//   sentences are not counted. `hasFailures` tells whether anything was
//   skipped or not written.
// - Nothing creates folders; the output folder must exist.
// - A topic's sentence file is set up and written on threads of their own
//   while the next topics load (see SentenceFileQueue); a topic whose walks
//   read the model as they go is written on the loading thread before
//   anything they read changes. A topic that may change what the set-up of
//   the topics before it reads (see mayChangeLoadedTopics) waits for it;
//   the file before it is written at once. The next
//   files are parsed meanwhile on another thread (TopicReadAhead). A run of
//   a file or two has none of these threads: each file is parsed, loaded
//   and written in turn; nor has a run under a limit on memory
//   (memoryIsLimited), nor one whose threads cannot be had. The files are
//   the ones writing each at once would give; `generateSentences` returns
//   once all are written.
//
// The harness operations (`execute`, the `test*` operations, `compile`,
// `generateBNF`, `initMarkovGenerator`) exercise a model and report through
// the log only (category "Dialog.ContentTester", level 4): timings in
// milliseconds, matching counts, word counts. They keep the topics they load
// (or, for a tester built over a caller's model, that model's "frf" topics)
// and change their activation. The one file they write, the saved model, goes
// to the folder the caller names.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <boost/shared_ptr.hpp>
#include <functional>
#include <initializer_list>
#include <memory>

#include "model/dialogmodel.h"
#include "parser/dialogparser.h"
#include "sentencefileclaims.h"
#include "sentencefilequeue.h"

namespace ZE {
namespace Dialog {

class RuleTree;

class ContentTester {
public:
  // A model without services; sets the process-wide dynamic-rules switch.
  explicit ContentTester(bool dynamicRules);
  // A second handle on the caller's model (its components are shared, see
  // DialogModel), keeping its "frf" topics; the harnesses then neither load,
  // compile nor save.
  ContentTester(const DialogModel& suppliedModel, bool dynamicRules);
  virtual ~ContentTester();

  // The folders searched for topic files, in order (process-wide).
  static QList<QByteArray>& rootDirs();

  // The whole run; the number of sentences written.
  qint64 generateSentences(const QString& language, const QByteArray& outputRoot, int limit);
  // The topic files of the language: lexicon files ("lexicon_*") in reverse
  // order of discovery, then the others in order of discovery; each folder
  // is walked in byte order of its entries' names (see folderlisting.h).
  QList<QByteArray> getTopFilesPath(const QString& language);
  // The records of a topic file; empty (logged, with the system's reason
  // when it cannot be read) when it cannot be read, is empty (blanks only)
  // or has an error.
  QList<ParsedCommand> parse(const QByteArray& path);

  bool hasFailures() const { return failures > 0; }

  // Harnesses.
  // Loads every topic file of the language and keeps the topics.
  void execute(const QString& language);
  void compile();
  // Times loading (unless the model was supplied), compiling and saving the
  // model to <saveFolder>/testSerializationModel (the working folder when
  // `saveFolder` is empty; again not for a supplied model), then activating
  // and deactivating the kept topics.
  void testCompilationPerformances(const QString& language, const QString& saveFolder = QString());
  // The grammar of the kept topics in <directory>BNF<language>.bnf (joined
  // as they stand: `directory` ends with its separator).
  bool generateBNF(const QString& language, const QString& directory);
  QStringList generatePlaceholder(const QString& first, const QString& second);
  void initMarkovGenerator();
  // Matches every sentence of every standard trigger rule of the kept topics
  // with the fast matcher and counts those that find their own rule again;
  // the mismatches are listed.
  void testFastMatchingPerformances();
  // Times one input through the rule models 4, 2, 1, 0 and the matchers
  // 0, 1, 4 (in that nesting) until one answers.
  void testMatching(const QString& input, const QString& language);
  // Logs the counts of ten French words, then matches "donne moi la main" and
  // "joue musique" and names the topic of the rule the second one chose.
  void testWordFrequencies();

  const QList<boost::shared_ptr<RuleTree>>& getKeptTopics() const { return topics; }

  // Whether a topic name can name a file inside the output folder: not empty,
  // no path separator, no control character.
  static bool isSafeTopicName(const QString& name);

private:
  // Loads one file from its records and hands its sentence file to the
  // queue when `ahead()`, asked once it is loaded, or writes it at once.
  void xProcessFile(const QByteArray& path, const QList<ParsedCommand>& commands, const QString& language,
                    const QByteArray& outputRoot, int limit, const std::function<bool()>& ahead);
  // Loads one file's records into `topic` (the current topic afterwards);
  // false (logged, counted as a failure) when it had none (it could not be
  // read) or could not be loaded.
  bool xLoad(const QByteArray& path, const QList<ParsedCommand>& commands, boost::shared_ptr<RuleTree>& topic);
  // Saves the model to <folder>/testSerializationModel; a failure is logged.
  void xSaveModel(const QString& folder);
  // Activates the rules of each type, in order, in every kept topic.
  void xActivateTopics(std::initializer_list<int> types);

  // Address space kept for the message of a topic that fails to load: when
  // it ran out of memory, that message could not be composed otherwise. A
  // mapping of its own, never touched (it costs no memory until given back).
  struct LogRoom {
    static constexpr size_t kBytes = size_t{1} << 20;
    void* mapped = nullptr;
    LogRoom() = default;
    LogRoom(const LogRoom&) = delete;
    LogRoom& operator=(const LogRoom&) = delete;
    ~LogRoom() { release(); }
    void take();
    void release();
  };
  LogRoom logRoom;
  DialogModel model;
  DialogParser parser;
  QList<boost::shared_ptr<RuleTree>> topics;
  int modelSupplied = 0;
  int failures = 0;
  // The sentence files of this run, each with the topic file that claimed
  // it first.
  SentenceFileClaims sentenceFiles;
  // Writes the sentence files; declared after the model, so it finishes
  // before the model goes.
  SentenceFileQueue sentenceQueue;
};

}  // namespace Dialog
}  // namespace ZE
