#pragma once
// BnfBuilder: writes the speech recogniser's grammar ("#BNF+EMV1.1" text).
//
// Two stages:
// - Per rule, driven by the model builder (as its `RuleGrammarWriter`) with
//   the same structure as the rule's automaton: `openGroup` / `addWord` / `closeGroup` build the body,
//   `getBnf` hands it over (empty when no word was ever added). Group kinds:
//   0 a quoted group "( )", 1 alternatives "( | )", 2 optional alternatives
//   "[ | ]", 3 a plain sequence (the rule's top level, no bracket). Every
//   `openGroup` is matched by a `closeGroup` of the same kind. A group that
//   received no item vanishes with the bar written before it; "'" and "-"
//   are glued to their neighbours; a repeated group allows one to ten
//   repetitions.
// - For a model, `generateBNF` composes the whole grammar of a list of topics:
//   header, pronunciation files from the data paths, per-topic
//   pronunciations, slot and activation declarations, the start rule, group
//   rules and rule bodies. It never fails; texts are written as they are,
//   but for names holding ";", which would end a statement: the groups of
//   such a topic and the slot of such a dynamic concept are left out and
//   logged at level 2 (the model builder leaves such a concept's uses out of
//   the rule bodies, as it does for a concept the grammar does not define).
#include <QList>
#include <QString>
#include <QVector>
#include <boost/shared_ptr.hpp>
#include <string>

#include "compiler/rulegrammarwriter.h"

class QTextStream;

namespace ZE {
namespace Dialog {

class RuleTree;

class BnfBuilder : public RuleGrammarWriter {
public:
  // The top level open, nothing written.
  BnfBuilder();

  void openGroup(int kind, bool repeat) override;
  // One item; an empty word is ignored.
  void addWord(const QString& word) override;
  void closeGroup(int kind) override;
  // The body so far; emptied first when no word was ever added.
  const QString& getBnf() override;
  // As newly built.
  void restart() override;

  // The grammar named `name` of `topics`, in their order.
  static QString generateBNF(const QString& name, const QList<boost::shared_ptr<RuleTree>>& topics);

  template <class Archive>
  friend void serialize(Archive& ar, BnfBuilder& builder, const unsigned int version);

private:
  bool xCloseBracket(int kind);

  // The grammar texts under construction by `generateBNF`.
  struct Grammar {
    QString declarations;
    QString start;
    QString bodies;
  };
  static void xAddDefaultPronunciations(const QString& language, QTextStream& out);
  // Data paths are the file system's bytes, never decoded.
  static std::string xFindDataFile(const std::string& relativePath);
  static void xAddSlots(const QList<boost::shared_ptr<RuleTree>>& topics, Grammar& grammar);
  static void xAddTopic(RuleTree& topic, Grammar& grammar);
  static void xAddConceptRules(RuleTree& topic, Grammar& grammar);
  static void xAddRootRules(RuleTree& topic, Grammar& grammar);
  static void xAddRuleGroup(RuleTree& topic, int type, Grammar& grammar);
  static void xAddSubRuleGroups(RuleTree& topic, Grammar& grammar);
  static void xAddStartAlternative(Grammar& grammar, const QString& reference);

  QVector<int> groupKinds;
  QString text;
  QVector<int> itemCounts;
  QVector<bool> repeatFlags;
  int wordCount = 0;
};

}  // namespace Dialog
}  // namespace ZE
