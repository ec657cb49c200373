// The harness operations of ContentTester: they load, compile, time and probe
// a model and report through the log.
#include <QDir>
#include <QElapsedTimer>
#include <exception>

#include "compiler/modelrule.h"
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

void ContentTester::compile() { model.compile(); }

void ContentTester::testCompilationPerformances(const QString& language, const QString& saveFolder) {
  QElapsedTimer timer;
  timer.start();
  if (!modelSupplied) execute(language);
  XU_LOG_INFO(kLog) << "Execution time: " << timer.restart() << " ms";
  if (!modelSupplied) {
    model.compile();
    xSaveModel(saveFolder);
  }
  XU_LOG_INFO(kLog) << "Compilation time: " << timer.restart() << " ms";
  xActivateTopics({RuleType::Trigger, RuleType::PriorityTrigger, RuleType::Proposal});
  XU_LOG_INFO(kLog) << "Activation time: " << timer.restart() << " ms";
  for (const boost::shared_ptr<RuleTree>& topic : topics) topic->deactivate();
  XU_LOG_INFO(kLog) << "Deactivation time: " << timer.restart() << " ms";
  xActivateTopics({RuleType::Trigger, RuleType::PriorityTrigger, RuleType::Proposal, RuleType::Concept,
                   RuleType::DynamicConcept});
  XU_LOG_INFO(kLog) << "Reactivation time: " << timer.elapsed() << " ms";
}

void ContentTester::xSaveModel(const QString& folder) {
  const QString path =
      QDir(folder.isEmpty() ? QDir::currentPath() : folder).filePath(QStringLiteral("testSerializationModel"));
  try {
    model.serialize(path);
  } catch (const std::exception& error) {
    // The archive keeps any earlier file whole; the timings go on.
    XU_LOG_ERROR(kLog) << "Cannot save the model to " << path << ": " << QString::fromUtf8(error.what()).simplified();
  }
}

void ContentTester::xActivateTopics(std::initializer_list<int> types) {
  for (const boost::shared_ptr<RuleTree>& topic : topics)
    for (const int type : types) topic->activate(type);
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
