// The harness operations of ContentTester: they load, compile, time and probe
// a model and report through the log.
#include <QDir>
#include <QElapsedTimer>

#include "compiler/ruletree.h"
#include "contenttester.h"
#include "xu/logstream.h"

namespace ZE {
namespace Dialog {

static xu::log::CategoryHandle kLog = xu::log::addCategory("Dialog.ContentTester");
static xu::log::CategoryHandle kDialogLog = xu::log::addCategory("Dialog");

void ContentTester::execute(const QString& language) {
  for (const QString& path : getTopFilesPath(language)) {
    XU_LOG_INFO(kDialogLog) << "Load " << path;
    boost::shared_ptr<RuleTree> topic;
    if (xLoad(path, topic) && topic) topics.append(topic);
  }
}

bool ContentTester::generateBNF(const QString& language, const QString& directory) {
  return model.generateBNF(QStringLiteral("BNF"), directory + QStringLiteral("BNF") + language + QStringLiteral(".bnf"),
                           topics);
}

QStringList ContentTester::generatePlaceholder(const QString& first, const QString& second) {
  return model.generatePlaceholder(first, second);
}

void ContentTester::initMarkovGenerator() {
  QElapsedTimer timer;
  timer.start();
  model.initMarkovGenerators();
  XU_LOG_INFO(kLog) << "Time to init the generator: " << timer.elapsed() << " ms";
}

void ContentTester::testWordFrequencies() {
  static const char* const kWords[] = {"est", "qu'est", "tu", "de", "la", "moi", "donne", "main", "météo", "chocolat"};
  const QString french = QStringLiteral("frf");
  for (const char* word : kWords) {
    const QString text = QString::fromUtf8(word);
    XU_LOG_INFO(kLog) << "count " << text << ": " << model.getWordFrequency(text, french);
  }
}

}  // namespace Dialog
}  // namespace ZE
