// archive_records: saves the compiled models of topic files, so two builds of
// the archive can be compared file by file.
//
//   archive_records OUTPUT_FOLDER TOPIC...
//
// Loads the topics into one model in the order given (a lexicon before the
// topics that use its concepts) and, after each, compiles the model and saves
// it as OUTPUT_FOLDER/<position>_<topic file name>.model. The archive writes
// hashed containers in key order, so one build writes the same bytes every
// run; `cmp` the files of two builds. The exit status is 1 when a topic does
// not parse or load, or a model cannot be saved.
#include <QFileInfo>
#include <cstdio>
#include <exception>

#include "model/dialogmodel.h"
#include "parser/dialogparser.h"
#include "xu/log.h"

int main(int argc, char** argv) {
  using namespace ZE::Dialog;
  if (argc < 3) {
    std::fprintf(stderr, "usage: archive_records OUTPUT_FOLDER TOPIC...\n");
    return 2;
  }
  xu::log::setAllLevels(xu::log::LogLevel_Silent);
  const QString output = QString::fromLocal8Bit(argv[1]);
  DialogModel model{DataManagerPtr(), ServicePtr(), ServicePtr()};
  DialogParser parser;
  for (int i = 2; i < argc; ++i) {
    const QString topic = QString::fromLocal8Bit(argv[i]);
    QList<ParsedCommand> records;
    QList<Error> errors;
    QStringList includes;
    if (!parser.parse(topic, records, errors, includes) || !errors.isEmpty()) {
      std::fprintf(stderr, "cannot parse %s\n", qPrintable(topic));
      return 1;
    }
    const QString path = QStringLiteral("%1/%2_%3.model").arg(output).arg(i - 1).arg(QFileInfo(topic).fileName());
    try {
      model.execute(records);
      model.compile();
      model.serialize(path);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s: %s\n", qPrintable(path), error.what());
      return 1;
    }
  }
  return 0;
}
