/*
 * Produces recogniser grammar text in two ways. Between `restart` calls, `BnfBuilder` builds one
 * rule body from nested groups and words; parallel stacks hold each open group's kind, item count
 * and repeat flag, with the top level (a sequence) always at index 0. `generateBNF` assembles a
 * whole grammar from topics: a header, pronunciations, and then for each topic its rule bodies and
 * groups, collected in a `Grammar`'s declarations, start alternatives and bodies. These are
 * written in that order, so every declaration comes before `<start>` and every body after it.
 */
#include "generation/bnfbuilder.h"

#include <QFile>
#include <QMap>
#include <QSet>
#include <QTextStream>
#include <sys/stat.h>

#include "compiler/modelrule.h"
#include "compiler/ruletree.h"
#include "xu/bytepathfile.h"
#include "xu/logstream.h"
#include "xu/path.h"

namespace ZE {
namespace Dialog {

static xu::log::CategoryHandle kModelLog = xu::log::addCategory("Dialog.Model");
static xu::log::CategoryHandle kDialogLog = xu::log::addCategory("Dialog");

namespace {

// Optional groups separate their items with bars too: "[a |b]".
bool isAlternativeKind(int kind) { return kind == BnfBuilder::Alternatives || kind == BnfBuilder::Optional; }

QString reference(const QString& name) { return QStringLiteral("<") + name + QStringLiteral(">"); }

// Appends `item` to a "|"-separated list that starts with `head`.
void appendAlternative(QString& line, const QString& head, const QString& item) {
  // A bar goes only between items. With head "<g>:" and items "<a>" and "<b>", the line becomes
  // "<g>:<a>|<b>".
  if (line.size() > head.size()) line += QLatin1Char('|');
  line += item;
}

// The whole file as UTF-8 text; empty when it cannot be read. Opened by the
// path's bytes: a data folder's name need not be text.
QString readText(const std::string& path) {
  QFile file;
  if (!xu::openForReading(file, path, QIODevice::Text)) return QString();
  return QString::fromUtf8(file.readAll());
}

}  // namespace

BnfBuilder::BnfBuilder() { restart(); }

void BnfBuilder::openGroup(int kind, bool repeat) {
  // A group opened inside an alternatives group is one of its items, so it needs a bar after the
  // earlier ones.
  if (!groupKinds.isEmpty() && isAlternativeKind(groupKinds.last()) && itemCounts.last() > 0)
    text += QStringLiteral(" |");
  // For a repeated optional or sequence group, an extra "(" wraps it so the count can follow the
  // bracket: " !repeat([a],1,10)". A repeated alternatives group uses its own "(" instead: "
  // !repeat(a |b,1,10)".
  if (repeat) {
    text += QStringLiteral(" !repeat");
    if (kind == Optional || kind == Sequence) text += QLatin1Char('(');
  }
  if (kind != Sequence) text += kind == Optional ? QLatin1Char('[') : QLatin1Char('(');
  groupKinds.append(kind);
  itemCounts.append(0);
  repeatFlags.append(repeat);
}

void BnfBuilder::addWord(const QString& word) {
  if (word.isEmpty()) return;
  ++wordCount;
  // The stacks are never empty after `restart`; the fallbacks treat an empty stack as the top
  // level.
  const int count = itemCounts.isEmpty() ? 0 : itemCounts.last();
  const int kind = groupKinds.isEmpty() ? Sequence : groupKinds.last();
  if (isAlternativeKind(kind)) {
    if (count > 0) text += QStringLiteral(" |");
  } else if (count > 0) {
    // Apostrophes and hyphens are glued to their neighbours: aujourd'hui.
    const bool glued = word == QLatin1String("'") || word == QLatin1String("-") ||
                       text.endsWith(QLatin1Char('\'')) || text.endsWith(QLatin1Char('-'));
    // A word in a sequence is separated by a blank from the previous item. The first item of a
    // group gets no blank: "[a b]".
    if (!glued) text += QLatin1Char(' ');
  }
  text += word;
  if (!itemCounts.isEmpty()) itemCounts.last() = count + 1;
}

void BnfBuilder::closeGroup(int kind) {
  // The top level is never closed: an unmatched close leaves it in place.
  if (groupKinds.size() <= 1) return;
  const bool repeat = repeatFlags.takeLast();
  if (repeat && kind != Optional && kind != Sequence) text += QStringLiteral(",1,10");
  // The parent counts this group as an item only when a bracket or repeat count was written. A
  // group that vanished therefore adds no bar before the next item.
  bool written = xCloseBracket(kind);
  if (repeat && (kind == Optional || kind == Sequence)) {
    text += QStringLiteral(",1,10)");
    written = true;
  }
  itemCounts.removeLast();
  if (written) itemCounts.last() += 1;
  groupKinds.removeLast();
}

bool BnfBuilder::xCloseBracket(int kind) {
  if (kind == Sequence) return false;
  // A group with nothing in it is removed. For example, "a |[" closed as optional becomes "a |",
  // and then "a ".
  if (text.endsWith(QLatin1Char('[')) || text.endsWith(QLatin1Char('('))) {
    // An empty group vanishes, with the bar written before it.
    text.chop(1);
    if (text.endsWith(QLatin1Char('|'))) text.chop(1);
    return false;
  }
  text += kind == Optional ? QLatin1Char(']') : QLatin1Char(')');
  return true;
}

void BnfBuilder::restart() {
  // In place: every rule of every topic restarts the builder, and its arrays
  // and text keep their room for the next body (the text handed over last is
  // the rule's own copy by now).
  groupKinds.resize(1);
  groupKinds[0] = Sequence;
  itemCounts.resize(1);
  itemCounts[0] = 0;
  repeatFlags.resize(1);
  repeatFlags[0] = false;
  text.resize(0);
  wordCount = 0;
}

const QString& BnfBuilder::getBnf() {
  // A body without words is handed over as empty text. The group builders below skip rules whose
  // text is empty.
  if (wordCount == 0) text.clear();
  return text;
}

QString BnfBuilder::generateBNF(const QString& name, const QList<boost::shared_ptr<RuleTree>>& topics) {
  QString result;
  QTextStream out(&result);
  out.setCodec("UTF-8");
  out << "#BNF+EMV1.1; " << '\n';
  out << "!grammar \"" << name << "\";" << '\n';
  out << "!start <start>;" << '\n';

  QList<boost::shared_ptr<RuleTree>> present;
  // Null topics are dropped before anything is written.
  for (const boost::shared_ptr<RuleTree>& topic : topics)
    if (topic) present.append(topic);

  // Only the first topic's language picks the default pronunciation files.
  if (!present.isEmpty()) xAddDefaultPronunciations(present.first()->getLanguage(), out);
  for (const boost::shared_ptr<RuleTree>& topic : present) {
    const QHash<QString, QString> pronunciations = topic->getPronunciations();
    for (auto it = pronunciations.constBegin(); it != pronunciations.constEnd(); ++it)
      out << "!pronounce " << it.key() << " PRONAS \"" << it.value() << "\";" << '\n';
  }

  Grammar grammar;
  // Slots of every topic are declared before any topic's rules are added. A slot used by several
  // topics is declared once.
  xAddSlots(present, grammar);
  for (const boost::shared_ptr<RuleTree>& topic : present) xAddTopic(*topic, grammar);

  out << grammar.declarations;
  // With no start alternative at all, `<start>` still gets a body (`<VOID>`), so the text stays a
  // complete grammar.
  if (grammar.start.isEmpty())
    out << "<start>:<VOID>;\n";
  else
    out << "<start>:" << grammar.start << ";\n";
  out << grammar.bodies;
  out.flush();

  XU_LOG_INFO(kModelLog) << RuleTree::getStatistics(present);
  return result;
}

void BnfBuilder::xAddDefaultPronunciations(const QString& language, QTextStream& out) {
  // The installed file is taken from the first data folder that has it. It is read whenever it
  // exists.
  const std::string installed = xFindDataFile("dialog/pronunciations_" + language.toStdString() + ".bnf");
  if (!installed.empty()) out << readText(installed);

  const std::string userFolder = xu::path::userWritableDataPath(std::string(), std::string());
  if (userFolder.empty()) return;  // no user data folder (no home folder)
  const std::string user = userFolder + "/dialog/phonetic_" + language.toStdString() + ".bnf";
  struct stat status {};
  // Only a regular file is read from the user folder, and its text is logged before it is added.
  if (::stat(user.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
    const QString phonetic = readText(user);
    XU_LOG_INFO(kDialogLog) << "add phonetic: " << phonetic;
    out << phonetic;
  }
}

std::string BnfBuilder::xFindDataFile(const std::string& relativePath) {
  for (const std::string& folder : xu::path::dataPaths(std::string(), false)) {
    const std::string path = folder + '/' + relativePath;
    struct stat status {};
    // Any existing entry counts, whatever its type. Folders are tried in the order `dataPaths`
    // gives them.
    if (::stat(path.c_str(), &status) == 0) return path;
  }
  return std::string();
}

void BnfBuilder::xAddSlots(const QList<boost::shared_ptr<RuleTree>>& topics, Grammar& grammar) {
  QSet<QString> names;
  for (const boost::shared_ptr<RuleTree>& topic : topics) names.unite(topic->getSlots());
  for (const QString& slot : names) {
    if (!fitsName(slot)) {
      // Its uses were left out of the rule bodies as they were built.
      XU_LOG_ERROR(kModelLog) << "The dynamic concept " << slot
                              << " is left out of the grammar: a \";\" cannot stand in a grammar name";
      continue;
    }
    // Slot names are declared in lower case, in the set's iteration order, which is not sorted.
    grammar.declarations += QStringLiteral("!slot<") + slot.toLower() + QStringLiteral(">;\n");
  }
}

void BnfBuilder::xAddStartAlternative(Grammar& grammar, const QString& item) {
  if (!grammar.start.isEmpty()) grammar.start += QLatin1Char('|');
  grammar.start += item;
}

void BnfBuilder::xAddTopic(RuleTree& topic, Grammar& grammar) {
  // Concept and root rules are added even when the topic's name cannot name its groups.
  xAddConceptRules(topic, grammar);
  xAddRootRules(topic, grammar);
  // Its groups are named after it; its concept and root rules are not.
  if (!fitsName(topic.getName())) {
    XU_LOG_ERROR(kModelLog) << "The rule groups of topic " << topic.getName()
                            << " are left out of the grammar: a \";\" cannot stand in a grammar name";
    return;
  }
  xAddRuleGroup(topic, RuleType::Trigger, grammar);
  xAddRuleGroup(topic, RuleType::Private, grammar);
  xAddRuleGroup(topic, RuleType::DynamicConcept, grammar);
  xAddSubRuleGroups(topic, grammar);
}

void BnfBuilder::xAddConceptRules(RuleTree& topic, Grammar& grammar) {
  for (ModelRule* rule : topic.getRules(RuleType::Concept))
    if (rule) grammar.bodies += rule->getBnf();
}

void BnfBuilder::xAddRootRules(RuleTree& topic, Grammar& grammar) {
  for (ModelRule* rule : topic.getRules(RuleType::SuperTrigger)) {
    if (!rule || rule->getBnf().isEmpty()) continue;
    // A root rule's body is added, and its name becomes a direct alternative of `<start>`.
    grammar.bodies += rule->getBnf();
    xAddStartAlternative(grammar, reference(rule->getGrammarName()));
  }
}

void BnfBuilder::xAddRuleGroup(RuleTree& topic, int type, Grammar& grammar) {
  QString group;
  QList<ModelRule*> rules;
  if (type == RuleType::Trigger) {
    group = reference(topic.getTriggerGroupName());
    rules = topic.getRules(type);
  } else if (type == RuleType::Private) {
    group = reference(topic.getPrivateGroupName());
    rules = topic.getRules(type);
  } else {
    group = reference(topic.getDynamicGroupName());
    rules = topic.getDynamicRules();
  }
  // The group line lists the group's rules as alternatives: "<group>:<r1>|<r2>".
  const QString head = group + QLatin1Char(':');
  QString line = head;
  bool taken = false;
  for (ModelRule* rule : rules) {
    if (!rule || rule->getBnf().isEmpty()) continue;
    // The recogniser receives the content of dynamic rules at run time.
    if (type != RuleType::DynamicConcept) grammar.bodies += rule->getBnf();
    appendAlternative(line, head, reference(rule->getGrammarName()));
    taken = true;
  }
  // A group without any rule that has text is neither written, declared nor started.
  if (!taken) return;
  // The group line goes to the very front of the bodies, before the bodies of earlier topics and
  // groups. The group added last therefore comes first.
  grammar.bodies.prepend(line + QStringLiteral(";\n"));
  grammar.declarations += QStringLiteral("!activatable") + group + QStringLiteral(";\n");
  xAddStartAlternative(grammar, group);
}

void BnfBuilder::xAddSubRuleGroups(RuleTree& topic, Grammar& grammar) {
  // Sub-rules grouped by parent, the groups in the sorted order of their names.
  QMap<QString, QList<ModelRule*>> byParent;
  for (ModelRule* rule : topic.getRules(RuleType::SubRule)) {
    if (!rule || rule->getBnf().isEmpty()) continue;
    byParent[topic.getSubGroupName(rule->getParentId())].append(rule);
  }
  if (byParent.isEmpty()) return;

  // The sub-group line lists every parent group as an alternative and is a start alternative
  // itself. Only the parent groups are declared activatable.
  const QString subGroup = reference(topic.getSubGroupName(-1));
  const QString subHead = subGroup + QLatin1Char(':');
  QString subLine = subHead;
  QString keyLines;
  for (auto it = byParent.constBegin(); it != byParent.constEnd(); ++it) {
    const QString key = reference(it.key());
    grammar.declarations += QStringLiteral("!activatable") + key + QStringLiteral(";\n");
    appendAlternative(subLine, subHead, key);
    const QString keyHead = key + QLatin1Char(':');
    QString keyLine = keyHead;
    for (ModelRule* rule : it.value()) {
      grammar.bodies += rule->getBnf();
      appendAlternative(keyLine, keyHead, reference(rule->getGrammarName()));
    }
    keyLines += keyLine + QStringLiteral(";\n");
  }
  // The sub-group line and the parent groups' lines are moved to the front of the bodies as one
  // block, in that order.
  grammar.bodies.prepend(subLine + QStringLiteral(";\n") + keyLines);
  xAddStartAlternative(grammar, subGroup);
}

}  // namespace Dialog
}  // namespace ZE
