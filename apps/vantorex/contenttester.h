#pragma once
// ContentTester: the driver of the command-line tool. It finds the topic files
// of one language under the search folders (`rootDirs`), loads them one after
// the other into one dialog model (lexicon topics first, so the others can
// use their concepts) and writes one sentence file per topic:
// <output root><language>/<topic>_<language>.slm.
//
// Contract:
// - A topic file that cannot be read, has a syntax error or fails to load is
//   logged (level 2, with its path) and skipped; the run goes on.
// - A topic whose name would place its file outside the output folder is
//   refused (level 2) and no file is written for it.
// - A sentence file that cannot be written is logged by the model and its
//   sentences are not counted. `hasFailures` tells whether anything was
//   skipped or not written.
// - Nothing creates folders; the output folder must exist.
#include <QList>
#include <QString>
#include <QStringList>
#include <boost/shared_ptr.hpp>

#include "model/dialogmodel.h"
#include "parser/dialogparser.h"

namespace ZE {
namespace Dialog {

class RuleTree;

class ContentTester {
public:
  // A model without services; sets the process-wide dynamic-rules switch.
  explicit ContentTester(bool dynamicRules);
  virtual ~ContentTester();

  // The folders searched for topic files, in order (process-wide).
  static QStringList& rootDirs();

  // The whole run; the number of sentences written.
  int generateSentences(const QString& language, const QString& outputRoot, int limit);
  // The topic files of the language: lexicon files ("lexicon_*") in reverse
  // order of discovery, then the others in order of discovery.
  QStringList getTopFilesPath(const QString& language);
  // The records of a topic file; empty (logged) when it cannot be read or has
  // an error.
  QList<ParsedCommand> parse(const QString& path);

  bool hasFailures() const { return failures > 0; }

  // Whether a topic name can name a file inside the output folder: not empty,
  // no path separator, not "." or "..", no control character.
  static bool isSafeTopicName(const QString& name);

private:
  // Loads one file and writes its sentence file; the sentences written.
  int xProcessFile(const QString& path, const QString& language, const QString& outputRoot, int limit);

  DialogModel model;
  DialogParser parser;
  QList<boost::shared_ptr<RuleTree>> topics;
  int modelSupplied = 0;
  int failures = 0;
};

}  // namespace Dialog
}  // namespace ZE
