#pragma once
// PotBuilder: the gettext translation template (".pot" text) of loaded topics:
// one entry per distinct sentence a user may say ("[HUMAN] " contexts) and per
// distinct sentence the robot may say ("[ROBOT]"), each naming the rules that
// hold it.
//
// Contract:
// - Sentences are the words and punctuation of every path of a rule's input
//   and output automata (other elements give no text); a path that takes a
//   repetition's way back is not listed, so every enumeration ends. Outputs
//   are enumerated apart from the rule's own output walk, which an export
//   leaves where it was.
// - Trigger rules are the roots; their sub-rules (at any depth) follow, the
//   inputs of a sub-rule in the context "[HUMAN] Answer to: " + the first
//   output sentence of its parent (empty when the parent has none).
// - Contexts, then messages, are written in sorted order (QString order);
//   empty messages are left out. References are "topic:id", flags
//   "id=rule:<type> model:<model>[ father:<id>]".
// - Texts are escaped as the gettext syntax wants (backslash, quote, control
//   characters), and a header declares UTF-8; the text is empty when there
//   is no entry at all.
// - `generatePot` adds to what the builder already holds. Rules are not
//   owned. Used from one thread.
#include <QList>
#include <QMap>
#include <QString>
#include <boost/shared_ptr.hpp>

class QTextStream;

namespace ZE {
namespace Dialog {

class DlgElement;
class ModelRule;
class RuleTree;

class PotBuilder {
public:
  PotBuilder() = default;

  QString generatePot(const QList<boost::shared_ptr<RuleTree>>& topics);

  // `text` as the inside of a gettext string literal.
  static QString escape(const QString& text);

private:
  void xAddRule(ModelRule* rule, const QString& prefix);
  void xAddEntries(const QString& context, const QList<QList<DlgElement*>>& paths, ModelRule* rule);
  static QString xPathText(const QList<DlgElement*>& path);
  static void xWriteEntry(const QString& context, const QString& message, const QList<ModelRule*>& rules,
                          QTextStream& out);

  // context -> message -> the rules that hold it, in the order added.
  QMap<QString, QMap<QString, QList<ModelRule*>>> entries;
};

}  // namespace Dialog
}  // namespace ZE
