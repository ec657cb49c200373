#pragma once
// MarkovCsp: the choice of one word sequence as a constraint problem. One
// variable per position, each ranging over word nodes (its domain); two
// consecutive positions must form a learned transition.
//
// Contract:
// - `achieveDac` revises every domain against the next one, from the end
//   towards the start (directed arc consistency); afterwards every node left
//   in a domain has a successor in the next one, so `solve` picks values from
//   the start without meeting a dead end. A domain left empty means no
//   sequence fits: `achieveDac` throws ZEError ("DialogModel", "Achieve DAC").
// - Each value is drawn among the learned successors of the previous word
//   allowed at its position, narrowed to those the pair of the two previous
//   words knows when that pair offers any; uniformly, or in proportion to the
//   learned counts with `setWeighted`.
// - Copies share the domain lists and nodes until written. Membership is a
//   stamp written into the nodes; stamps come from one process-wide counter,
//   so a mark left by another problem (of another length, or a copy) is never
//   taken for a member of this one's domain.
// - Used from one thread at a time (the nodes are shared with the generator).
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <random>

#include "generation/markovnode.h"

namespace ZE {
namespace Dialog {

class MarkovCsp {
public:
  using Domain = QList<MarkovNodePtr>;

  MarkovCsp() = default;
  // `nodes` is the generator's word table, used to find a history's words.
  MarkovCsp(const QList<Domain>& domains, int order, const QHash<QString, MarkovNodePtr>& nodes);

  void achieveDac();
  // Keeps in domain `i` the nodes that have a successor in domain `j`.
  void revise(int i, int j);
  // The start marker, the chosen words and the end markers; empty when the
  // choice met a dead end (logged).
  QStringList solve(QStringList history, std::mt19937& random);
  // The value of position `index` after `history`; false at a dead end.
  bool generateItem(const QStringList& history, int index, std::mt19937& random, QString& value);

  int size() const { return domains.size(); }
  void setWeighted(bool on) { weighted = on; }
  bool isWeighted() const { return weighted; }
  const QList<Domain>& getDomains() const { return domains; }
  // The same problem over the copies of its word nodes (`words`: the copy of
  // each original), for a copied generator.
  MarkovCsp remapped(const QHash<const MarkovNode*, MarkovNodePtr>& words) const;
  // One line per position: "V<i> = [w1, w2]".
  QString toString() const;

private:
  QStringList xConsistentSuccessors(const MarkovNodePtr& node, int index);
  // Marks every node of domain `index` with a new stamp and returns it.
  qint64 xMarkDomain(int index);

  QList<Domain> domains;
  int order = 2;
  QHash<QString, MarkovNodePtr> nodes;
  bool dacDone = false;
  bool weighted = false;
};

}  // namespace Dialog
}  // namespace ZE
