#include "compiler/modelrule.h"

#include <QSet>
#include <QTime>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>

#include "compiler/activationlistener.h"
#include "compiler/compilersettings.h"
#include "compiler/dfa.h"
#include "compiler/dfabuilder.h"
#include "compiler/dfanode.h"
#include "compiler/nfa.h"
#include "compiler/rulegrammarwriter.h"
#include "elements/dlgelement.h"
#include "elements/tokenizer.h"
#include "generation/dfainstantiator.h"
#include "generation/linesink.h"
#include "generation/wordpathenumerator.h"
#include "xu/logstream.h"
#include "xu/threadslot.h"

namespace ZE {
namespace Dialog {

static xu::log::CategoryHandle kLog = xu::log::addCategory("Dialog.ModelRule");

namespace {

// A rule's private automaton with the list of its states, which it frees
// when generation ends, also through an exception: the states its
// construction listed are deleted without a walk of the automaton looking
// them up. The list keeps its room per thread for the next rule (taken out
// while in use, so a generation reached from inside this one gets its own).
class PrivateDfa {
public:
  explicit PrivateDfa(NfaNode* start) : nodes(kept.take()) {
    if (!nodes) nodes = std::make_unique<std::vector<DfaNode*>>();
    DfaBuilder builder;  // without registry: no state is ever registered with a rule
    dfa = builder.compile(start, *nodes);
  }
  ~PrivateDfa() {
    for (DfaNode* node : *nodes) delete node;
    dfa.start = nullptr;
    nodes->clear();
    if (nodes->capacity() <= kKeptNodes) kept.keep(nodes.release());
  }
  PrivateDfa(const PrivateDfa&) = delete;
  PrivateDfa& operator=(const PrivateDfa&) = delete;

