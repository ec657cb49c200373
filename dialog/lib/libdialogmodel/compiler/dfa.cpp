#include "compiler/dfa.h"

#include <memory>
#include <utility>
#include <vector>

#include "compiler/dfadisplayer.h"
#include "compiler/dfalexicongetter.h"
#include "compiler/dfanode.h"
#include "compiler/dfasorter.h"
#include "compiler/dfatodotconverter.h"
#include "compiler/dfatojsonconverter.h"
#include "compiler/dfavariablepropagator.h"
#include "compiler/pointerindex.h"
#include "xu/logstream.h"
#include "xu/threadslot.h"

namespace ZE {
namespace Dialog {

static xu::log::CategoryHandle kLog = xu::log::addCategory("Dialog.DFA");

void DFA::traverse(DfaVisitor& visitor) const {
  if (!start) return;
  QSet<DfaNode*> seen;
  std::vector<DfaNode*> queue;
  seen.insert(start);
  queue.push_back(start);
  for (size_t i = 0; i < queue.size(); ++i) {
    DfaNode* node = queue[i];
    visitor.visit(node);
    const std::vector<DfaLink> links = node->getLinks();
    for (const DfaLink& link : links) {
      // A link without target (one of a node read half from an archive)
      // leads nowhere.
      if (!link.target || seen.contains(link.target)) continue;
      seen.insert(link.target);
      queue.push_back(link.target);
    }
  }
}

void DFA::xTraverse(DfaVisitor& visitor, DfaNode* node, QSet<DfaNode*>& visited) const {
  if (!node || visited.contains(node)) return;
  // Iterative post-order: a frame is a node, a copy of its links and the next
  // link to walk; the node is visited once all its links have been walked.
  struct Frame {
    DfaNode* node;
    std::vector<DfaLink> links;
    size_t next;
  };
  std::vector<Frame> stack;
  visited.insert(node);
  stack.push_back(Frame{node, node->getLinks(), 0});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next < frame.links.size()) {
      DfaNode* target = frame.links[frame.next++].target;
      if (!target || visited.contains(target)) continue;
      visited.insert(target);
      stack.push_back(Frame{target, target->getLinks(), 0});
      continue;
    }
    DfaNode* done = frame.node;
    stack.pop_back();
    visitor.visit(done);
  }
}

namespace {

// The work tables of a clear, kept per thread for the next one: rules free a
// small automaton of their own for every sentence file.
struct ClearScratch {
  PointerIndex seen;
  std::vector<DfaNode*> nodes;
};

// Past this many nodes the list is not kept.
constexpr size_t kKeptNodes = 4096;

}  // namespace

void DFA::clear() {
  if (!start) return;
  // Every reachable node is collected first, then deleted. The links are
  // read in place (nothing changes them here). The tables are taken out of
  // the kept ones while in use, so a clear reached from a node's destructor
  // gets tables of its own.
  static xu::ThreadSlot<ClearScratch> kept;
  std::unique_ptr<ClearScratch> scratch(kept.take());
  if (!scratch) scratch.reset(new ClearScratch());
  PointerIndex& seen = scratch->seen;
  std::vector<DfaNode*>& nodes = scratch->nodes;
  seen.clear();
  nodes.clear();
  nodes.push_back(start);
  bool added = false;
  seen.add(start, added);
  for (size_t i = 0; i < nodes.size(); ++i)
    for (const DfaLink& link : nodes[i]->getLinks()) {
      seen.add(link.target, added);
      if (added && link.target) nodes.push_back(link.target);
    }
  start = nullptr;
  for (DfaNode* node : nodes) delete node;
  seen.clear();
  if (nodes.size() > kKeptNodes) std::vector<DfaNode*>().swap(nodes);
  kept.keep(scratch.release());
}

bool DFA::isActive() const { return start && start->isActive(); }

void DFA::propagateVariables(const CaptureTable& variables) {
  if (!start || variables.isEmpty()) return;
  DfaVariablePropagator propagator(variables);
  traverse(propagator);
}

QSet<QString> DFA::getLexicon() const {
  if (!start) return QSet<QString>();
  DfaLexiconGetter getter;
  traverse(getter);
  return getter.getLexicon();
}

QList<DfaNode*> DFA::getSortedNodes() const {
  if (!start) return QList<DfaNode*>();
  DfaSorter sorter;
  QSet<DfaNode*> visited;
  xTraverse(sorter, start, visited);
  return sorter.getNodes();
}

std::string DFA::toString() const {
  if (!start) return std::string();
  DfaDisplayer displayer(false);
  traverse(displayer);
  return displayer.getText().toStdString();
}

std::string DFA::toVerboseString() const {
  if (!start) return std::string();
  DfaDisplayer displayer(true);
  traverse(displayer);
  return displayer.getText().toStdString();
}

QString DFA::toDot(const QString& name) const {
  if (!start) {
    XU_LOG_ERROR(kLog) << "Cannot generate a BNF from an empy model";
    XU_LOG_ERROR(kLog) << "Try to load a top file, first";
    return QString();
  }
  DfaToDotConverter converter(name, false);
  traverse(converter);
  return converter.getText();
}

std::string DFA::toJson() const {
  if (!start) return std::string();
  DfaToJsonConverter converter;
  traverse(converter);
  return converter.getJson();
}

}  // namespace Dialog
}  // namespace ZE
