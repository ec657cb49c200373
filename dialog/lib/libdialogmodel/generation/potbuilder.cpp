/*
 * Builds the template in two passes. First, every trigger rule and its sub-rules are enumerated
 * into the context → message → rules map. Then the map is written in sorted order, with the header
 * once before the first non-empty message. `xPathText` turns a path into its word and punctuation
 * text, and `xWriteEntry` prints one entry's references, flags, context and message.
 */
#include "generation/potbuilder.h"

#include <QTextStream>

#include "compiler/modelrule.h"
#include "compiler/ruletree.h"
#include "elements/dlgelement.h"

namespace ZE {
namespace Dialog {

namespace {

// The empty-msgid entry carrying the metadata.
const char* const kHeader =
    "msgid \"\"\n"
    "msgstr \"\"\n"
    "\"MIME-Version: 1.0\\n\"\n"
    "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
    "\"Content-Transfer-Encoding: 8bit\\n\"\n"
    "\n";

}  // namespace

QString PotBuilder::generatePot(const QList<boost::shared_ptr<RuleTree>>& topics) {
  // By name: a topic passed twice is written once, the later one kept.
  QMap<QString, boost::shared_ptr<RuleTree>> byName;
  for (const auto& topic : topics)
    if (topic) byName.insert(topic->getName(), topic);
  for (const auto& topic : byName)
    for (ModelRule* rule : topic->getRules(RuleType::Trigger))
      if (rule) xAddRule(rule, QString());

  QString text;
  QTextStream out(&text);
  bool any = false;
  for (auto context = entries.constBegin(); context != entries.constEnd(); ++context) {
    for (auto message = context->constBegin(); message != context->constEnd(); ++message) {
      // A path with no word or punctuation gives an empty message; it is collected but skipped
      // here and does not cause the header to be written.
      if (message.key().isEmpty()) continue;
      if (!any) out << kHeader;
      any = true;
      xWriteEntry(context.key(), message.key(), message.value(), out);
    }
  }
  out.flush();
  return text;
}

void PotBuilder::xAddRule(ModelRule* rule, const QString& prefix) {
  QList<QList<DlgElement*>> inputs;
  rule->getInputPaths(inputs);
  // Root rules pass an empty prefix, so their context is "[HUMAN] " with its trailing blank.
  xAddEntries(QStringLiteral("[HUMAN] ") + prefix, inputs, rule);
  QList<QList<DlgElement*>> outputs;
  rule->getOutputPaths(outputs);
  xAddEntries(QStringLiteral("[ROBOT]"), outputs, rule);
  // Computed before recursing, so every sub-rule's context names this rule's first output
  // sentence.
  const QString answered = outputs.isEmpty() ? QString() : xPathText(outputs.first());
  for (ModelRule* subRule : rule->getSubRules())
    if (subRule) xAddRule(subRule, QStringLiteral("Answer to: ") + answered);
}

void PotBuilder::xAddEntries(const QString& context, const QList<QList<DlgElement*>>& paths, ModelRule* rule) {
  // `operator[]` creates the slots on first use; a rule giving the same sentence on two paths is
  // listed twice.
  for (const QList<DlgElement*>& path : paths) entries[context][xPathText(path)].append(rule);
}

QString PotBuilder::xPathText(const QList<DlgElement*>& path) {
  QStringList words;
  for (DlgElement* element : path)
    if (element && (element->isType(ElementType::Word) || element->isType(ElementType::Punctuation)))
      words << element->getName();
  return words.join(QLatin1Char(' '));
}

void PotBuilder::xWriteEntry(const QString& context, const QString& message, const QList<ModelRule*>& rules,
                             QTextStream& out) {
  out << "#:";
  for (const ModelRule* rule : rules) out << ' ' << rule->getTopic() << ':' << rule->getId();
  // References share one "#:" line and flags one "#" line, each rule's flags led by ", ".
  out << "\n#";
  for (const ModelRule* rule : rules) {
    out << ", " << rule->getId() << "=rule:" << rule->getTypeName() << " model:" << rule->getModelName();
    if (rule->getParentId() >= 0) out << " father:" << rule->getParentId();
  }
  out << "\nmsgctxt \"" << escape(context) << "\"\n";
  out << "msgid \"" << escape(message) << "\"\nmsgstr \"\"\n\n";
}

QString PotBuilder::escape(const QString& text) {
  QString escaped;
  escaped.reserve(text.size());
  for (const QChar c : text) {
    switch (c.unicode()) {
      case '\\': escaped += QLatin1String("\\\\"); break;
      case '"': escaped += QLatin1String("\\\""); break;
      case '\n': escaped += QLatin1String("\\n"); break;
      case '\r': escaped += QLatin1String("\\r"); break;
      case '\t': escaped += QLatin1String("\\t"); break;
      default:
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
          // Any other control character as a three-digit octal escape.
          escaped += QLatin1Char('\\') + QStringLiteral("%1").arg(c.unicode(), 3, 8, QLatin1Char('0'));
        } else {
          escaped += c;
        }
    }
  }
  return escaped;
}

}  // namespace Dialog
}  // namespace ZE
