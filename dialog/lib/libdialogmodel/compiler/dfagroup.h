#pragma once
// DfaGroup: the compiled automata of one language, one DFA per rule model
// (category). The group owns the automata of its handles: `clear`, and the
// destructor, free the nodes of every automaton once (handles may share
// nodes) and empty the table. Its active count is the balance of the
// activations reported to it.
#include <QHash>
#include <QSet>
#include <QString>

#include "compiler/activationlistener.h"
#include "compiler/dfa.h"

namespace ZE {
namespace Dialog {

class DfaGroup : public ActivationListener {
public:
  DfaGroup() = default;
  ~DfaGroup() override;
  DfaGroup(const DfaGroup&) = delete;
  DfaGroup& operator=(const DfaGroup&) = delete;

  // +1 when `active`, else -1; name and id are not used.
  void onActivationChanged(bool active, const QString& name, int id) override;

  // Stores the handle under `model`, replacing an earlier one (not freed).
  void setDfa(int model, const DFA& dfa);
  // The stored handle; for a model without one an empty handle, which is
  // then stored under that number.
  DFA getDfa(int model);
  // Frees every node of every stored automaton (each node once, also when
  // handles share nodes) and empties the table.
  void clear();

  // Every node of every stored automaton, once each.
  QSet<DfaNode*> getNodes() const;

  int getActiveCount() const { return activeCount; }
  const QHash<int, DFA>& getDfas() const { return dfas; }

  template <class Archive>
  friend void serialize(Archive& ar, DfaGroup& group, const unsigned int version);

private:
  QHash<int, DFA> dfas;
  int activeCount = 0;
};

}  // namespace Dialog
}  // namespace ZE
