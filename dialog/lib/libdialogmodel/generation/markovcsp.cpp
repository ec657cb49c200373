/*
 * Pruning and drawing for MarkovCsp: a domain's nodes are stamped so membership is tested in
 * constant time, each domain is pruned against the next from the end (`revise`, `achieveDac`),
 * then `generateItem` draws positions left to right from the stamped successors of the previous
 * word, narrowed by the longer context when it allows any. `solve` prunes once per object and
 * feeds each drawn word back into the history.
 */
#include "generation/markovcsp.h"

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>

#include "xu/logstream.h"
#include "zeerror.h"

namespace ZE {
namespace Dialog {

static xu::log::CategoryHandle kLog = xu::log::addCategory("Markov CSP");

namespace {

// Each call returns a value no earlier call returned, so a node's mark equals a stamp only while
// that stamp's marking is the latest one to touch it.
qint64 nextStamp() {
  static std::atomic<qint64> counter{0};
  return ++counter;
}

}  // namespace

MarkovCsp::MarkovCsp(const QList<Domain>& domains, int order, const QHash<QString, MarkovNodePtr>& nodes)
    : domains(domains), order(order), nodes(nodes) {}

// A node lying in several domains keeps only the latest stamp, so the returned stamp must be used
// before the next marking.
qint64 MarkovCsp::xMarkDomain(int index) {
  const qint64 stamp = nextStamp();
  for (const MarkovNodePtr& node : domains.at(index)) node->mark = stamp;
  return stamp;
}

void MarkovCsp::achieveDac() {
  QElapsedTimer timer;
  timer.start();
  const int n = size();
  // Going from the last pair back lets each revision see the already pruned next domain: with
  // positions 0..3, revise(2,3), then (1,2), then (0,1).
  for (int j = n - 1; j >= 1; --j) revise(j - 1, j);
  dacDone = true;
  XU_LOG_INFO(kLog) << "Sequence length: " << n << "\t(Directed) Arc Consistency: " << timer.elapsed();
}

void MarkovCsp::revise(int i, int j) {
  const qint64 stamp = xMarkDomain(j);
  Domain retained;
  for (const MarkovNodePtr& node : domains.at(i)) {
    for (const MarkovNode* next : node->successors) {
      if (next->mark == stamp) {
        retained.append(node);
        break;
      }
    }
  }
  // When this throws, `domains[i]` is left unchanged.
  if (retained.isEmpty())
    throw ZE::ZEError("DialogModel", "Achieve DAC", "There are no solutions for this problem");
  domains[i] = retained;
}

QStringList MarkovCsp::solve(QStringList history, std::mt19937& random) {
  if (!dacDone) achieveDac();
  QStringList result;
  for (int position = 0; position < size(); ++position) {
    QString value;
    if (!generateItem(history, position, random, value)) return QStringList();
    history.append(value);
    result.append(value);
  }
  return result;
}

QStringList MarkovCsp::xConsistentSuccessors(const MarkovNodePtr& node, int index) {
  const qint64 stamp = xMarkDomain(index);
  QStringList words;
  for (const MarkovNode* next : node->successors)
    if (next->mark == stamp) words.append(next->getWord());
  return words;
}

bool MarkovCsp::generateItem(const QStringList& history, int index, std::mt19937& random, QString& value) {
  const Domain& domain = domains.at(index);
  if (history.isEmpty()) {
    if (domain.isEmpty()) return false;
    value = domain.at(std::uniform_int_distribution<int>(0, domain.size() - 1)(random))->getWord();
    return true;
  }
  // A history word missing from the table gets a node with no successors, so no candidate is found
  // and the draw fails below.
  MarkovNodePtr current = nodes.value(history.last());
  if (!current) {
    current.reset(new MarkovNode(history.last()));
    nodes.insert(history.last(), current);
  }
  QStringList candidates = xConsistentSuccessors(current, index);
  if (candidates.isEmpty()) {
    XU_LOG_ERROR(kLog) << "Should Not Happen !!! Cannot finish: "
                       << (history.join(QLatin1Char(' ')) + QLatin1Char(' '));
    return false;
  }
  // The longer context narrows the choice when it knows any allowed word.
  for (int i = history.size() - 2; i >= std::max(0, history.size() - order); --i) {
    const MarkovNodePtr child = current->getChild(history.at(i), true);
    const QStringList narrowed = xConsistentSuccessors(child, index);
    if (narrowed.isEmpty()) break;
    current = child;
    candidates = narrowed;
  }
  if (weighted) {
    // The node whose context won gives the weights, matching the candidates it produced.
    value = current->pickWeighted(candidates, random);
  } else {
    value = candidates.at(std::uniform_int_distribution<int>(0, candidates.size() - 1)(random));
  }
  return true;
}

MarkovCsp MarkovCsp::remapped(const QHash<const MarkovNode*, MarkovNodePtr>& words) const {
  MarkovCsp copy(*this);
  for (Domain& domain : copy.domains)
    for (MarkovNodePtr& node : domain) node = words.value(node.get());
  for (auto node = copy.nodes.begin(); node != copy.nodes.end(); ++node) {
    MarkovNodePtr own = words.value(node.value().get());
    if (!own) {
      // A word this problem met only in a history: it has no successors.
      own.reset(new MarkovNode(node.key()));
    }
    node.value() = own;
  }
  return copy;
}

QString MarkovCsp::toString() const {
  QString text;
  for (int i = 0; i < domains.size(); ++i) {
    QStringList words;
    for (const MarkovNodePtr& node : domains.at(i)) words << node->getWord();
    text += QStringLiteral("V") + QString::number(i) + QStringLiteral(" = [") + words.join(QStringLiteral(", ")) +
            QStringLiteral("]\n");
  }
  return text;
}

}  // namespace Dialog
}  // namespace ZE
