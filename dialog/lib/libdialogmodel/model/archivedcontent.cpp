#include "model/archivedcontent.h"

#include <boost/serialization/extended_type_info_typeid.hpp>
#include <boost/serialization/singleton.hpp>
#include <boost/serialization/type_info_implementation.hpp>

#include "compiler/dfanode.h"
#include "compiler/modelrule.h"
#include "compiler/nfanode.h"
#include "compiler/rulemanager.h"
#include "elements/dlgelementmanager.h"
#include "model/archiveledger.h"
#include "model/dialogmodelprivate.h"

namespace ZE {
namespace Dialog {

namespace {

template <class T>
const boost::serialization::extended_type_info& classOf() {
  return boost::serialization::singleton<
      typename boost::serialization::type_info_implementation<T>::type>::get_const_instance();
}

template <class Add>
void addLinkElements(const DfaNode* node, Add add) {
  for (const DfaLink& link : node->getLinks())
    if (DlgElement* element = link.getEdge().getElement()) add(element);
}

// The states among `strays` that dynamic content brought: those the rule of
// a dynamic concept lists (the concept's own or, when its topic was loaded
// again since the content was set, an earlier declaration's). A state that
// another stray leads to stays out: a walk going on there may step into it.
QSet<DfaNode*> contentStates(const RuleManager& rules, const QSet<DfaNode*>& strays) {
  QSet<DfaNode*> content;
  for (const ModelRule* rule : rules.getRules())
    if (rule && rule->getType() == RuleType::DynamicConcept)
      for (DfaNode* node : rule->getNodes())
        if (strays.contains(node)) content.insert(node);
  QList<DfaNode*> kept;
  for (DfaNode* node : strays)
    if (!content.contains(node)) kept.append(node);
  QSet<DfaNode*> reached(kept.begin(), kept.end());
  while (!kept.isEmpty()) {
    const DfaNode* node = kept.takeLast();
    for (const DfaLink& link : node->getLinks()) {
      DfaNode* target = link.getTarget();
      if (!target || !strays.contains(target) || reached.contains(target)) continue;
      reached.insert(target);
      content.remove(target);
      kept.append(target);
    }
  }
  return content;
}

}  // namespace

void releaseArchivedContent(DialogModelPrivate& model, const ArchiveLedger& ledger, const QSet<DfaNode*>& strays) {
  if (strays.isEmpty()) return;
  const QSet<DfaNode*> content = contentStates(*model.ruleManager, strays);
  // No rule passes through a state no automaton owns (a saving build drops
  // the states of a replaced automaton from its rule at once), but a walk
  // may stand in one: only the walks through the content start over.
  model.ruleManager->dropNodes(strays);
  if (content.isEmpty()) return;
  model.elementManager->restartWalksThrough(content);

  QSet<const DlgElement*> onContent;
  for (const DfaNode* state : content)
    addLinkElements(state, [&](DlgElement* element) { onContent.insert(element); });
  // Every automaton node the archive made is in the ledger, whoever owns
  // it or walks it: the elements they hold are in use.
  for (void* node : ledger.madeAs(classOf<NfaNodeBasic>()))
    onContent.remove(static_cast<NfaNodeBasic*>(node)->getElement());
  for (void* address : ledger.madeAs(classOf<DfaNode>())) {
    DfaNode* node = static_cast<DfaNode*>(address);
    if (!content.contains(node))
      addLinkElements(node, [&](DlgElement* element) { onContent.remove(element); });
  }
  model.elementManager->releaseArchivedContentWords(onContent);
}

}  // namespace Dialog
}  // namespace ZE
