#pragma once
// Scope: the sub-rules in play now. When a rule is chosen, the sub-rules
// scoped before are taken out of play and the chosen rule's sub-rules are
// activated instead.
//
// Contract:
// - Holds rules it does not own; the caller passes existing rules.
// - With a maximum scope depth above 0 (CompilerSettings) earlier sets are
//   kept in a bounded history, demoted (priority 0, reported inactive, still
//   active); with 0, the only case in this system, only the current set exists.
// - `hold` is one-shot: the next change of scope keeps the current set.
// - Nothing logs or throws.
#include <QList>
#include <QSet>
#include <QStringList>

namespace ZE {
namespace Dialog {

class ModelRule;

class Scope {
public:
  Scope() = default;

  // Brings the rule's sub-rules into scope; true when it has any.
  bool activate(ModelRule* rule);
  // Takes every scoped rule out of play, unless a hold is pending (then only
  // the hold is consumed).
  void reset();
  void hold() { holding = true; }
  bool isHeld() const { return holding; }
  // The sentences of every scoped rule, `limit` per rule (0 or less: all).
  QStringList generateSentences(int limit) const;

  const QSet<ModelRule*>& getCurrent() const { return current; }
  const QList<QSet<ModelRule*>>& getHistory() const { return history; }

  template <class Archive>
  friend void serialize(Archive& ar, Scope& scope, const unsigned int version);

private:
  static void xDeactivateSet(QSet<ModelRule*>& set);
  static void xDemoteSet(QSet<ModelRule*>& set);

  QSet<ModelRule*> current;
  bool holding = false;
  QList<QSet<ModelRule*>> history;
};

}  // namespace Dialog
}  // namespace ZE
