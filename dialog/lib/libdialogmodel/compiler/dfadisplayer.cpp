/*
 * Writes a deterministic automaton as text while a walk hands it one node at a time. Node numbers
 * live in one table for the whole pass. A target named on an earlier line keeps its number when it
 * is later visited as a source.
 */
#include "compiler/dfadisplayer.h"

#include <algorithm>
#include <vector>

#include "compiler/dfanode.h"
#include "elements/dlgelement.h"

namespace ZE {
namespace Dialog {

DfaDisplayer::DfaDisplayer(bool verbose) : verbose(verbose) {}

DfaDisplayer::~DfaDisplayer() = default;

QString DfaDisplayer::xNodeName(DfaNode* node) {
  auto it = numbers.constFind(node);
  // A node unseen so far gets the table's current size, so numbers run 0, 1, 2 in the order of
  // first use; an active node then reads "[0]".
  if (it == numbers.constEnd()) it = numbers.insert(node, numbers.size());
  const QString number = QString::number(*it);
  return node->isActive() ? QLatin1Char('[') + number + QLatin1Char(']') : number;
}

void DfaDisplayer::visit(DfaNode* node) {
  const QString name = xNodeName(node);
  const std::vector<DfaLink> links = node->getLinks();
  for (const DfaLink& link : links) {
    const QString target = xNodeName(link.target);
    // A link without an element gets an empty label, as in "0 --()--> 1".
    QString label = link.edge.element ? link.edge.element->getName() : QString();
    if (verbose) {
      // Ascending rule id, so the same automaton always reads the same.
      QList<int> ruleIds = link.edge.variables.keys();
      std::sort(ruleIds.begin(), ruleIds.end());
      for (int ruleId : ruleIds)
        label += QStringLiteral(" [") + QString::number(ruleId) + QLatin1Char(',') +
                 QString::number(static_cast<int>(link.edge.variables.value(ruleId))) + QLatin1Char(']');
    }
    text += name + QStringLiteral(" --(") + label + QStringLiteral(")--> ") + target + QLatin1Char('\n');
  }
}

}  // namespace Dialog
}  // namespace ZE
