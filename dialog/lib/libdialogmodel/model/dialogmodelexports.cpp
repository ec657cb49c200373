// The export files of a model (grammar, Graphviz and JSON views, translation
// template) and its Markov sentence generators.
#include <QElapsedTimer>

#include "compiler/dfa.h"
#include "compiler/dfagroup.h"
#include "compiler/modelrule.h"
#include "compiler/rulemanager.h"
#include "compiler/ruletree.h"
#include "generation/bnfbuilder.h"
#include "generation/potbuilder.h"
#include "model/dialogmodel.h"
#include "model/dialogmodelprivate.h"
#include "xu/filereplacement.h"
#include "xu/logstream.h"

namespace ZE {
namespace Dialog {

static xu::log::CategoryHandle kLog = xu::log::addPersonalCategory("Dialog.Model.personalData");

namespace {

// Training sentences per rule: enough to learn a rule's word order without
// enumerating a combinatorial rule whole.
const int kMarkovSentencesPerRule = 2000;

// Writes `text` as UTF-8 in place of any earlier file, which a failure
// leaves whole; the failure is logged with the system's reason.
bool writeExportFile(const QString& path, const QString& text) {
  QString reason;
  if (xu::replaceFile(path, text.toUtf8(), &reason)) return true;
  XU_LOG_ERROR(kLog) << "Cannot write " << path << ": " << reason;
  return false;
}

}  // namespace

bool DialogModelPrivate::generateBNF(const QString& grammarName, const QString& path,
                                     const QList<boost::shared_ptr<RuleTree>>& topics) {
  // The name is stored even when nothing ends up being written.
  name = grammarName;
  XU_LOG_INFO(kLog) << "Generating BNF " << grammarName << "... ";
  QElapsedTimer timer;
  timer.start();
  const QString text = BnfBuilder::generateBNF(grammarName, topics);
  // An empty grammar returns false and leaves any file at `path` untouched.
  if (text.isEmpty()) {
    XU_LOG_WARNING(kLog) << "BNF not generated";
    return false;
  }
  if (!writeExportFile(path, text)) return false;
  XU_LOG_INFO(kLog) << grammarName << " generated to " << path << " (" << timer.elapsed() << " ms)";
  return true;
}

bool DialogModelPrivate::generateDOT(const QString& graphName, const QString& path) {
  name = graphName;
  // With no compiled group, the loop never runs and false is returned without a log line.
  bool written = false;
  // Every group writes to the same `path`, so the file keeps the view of the last group written,
  // in the table's own order. The result reflects only the last group. Example: group A writes,
  // then group B's DOT text is empty, so the file holds A's view and the result is false.
  for (const boost::shared_ptr<DfaGroup>& group : dfaGroups) {
    const DFA standard = group->getDfa(RuleModel::Standard);
    // One group with an empty standard automaton stops the whole export with false, even after an
    // earlier group has written the file.
    if (standard.isEmpty()) {
      XU_LOG_ERROR(kLog) << "Cannot generate a BNF from an empy model";
      XU_LOG_ERROR(kLog) << "Try to load a top file, first";
      return false;
    }
    XU_LOG_INFO(kLog) << "Generating DOT " << graphName << "... ";
    QElapsedTimer timer;
    timer.start();
    const QString text = standard.toDot(graphName);
    if (text.isEmpty()) {
      XU_LOG_WARNING(kLog) << "DOT not generated";
      written = false;
      continue;
    }
    written = writeExportFile(path, text);
    if (written) {
      XU_LOG_INFO(kLog) << graphName << " generated to " << path << " (" << timer.elapsed() << " ms)";
    }
  }
  return written;
}

bool DialogModelPrivate::generateJSON(const QString& path) {
  bool written = false;
  // Follows the same loop as `generateDOT`: one shared path, the last group decides the result,
  // and an empty automaton stops the export.
  for (const boost::shared_ptr<DfaGroup>& group : dfaGroups) {
    const DFA standard = group->getDfa(RuleModel::Standard);
    if (standard.isEmpty()) {
      XU_LOG_ERROR(kLog) << "Cannot generate a JSON view of an empty model";
      XU_LOG_ERROR(kLog) << "Try to load a top file, first";
      return false;
    }
    XU_LOG_INFO(kLog) << "Generating JSON... ";
    QElapsedTimer timer;
    timer.start();
    const QString text = QString::fromStdString(standard.toJson());
    if (text.isEmpty()) {
      XU_LOG_WARNING(kLog) << "JSON not generated";
      written = false;
      continue;
    }
    written = writeExportFile(path, text);
    if (written) {
      XU_LOG_INFO(kLog) << "JSON generated to " << path << " (" << timer.elapsed() << " ms)";
    }
  }
  return written;
}

std::string DialogModelPrivate::getStandardDfaText() const {
  if (dfaGroups.isEmpty()) return std::string();
  // The table's own order changes from process to process; the smallest
  // language code makes "the first group" the same in every run.
  QStringList languages = dfaGroups.keys();
  // Example: keys {"fr","en"} sort to {"en","fr"}, so the dump is of the "en" group.
  languages.sort();
  return dfaGroups.value(languages.first())->getDfas().value(RuleModel::Standard).toString();
}

bool DialogModelPrivate::generatePot(const QString& path, const QList<boost::shared_ptr<RuleTree>>& topics) {
  XU_LOG_INFO(kLog) << "Generating .pot ... ";
  QElapsedTimer timer;
  timer.start();
  const QString text = PotBuilder().generatePot(topics);
  if (text.isEmpty()) {
    XU_LOG_WARNING(kLog) << "POT not generated";
    return false;
  }
  if (!writeExportFile(path, text)) return false;
  XU_LOG_INFO(kLog) << ".pot generated to " << path << " (" << timer.elapsed() << " ms)";
  return true;
}

void DialogModelPrivate::initMarkovGenerators() {
  XU_LOG_INFO(kLog) << "Initialize Markov Sentence Generator...";
  QElapsedTimer timer;
  timer.start();
  // Without a rule manager, no generator is built and only the timing is logged.
  if (ruleManager) {
    for (const QString& language : ruleManager->getLanguages()) {
      // A fresh generator per language; the insert below replaces any generator from an earlier
      // call.
      MarkovGenerator generator;
      QList<ModelRule*> rules;
      ruleManager->getLanguageRules(language, rules);
      for (ModelRule* rule : rules) {
        // A concept's sentences are fragments; the rules that use the concept
        // already say them in place.
        if (!rule || rule->getType() == RuleType::Concept || rule->getType() == RuleType::DynamicConcept)
          continue;
        QStringList sentences;
        // At most 2000 sentences per rule.
        rule->generateSentences(sentences, kMarkovSentencesPerRule);
        for (const QString& sentence : sentences)
          generator.addSentence(sentence.split(QLatin1Char(' '), Qt::KeepEmptyParts));
      }
      // Activation is reset once per language, after its sentences are generated and before the
      // generator is stored.
      resetActivation();
      markovGenerators.insert(language, generator);
    }
  }
  XU_LOG_INFO(kLog) << "...Sentence Generator initialized (" << timer.elapsed() << " ms)";
}

QStringList DialogModelPrivate::generateMarkovSentence(const QString& language, int length) {
  // `operator[]` inserts a default generator for a language with no trained generator and asks it
  // for a sentence.
  return markovGenerators[language].generate(length);
}

// The facade's side.

bool DialogModel::generateBNF(const QString& grammarName, const QString& path,
                              const QList<boost::shared_ptr<RuleTree>>& topics) {
  // Each facade method forwards unchanged to the private side.
  return d->generateBNF(grammarName, path, topics);
}

bool DialogModel::generateDOT(const QString& graphName, const QString& path) {
  return d->generateDOT(graphName, path);
}

bool DialogModel::generateJSON(const QString& path) { return d->generateJSON(path); }

std::string DialogModel::getStandardDfaText() { return d->getStandardDfaText(); }

bool DialogModel::generatePot(const QString& path, const QList<boost::shared_ptr<RuleTree>>& topics) {
  return d->generatePot(path, topics);
}

void DialogModel::initMarkovGenerators() { d->initMarkovGenerators(); }

QStringList DialogModel::generateMarkovSentence(const QString& language, int length) {
  return d->generateMarkovSentence(language, length);
}

}  // namespace Dialog
}  // namespace ZE
