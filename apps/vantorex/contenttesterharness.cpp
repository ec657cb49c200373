// The harness operations of ContentTester: they load, compile, time and probe
// a model and report through the log.
#include <QDir>
#include <QElapsedTimer>
#include <exception>

#include "compiler/modelrule.h"
#include "compiler/ruletree.h"
#include "contenttester.h"
#include "pathtext.h"
#include "xu/logstream.h"

namespace ZE {
namespace Dialog {

// Timings, counts and mismatch lines go to this category; the per-file "Load" lines of execute go
// to the general "Dialog" category below.
static xu::log::CategoryHandle kLog = xu::log::addCategory("Dialog.ContentTester");
static xu::log::CategoryHandle kDialogLog = xu::log::addCategory("Dialog");

// Walks the topic files in the order getTopFilesPath gives (lexicon files first), parsing and
// loading each into the shared model; every call appends again, so calling it twice keeps each
// topic twice.
void ContentTester::execute(const QString& language) {
  for (const QByteArray& path : getTopFilesPath(language)) {
    XU_LOG_INFO(kDialogLog) << "Load " << shownPath(path);
    boost::shared_ptr<RuleTree> topic;
    // A file that could not be read or loaded was already logged and counted by xLoad; only a
    // loaded, non-null topic is kept.
    if (xLoad(path, parse(path), topic) && topic) topics.append(topic);
  }
}

void ContentTester::compile() { model.compile(); }

// Each timer.restart() returns the time since the previous mark and starts a new one, so every
// logged line times only its own step; with a supplied model the execution and compilation lines
// are still logged but time nothing.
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
  // The first activation covers three rule types; the reactivation adds Concept and
  // DynamicConcept, so the two timings differ by those types.
  xActivateTopics({RuleType::Trigger, RuleType::PriorityTrigger, RuleType::Proposal});
  XU_LOG_INFO(kLog) << "Activation time: " << timer.restart() << " ms";
  for (const boost::shared_ptr<RuleTree>& topic : topics) topic->deactivate();
  XU_LOG_INFO(kLog) << "Deactivation time: " << timer.restart() << " ms";
  xActivateTopics({RuleType::Trigger, RuleType::PriorityTrigger, RuleType::Proposal, RuleType::Concept,
                   RuleType::DynamicConcept});
  XU_LOG_INFO(kLog) << "Reactivation time: " << timer.elapsed() << " ms";
}

// An empty folder falls back to the working directory: "" gives <current
// path>/testSerializationModel, while "out" gives out/testSerializationModel.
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

// Each topic gets all the listed types, in the given order, before the next topic is touched.
void ContentTester::xActivateTopics(std::initializer_list<int> types) {
  for (const boost::shared_ptr<RuleTree>& topic : topics)
    for (const int type : types) topic->activate(type);
}

void ContentTester::testFastMatchingPerformances() {
  QElapsedTimer timer;
  timer.start();
  int total = 0, correct = 0, almostCorrect = 0, multiple = 0;
  QStringList mismatches;
  const int n = topics.size();
  for (int i = 0; i < n; ++i) {
    const boost::shared_ptr<RuleTree>& topic = topics.at(i);
    XU_LOG_INFO(kLog) << "Matching " << topic->getName() << " (" << (i + 1) << "/" << n << ")";
    // Only trigger and priority-trigger rules are probed, and of those only the ones whose model
    // is Standard.
    const QList<ModelRule*> rules = topic->getRules(RuleType::Trigger) + topic->getRules(RuleType::PriorityTrigger);
    for (ModelRule* rule : rules) {
      if (rule->getModel() != RuleModel::Standard) continue;
      QStringList sentences;
      rule->generateSentences(sentences, -1);
      total += sentences.size();
      for (const QString& sentence : sentences) {
        const MatchingResultPtr result =
            model.match(sentence, topic->getLanguage(), RuleModel::Standard, MatcherKind::Fast, 0.8f);
        // Three outcomes: the best rule is the source rule (correct), the source rule is among the
        // results (almost correct), or neither; only the last is listed, and only when the result
        // is non-empty and its rule id resolves to a rule.
        if (result->getRule() == rule) {
          ++correct;
        } else if (result->contains(rule)) {
          ++almostCorrect;
        } else if (ModelRule* matched = result->isEmpty() ? nullptr : model.getRule(result->getRuleId())) {
          mismatches << sentence + QStringLiteral("(correct: ") + rule->getDescription() + QStringLiteral(" matched: ") +
                            matched->getDescription() + QLatin1Char(')');
        }
        // Counted apart from the outcome, so a sentence can be both correct and multiple.
        if (result->count() > 1) ++multiple;
      }
    }
  }
  XU_LOG_INFO(kLog) << "Correct Matching: " << correct << "/" << total;
  XU_LOG_INFO(kLog) << "Almost Correct Matching: " << almostCorrect << "/" << total;
  // Derived as the rest: it includes empty results and unresolved ids, so it can exceed the number
  // of listed mismatches.
  XU_LOG_INFO(kLog) << "Incorrect Matching: " << (total - almostCorrect - correct) << "/" << total;
  for (const QString& line : mismatches) XU_LOG_INFO(kLog) << line;
  XU_LOG_INFO(kLog) << "Multiple Matching: " << multiple << "/" << total;
  XU_LOG_INFO(kLog) << "Matching time: " << timer.elapsed() << " ms";
}

// Tries each rule model with each matcher at threshold 1.0 and stops after the first non-empty
// result.
void ContentTester::testMatching(const QString& input, const QString& language) {
  static const int kCategories[] = {RuleModel::Standard, RuleModel::Recover, RuleModel::Fallback, RuleModel::Garbage};
  static const int kKinds[] = {MatcherKind::Fast, MatcherKind::FastApproximate, MatcherKind::Phonetic};
  QElapsedTimer overall;
  overall.start();
  bool found = false;
  for (int i = 0; i < 4 && !found; ++i)
    for (int j = 0; j < 3 && !found; ++j) {
      QElapsedTimer timer;
      timer.start();
      found = !model.match(input, language, kCategories[i], kKinds[j], 1.0f)->isEmpty();
      // The logged numbers are array positions, not the enum values: "Time for 1,2" is Recover
      // with Phonetic.
      XU_LOG_INFO(kLog) << "Time for " << i << "," << j << ": " << timer.elapsed() << " ms";
    }
  XU_LOG_INFO(kLog) << "Total Matching time: " << overall.elapsed() << " ms";
}

// The directory is joined without a separator: "/tmp/" and "frf" give "/tmp/BNFfrf.bnf", but
// "/tmp" would give "/tmpBNFfrf.bnf".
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
  // Its result is discarded; only the second match below is reported.
  model.match(QStringLiteral("donne moi la main"), french, RuleModel::Standard, MatcherKind::Fast, 0.8f);
  const MatchingResultPtr music =
      model.match(QStringLiteral("joue musique"), french, RuleModel::Standard, MatcherKind::Fast, 0.8f);
  // An empty result logs nothing, as does a rule id the model cannot resolve.
  if (music->isEmpty()) return;
  if (const ModelRule* chosen = model.getRule(music->getRuleId()))
    XU_LOG_INFO(kLog) << "end match " << chosen->getTopic();
}

}  // namespace Dialog
}  // namespace ZE