  DFA dfa;

private:
  static constexpr size_t kKeptNodes = 4096;
  static xu::ThreadSlot<std::vector<DfaNode*>> kept;
  std::unique_ptr<std::vector<DfaNode*>> nodes;
};

xu::ThreadSlot<std::vector<DfaNode*>> PrivateDfa::kept;

// The models whose rules the recogniser's grammar holds.
bool isExportedModel(int model) {
  return model == RuleModel::Standard || model == RuleModel::SuperTrigger || model == RuleModel::Interruption;
}

// `value` in decimal as QString::number writes it, after the letter `prefix`
// (none when 0), without the locale machinery QString::number goes through:
// every rule asks for its numbers several times while it is loaded and written.
QString decimalText(int value, char prefix = 0) {
  QChar text[16];
  int at = 16;
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do {
    text[--at] = QLatin1Char(static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) text[--at] = QLatin1Char('-');
  if (prefix) text[--at] = QLatin1Char(prefix);
  return QString(text + at, 16 - at);
}

const QString& sharedEmptyText() {
  static const QString empty;
  return empty;
}

void collectPaths(NfaInstantiator& walker, QList<QList<DlgElement*>>& out) {
  bool more = true;
  while (more) {
    QList<DlgElement*> path;
    more = walker.enumerateNext(path);
    if (path.isEmpty()) break;
    out.append(path);
  }
}

}  // namespace

ModelRule::ModelRule(int id, const QString& topic, const QString& language, int position, int line, int type,
                     int depth, int model)
    : id(id), type(type), topic(topic), language(language), position(position), line(line), depth(depth),
      model(model) {
  updatePriority();
  if (type == RuleType::Concept || type == RuleType::DynamicConcept) active = true;
  if (CompilerSettings::dynamicRules() &&
      (type == RuleType::PriorityTrigger || type == RuleType::Trigger || type == RuleType::Proposal))
    active = true;
}

ModelRule::ModelRule() : parentId(0) {}

ModelRule::~ModelRule() {
  if (inputNfa) {
    inputNfa->clear();
    delete inputNfa;
  }
  instantiator.deleteNfa();
}

ModelRule* ModelRule::createFake(int id) {
  ModelRule* rule = new ModelRule(id, QStringLiteral("fake"), QStringLiteral("fake"), -1, -1, RuleType::Trigger, 0,
                                  RuleModel::Standard);
  rule->setActive(true);
  return rule;
}

void ModelRule::setActive(bool on) {
  if (on != active) {
    if (!loaded && on) {
      XU_LOG_WARNING(kLog) << "Rule " << id << "is unloaded";
      XU_LOG_WARNING(kLog) << "You are not allowed to reactivate an unloaded rule";
      return;
    }
    active = on;
    xSubscribeEvents(on);
    xNotify(on);
    const QList<DfaNode*> nodeSnapshot = nodes;
    for (DfaNode* node : nodeSnapshot)
      if (node) node->setRuleActive(on);
  }
  if (on) {
    updatePriority();
  } else {
    // Deactivation runs down the whole sub-rule tree.
    const QList<ModelRule*> children = subRules;
    for (ModelRule* child : children)
      if (child) child->setActive(false);
  }
}

void ModelRule::xNotify(bool on) {
  const QString group = getSubGroupName();
  const int count = listeners.size();
  for (int i = 0; i < count && i < listeners.size(); ++i)
    if (ActivationListener* listener = listeners.at(i)) listener->onActivationChanged(on, group, id);
}

QString ModelRule::typeName(int type, int depth, const QString& conceptName) {
  switch (type) {
    case RuleType::PriorityTrigger: return QStringLiteral("su");
    case RuleType::Trigger: return QStringLiteral("u");
    case RuleType::Private: return QStringLiteral("u^private");
    case RuleType::SubRule: return decimalText(depth, 'u');
    case RuleType::Proposal: return QStringLiteral("proposal");
    case RuleType::Concept: return QStringLiteral("concept ") + conceptName;
    case RuleType::DynamicConcept: return QStringLiteral("dynamic ") + conceptName;
    case RuleType::Skin: return QStringLiteral("s");
    case RuleType::Description: return QStringLiteral("description");
    case RuleType::CallResult: return decimalText(depth, 'c');
    case RuleType::Definition: return QStringLiteral("def");
    default: return QString();
  }
}

QString ModelRule::modelName(int model) {
  switch (model) {
    case RuleModel::Garbage: return QStringLiteral("garbage");
    case RuleModel::Fallback: return QStringLiteral("fallback");
    case RuleModel::Recover: return QStringLiteral("recover");
    case RuleModel::Tools: return QStringLiteral("tools");
    case RuleModel::Standard: return QStringLiteral("standard");
    case RuleModel::Skin: return QStringLiteral("skin");
    case RuleModel::Call: return QStringLiteral("call");
    case RuleModel::SuperTrigger: return QStringLiteral("supertrigger");
    case RuleModel::Preprocess: return QStringLiteral("preprocess");
    case RuleModel::PreprocessReplace: return QStringLiteral("preprocessreplace");
    case RuleModel::Learning: return QStringLiteral("learning");
    case RuleModel::Interruption: return QStringLiteral("interruption");
    default: return QString();
  }
}

QString ModelRule::getTypeName() const { return typeName(type, depth, conceptName); }

QString ModelRule::getModelName() const { return modelName(model); }

QString ModelRule::getDescription() const {
  // Asked for every rule of every sentence file: the text is sized once
  // instead of growing piece by piece.
  const QString typeText = getTypeName();
  const QString modelText = getModelName();
  const QString lineText = decimalText(line);
  const QLatin1String modelKey(" model:"), appKey(" app:"), topicKey(" topic:"), langKey(" lang:"), lineKey(" line:");
  QString out;
  out.reserve(typeText.size() + modelKey.size() + modelText.size() + appKey.size() + app.size() + topicKey.size() +
              topic.size() + langKey.size() + language.size() + lineKey.size() + lineText.size());
  out.append(typeText).append(modelKey).append(modelText).append(appKey).append(app).append(topicKey).append(topic);
  out.append(langKey).append(language).append(lineKey).append(lineText);
  return out;
}

std::map<std::string, std::string> ModelRule::getAttributes() const {
  return {{"type", getTypeName().toStdString()},   {"model", getModelName().toStdString()},
          {"app", app.toStdString()},              {"topic", topic.toStdString()},
          {"lang", language.toStdString()},        {"line", std::to_string(line)}};
}

QString ModelRule::getGrammarName() const {
  if (type == RuleType::DynamicConcept) return conceptName;
  return decimalText(id, 'r');
}

const QString& ModelRule::getBnf() const {
  if (isExportedModel(model) && (type != RuleType::Concept || used)) return bnf;
  return sharedEmptyText();
}

bool ModelRule::hasGrammarText() const {
  // Only a dynamic concept's rule is named by a text of the topic.
  return isExportedModel(model) && !bnf.isEmpty() &&
         (type != RuleType::DynamicConcept || RuleGrammarWriter::fitsName(conceptName));
}

void ModelRule::setBnf(const QString& text) {
  if (text.isEmpty()) {
    bnf.clear();
    return;
  }
  // Every rule of every topic has one: the text is sized once.
  const QLatin1String wildcard("<...>");
  const bool subRule = type == RuleType::SubRule;
  const QString name = getGrammarName();
  bnf.clear();
  bnf.reserve(name.size() + 3 + text.size() + (subRule ? 2 * wildcard.size() : 0) + 2);
  bnf.append(QLatin1Char('<')).append(name).append(QLatin1String(">:"));
  if (subRule) bnf.append(wildcard);
  bnf.append(text);
  if (subRule) bnf.append(wildcard);
  bnf.append(QLatin1String(";\n"));
  // An optional wildcard is written as a plain one.
  bnf.replace(QStringLiteral("[<...>]"), QStringLiteral(" <...>"));
  if (Tokenizer::isLanguageWithoutSpaces(language)) bnf.remove(QLatin1Char(' '));
}

void ModelRule::setSlotConcept(const QString& name) {
  conceptName = name;
  bnf = QStringLiteral("!slot<") + getGrammarName() + QStringLiteral(">;\n");
}

void ModelRule::addListener(ActivationListener* listener) {
  listeners.append(listener);
  if (listener && active) listener->onActivationChanged(true, getSubGroupName(), id);
}

void ModelRule::unload() {
  setActive(false);
  loaded = false;
}

bool ModelRule::getOutput(QList<OutputCommand>& out) {
  out.append(OutputCommand(OutputType::Topic, topic));
  return instantiator.instantiate(out, true);
}

void ModelRule::getOutputPaths(QList<QList<DlgElement*>>& out) {
  NfaInstantiator walker(instantiator.getNfa());
  collectPaths(walker, out);
}

void ModelRule::getInputPaths(QList<QList<DlgElement*>>& out) {
  NfaInstantiator walker(inputNfa);
  collectPaths(walker, out);
}

int64_t ModelRule::xGenerate(int limit, const std::function<bool(const QString&)>& onText,
                             const std::function<void(const char*, int)>& onUtf8, LineSink* sink) {
  if (noSentences || !inputNfa) return 0;
  // No state of the private automaton is ever registered with a rule, so
  // freeing it at the end leaves nothing dangling.
  const PrivateDfa automaton(inputNfa->start);
  const DFA& dfa = automaton.dfa;
  int64_t count = 0;
  if (const std::unique_ptr<WordPathEnumerator> walk = WordPathEnumerator::create(dfa)) {
    // Plain words and concepts: the same sentences without the general
    // walker's cost.
    if (sink) return walk->writeLines(*sink, limit);
    const char* data = nullptr;
    int size = 0;
    while (walk->next(data, size)) {
      ++count;
      if (onUtf8)
        onUtf8(data, size);
      else if (!onText(QString::fromUtf8(data, size)))
        break;
      if (count == limit) break;
    }
    return count;
  }
  DfaInstantiator walker(dfa, true);
  QString sentence;
  while (walker.nextSentence(sentence)) {
    // A path of silent elements renders as nothing: skip it and go on, so a
    // random order never cuts the rule's other sentences.
    if (sentence.isEmpty()) continue;
    ++count;
    if (sink || onUtf8) {
      const QByteArray bytes = sentence.toUtf8();
      if (sink)
        sink->writeLine(bytes.constData(), bytes.size());
      else
        onUtf8(bytes.constData(), bytes.size());
      if (sink && !sink->isWriting()) break;
    } else if (!onText(sentence)) {
      break;
    }
    if (count == limit) break;
  }
  return count;
}

std::unique_ptr<WordPathEnumerator> ModelRule::detachedSentenceWalk() {
  if (!givesSentences()) return nullptr;
  // The construction numbers the NFA's nodes in place: two threads setting
  // up one rule take turns (a lock per rule would cost every rule a mutex
  // it seldom needs; rules of one stripe wait for each other now and then).
  static std::mutex stripes[64];
  std::unique_lock<std::mutex> turn(stripes[(reinterpret_cast<uintptr_t>(inputNfa->start) >> 6) % 64]);
  // The walk keeps copies of all it reads: the private automaton may go.
  const PrivateDfa automaton(inputNfa->start);
  turn.unlock();
  std::unique_ptr<WordPathEnumerator> walk = WordPathEnumerator::create(automaton.dfa);
  if (walk && walk->detach()) return walk;
  return nullptr;
}

void ModelRule::generateSentences(QStringList& out, int limit) {
  xGenerate(
      limit,
      [&out](const QString& sentence) {
        out.append(sentence);
        return true;
      },
      nullptr, nullptr);
}

void ModelRule::generateSentencesUtf8(std::vector<std::string>& out) {
  xGenerate(-1, nullptr, [&out](const char* data, int size) { out.emplace_back(data, static_cast<size_t>(size)); },
            nullptr);
}

void ModelRule::setEventsRaised(bool raised) {
  const QTime now = QTime::currentTime();
  const QList<DlgElement*> snapshot = events;
  for (DlgElement* event : snapshot)
    if (event) event->setRaised(raised, now);
}

QStringList ModelRule::getLexicon() const {
  QStringList words;
  if (inputNfa) inputNfa->getLexicon(words);
  return words;
}

void ModelRule::resetInstantiator() { instantiator.reset(); }

std::string ModelRule::getNfaText() const { return instantiator.toString(); }

ModelRule* ModelRule::getSubRule(int index) const {
  if (index < 0 || index >= subRules.size()) {
    XU_LOG_ERROR(kLog) << "You are trying to get the sub-rule " << index << " of rule " << id;
    XU_LOG_ERROR(kLog) << "The range of accepted sub-rules of this rule is [0, " << subRules.size() - 1 << "]";
    return nullptr;
  }
  return subRules.at(index);
}

QString ModelRule::getSubGroupName() const {
  QString name = topic + QStringLiteral(" sub");
  if (parentId >= 0) name += QStringLiteral(" r") + QString::number(parentId);
  return name;
}

void ModelRule::addSubRule(ModelRule* child) {
  subRules.append(child);
  if (child) child->parentId = id;
}

void ModelRule::addNode(DfaNode* node) {
  nodes.append(node);
  if (node && active) node->setRuleActive(true);
}

void ModelRule::clearNodes() { nodes.clear(); }

void ModelRule::dropNodesOf(const DFA& dfa) {
  if (nodes.isEmpty() || dfa.isEmpty()) return;
  const QList<DfaNode*> dropped = dfa.getSortedNodes();
  dropNodes(QSet<DfaNode*>(dropped.begin(), dropped.end()));
}

void ModelRule::dropNodes(const QSet<DfaNode*>& dropped) {
  nodes.erase(std::remove_if(nodes.begin(), nodes.end(), [&](DfaNode* node) { return dropped.contains(node); }),
              nodes.end());
}

void ModelRule::addEvent(DlgElement* event) {
  events.append(event);
  if (event && active) event->subscribe(true, topic, this);
}

void ModelRule::subscribeEvents() {
  if (active) xSubscribeEvents(true);
}

void ModelRule::xSubscribeEvents(bool on) {
  const QList<DlgElement*> eventSnapshot = events;
  for (DlgElement* event : eventSnapshot)
    if (event) event->subscribe(on, topic, this);
}

void ModelRule::setInputNfa(NFA* nfa) {
  if (inputNfa && inputNfa != nfa) {
    inputNfa->clear();
    delete inputNfa;
  }
  inputNfa = nfa;
}

void ModelRule::setOutputNfa(NFA* nfa) { instantiator.setNfa(nfa); }

void ModelRule::updatePriority() {
  const int base = (type == RuleType::PriorityTrigger || type == RuleType::Trigger) ? depth + 1 : depth + 2;
  priority = 2 * base + 2;
}

void ModelRule::notifyDeactivated() { xNotify(false); }

}  // namespace Dialog
}  // namespace ZE
