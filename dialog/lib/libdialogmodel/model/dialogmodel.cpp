/*
 * DialogModel is a facade that owns one DialogModelPrivate through `d` and forwards nearly every
 * call to it or to its managers. Copies are deep: each DialogModel has its own private object.
 * Tuning values that are not per-model live in one process-wide ModelSettings or in
 * CompilerSettings, so setting one through any DialogModel changes it for all. Phonetic matching
 * is the exception and stays per-model in `d`. getVersion reads the first key of the VERSION group
 * of a data-directory ini file and answers "-1" when that fails.
 */
#include "model/dialogmodel.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryFile>
#include <fstream>
#include <sstream>

#include "compiler/compilersettings.h"
#include "compiler/rulemanager.h"
#include "compiler/ruletree.h"
#include "compiler/modelrule.h"
#include "elements/dlgconcept.h"
#include "elements/dlgelementmanager.h"
#include "elements/dlgevent.h"
#include "elements/dlgtag.h"
#include "elements/tokenizer.h"
#include "model/dialogmodelprivate.h"
#include "xu/path.h"

namespace ZE {
namespace Dialog {

namespace {

// Process-wide values other than the compiler's (which CompilerSettings keeps).
struct ModelSettings {
  // These defaults hold until a setter runs, and they are shared by every DialogModel in the
  // process.
  bool statisticalMatchingOnly = false;
  bool semanticModelEnabled = false;
  float deletionCost = 1.0f;
  float insertionCost = 1.0f;
  float substitutionCost = 1.0f;
  float wildcardCost = 0.0f;
  int retryWildcardLimit = 5;
  int wildcardAlternativeLimit = 10;
};

// A function-local static is built on first use, so no instance has to exist before the getters
// are called.
ModelSettings& settings() {
  static ModelSettings values;
  return values;
}

}  // namespace

DialogModel::DialogModel(const DataManagerPtr& dataManager, const ServicePtr& knowledgeService,
                         const ServicePtr& userInfoService)
    : d(new DialogModelPrivate(dataManager, knowledgeService, userInfoService)) {}

// Copies the private state, so the two models never share `d`.
DialogModel::DialogModel(const DialogModel& other) : d(new DialogModelPrivate(*other.d)) {}

DialogModel& DialogModel::operator=(const DialogModel& other) {
  if (this != &other) {
    // The copy is made before the old `d` is deleted, so a throwing copy leaves this model
    // unchanged.
    DialogModelPrivate* copy = new DialogModelPrivate(*other.d);
    delete d;
    d = copy;
  }
  return *this;
}

DialogModel::~DialogModel() { delete d; }

boost::shared_ptr<RuleTree> DialogModel::execute(const QList<ParsedCommand>& commands) {
  return d->execute(commands);
}

void DialogModel::clear() { d->clear(); }

qint64 DialogModel::generateSentences(const QString& path, const boost::shared_ptr<RuleTree>& topic,
                                   int limit) {
  return d->generateSentences(path, topic, limit);
}

QStringList DialogModel::generateSubRuleSentences(int limit) { return d->generateSubRuleSentences(limit); }

QStringList DialogModel::generatePlaceholder(const QString&, const QString&) {
  return QStringList() << QStringLiteral("This feature is not implemented yet");
}

void DialogModel::resetHistory() { d->ruleManager->resetHistory(); }

void DialogModel::holdHistory() { d->ruleManager->holdHistory(); }

void DialogModel::activateSubRules(int ruleId) { d->ruleManager->activate(ruleId); }

QList<boost::shared_ptr<RuleTree>> DialogModel::getTopics(const QString& language) {
  return d->ruleManager->getRuleTrees(language);
}

boost::shared_ptr<RuleTree> DialogModel::getRuleTree(const QString& language, const QString& topic) {
  return d->ruleManager->getRuleTree(language, topic);
}

boost::shared_ptr<RuleTree> DialogModel::getCurrentRuleTree() { return d->ruleManager->getCurrentRuleTree(); }

ModelRule* DialogModel::getRule(int id) { return d->ruleManager->get(id); }

QList<ModelRule*> DialogModel::getRules() { return d->ruleManager->getRules(); }

std::vector<int> DialogModel::getRuleIds() {
  std::vector<int> ids;
  // Null entries in the rule list are skipped, so the ids can be fewer than getRules() returns.
  for (const ModelRule* rule : d->ruleManager->getRules())
    if (rule) ids.push_back(rule->getId());
  return ids;
}

ModelRule* DialogModel::getRuleOfConcept(const QString& conceptName, const QString& language) {
  // A missing concept answers nullptr rather than asking getConcept for it.
  if (!d->elementManager->hasConcept(conceptName, language)) return nullptr;
  const int id = d->elementManager->getConcept(conceptName, language)->getRuleId();
  // A negative rule id on the concept means it has no rule, and the answer is nullptr.
  return id < 0 ? nullptr : d->ruleManager->get(id);
}

boost::shared_ptr<DlgElementManager> DialogModel::getElementManager() { return d->elementManager; }

QString DialogModel::getName() { return d->name; }

int DialogModel::getWordFrequency(const QString& word, const QString& language) {
  return d->elementManager->getWordFrequency(word, language);
}

void DialogModel::activate(const QString& tag, const QString& topic, const QString& language) {
  d->elementManager->getTag(tag, language, topic, -1)->setActive(true);
}

void DialogModel::deactivate(const QString& tag, const QString& topic, const QString& language) {
  d->elementManager->getTag(tag, language, topic, -1)->setActive(false);
}

void DialogModel::activateTags(const QString& language, const QString& topic) {
  d->elementManager->activateTags(language, topic);
}

void DialogModel::resetActivation() { d->resetActivation(); }

void DialogModel::resetTokenizerMode() { d->tokenizer->resetMode(); }

bool DialogModel::raiseEvent(const QString& event, const QString& value, const QTime& time) {
  return d->elementManager->raiseEvent(event, value, time);
}

void DialogModel::resetEvent(const QString& event) { d->elementManager->resetEvent(event); }

void DialogModel::setEventTimeout(const QString& event, int milliseconds) {
  DlgElement* element = d->elementManager->get(event, ElementType::Event);
  // Only an element that is a DlgEvent takes the timeout. Any other element, or none, is left
  // alone and nothing is reported.
  if (DlgEvent* found = dynamic_cast<DlgEvent*>(element)) found->setTimeout(milliseconds);
}

void DialogModel::setServices(const DataManagerPtr& dataManager, const ServicePtr& knowledgeService,
                              const ServicePtr& userInfoService) {
  d->setServices(dataManager, knowledgeService, userInfoService);
}

void DialogModel::setTranslation(const QString& key, const QString& source, const QString& translated) {
  d->translation.setTranslation(key, source, translated);
}

QString DialogModel::translate(const QString& key, const QString& source) {
  return d->translation.translate(key, source);
}

QString DialogModel::reverseTranslate(const QString& key, const QString& translated) {
  return d->translation.reverseTranslate(key, translated);
}

QString DialogModel::getVersion() {
  const std::string path = xu::path::findData("dialog", "version.ini");
  // Every failure answers the text "-1", never an empty string.
  if (path.empty()) return QString::number(-1);
  // QSettings opens a file only by a QString name, and no QString names a
  // path whose bytes are not text: such a file is read by its bytes and
  // parsed from a copy of its own.
  QString name = QString::fromStdString(path);
  // Declared before `file`, so the temporary copy outlives the QSettings object that reads it.
  QTemporaryFile copy;
  // The detour is taken only when the encoded QString does not give back the same bytes as the
  // path. Otherwise the file is opened by name directly.
  if (QFile::encodeName(name).toStdString() != path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // The read is checked after the stream has been drained, so a file that could not be opened or
    // read answers "-1".
    if (!in || !copy.open()) return QString::number(-1);
    const std::string text = bytes.str();
    // A short write or a failed flush answers "-1" rather than parsing a partial copy.
    if (copy.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !copy.flush())
      return QString::number(-1);
    name = copy.fileName();
  }
  QSettings file(name, QSettings::IniFormat);
  file.beginGroup(QStringLiteral("VERSION"));
  const QStringList keys = file.childKeys();
  if (keys.isEmpty()) return QString::number(-1);
  // The answer is the value of whichever key childKeys lists first in the group.
  return file.value(keys.first()).toString();
}

// The dynamic-rules and history-depth settings go to CompilerSettings, so they reach the compiler
// for every model.
void DialogModel::setDynamicRules(bool on) { CompilerSettings::setDynamicRules(on); }
bool DialogModel::getDynamicRules() { return CompilerSettings::dynamicRules(); }
void DialogModel::setStatisticalMatchingOnly(bool on) { settings().statisticalMatchingOnly = on; }
bool DialogModel::getStatisticalMatchingOnly() { return settings().statisticalMatchingOnly; }
void DialogModel::setSemanticModelEnabled(bool on) { settings().semanticModelEnabled = on; }
bool DialogModel::getSemanticModelEnabled() { return settings().semanticModelEnabled; }
// The second argument is ignored. This is the only flag stored per model.
void DialogModel::setPhoneticMatching(bool on, bool) { d->phoneticMatching = on; }
bool DialogModel::getPhoneticMatching() const { return d->phoneticMatching; }

void DialogModel::setDeletionCost(float value) { settings().deletionCost = value; }
float DialogModel::getDeletionCost() { return settings().deletionCost; }
void DialogModel::setInsertionCost(float value) { settings().insertionCost = value; }
float DialogModel::getInsertionCost() { return settings().insertionCost; }
void DialogModel::setSubstitutionCost(float value) { settings().substitutionCost = value; }
float DialogModel::getSubstitutionCost() { return settings().substitutionCost; }
void DialogModel::setWildcardCost(float value) { settings().wildcardCost = value; }
float DialogModel::getWildcardCost() { return settings().wildcardCost; }
void DialogModel::setRetryWildcardLimit(int value) { settings().retryWildcardLimit = value; }
int DialogModel::getRetryWildcardLimit() { return settings().retryWildcardLimit; }
void DialogModel::setWildcardAlternativeLimit(int value) { settings().wildcardAlternativeLimit = value; }
int DialogModel::getWildcardAlternativeLimit() { return settings().wildcardAlternativeLimit; }
void DialogModel::setRuleHistoryDepth(int depth) { CompilerSettings::setMaxScopeDepth(depth); }
int DialogModel::getRuleHistoryDepth() { return CompilerSettings::maxScopeDepth(); }

void DialogModel::addLanguageWithoutSpaces(const QString& language) {
  Tokenizer::addLanguageWithoutSpaces(language);
}
void DialogModel::removeLanguageWithoutSpaces(const QString& language) {
  Tokenizer::removeLanguageWithoutSpaces(language);
}
bool DialogModel::isLanguageWithoutSpaces(const QString& language) {
  return Tokenizer::isLanguageWithoutSpaces(language);
}

}  // namespace Dialog
}  // namespace ZE
