#include "model/archivedcontent.h"

#include <boost/serialization/extended_type_info_typeid.hpp>
#include <boost/serialization/singleton.hpp>
#include <boost/serialization/type_info_implementation.hpp>

#include "compiler/dfanode.h"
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

}  // namespace

void releaseArchivedContent(DialogModelPrivate& model, const ArchiveLedger& ledger, const QSet<DfaNode*>& states) {
  if (states.isEmpty()) return;
  model.ruleManager->dropNodes(states);
  model.elementManager->restartWalksThrough(states);

  QSet<const DlgElement*> onStates;
  for (const DfaNode* state : states) addLinkElements(state, [&](DlgElement* element) { onStates.insert(element); });
  // Every automaton node the archive made is in the ledger, whoever owns
  // it: the elements they hold are in use.
  for (void* node : ledger.madeAs(classOf<NfaNodeBasic>()))
    onStates.remove(static_cast<NfaNodeBasic*>(node)->getElement());
  for (void* address : ledger.madeAs(classOf<DfaNode>())) {
    DfaNode* node = static_cast<DfaNode*>(address);
    if (!states.contains(node))
      addLinkElements(node, [&](DlgElement* element) { onStates.remove(element); });
  }
  model.elementManager->releaseArchivedContentWords(onStates);
}

}  // namespace Dialog
}  // namespace ZE
