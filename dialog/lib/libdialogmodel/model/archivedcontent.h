#pragma once
// What a load does with the dynamic content a model was saved with.
//
// An archive holds the states of each dynamic concept's content at save time
// (the concept's rule lists them) and their words among the kept ones, yet a
// loaded concept starts empty. No automaton owns those states: they are among
// the states the archive's ledger leaves unclaimed, beside the states of a
// plain concept's automaton that a later definition replaced while a walk
// stood in it (the walk holds them) and, in archives written before rules
// dropped the states of a replaced concept automaton, the states such a rule
// lists. What tells the content apart is its owner: the rule of a dynamic
// concept lists it (the concept's own, or an earlier declaration's when the
// topic was loaded again after the content was set).
//
// Contract:
// - `releaseArchivedContent` has every rule drop the unclaimed states (no
//   rule passes through a state no automaton owns).
// - Of the content alone: the walks standing in it start over (the content
//   they walk is gone), and the words only it held, brought by that content
//   alone, are freed as the words of replaced content are. Words any other
//   automaton of the model holds, an unclaimed one included, stay.
// - Every other walk goes on where it stood when the model was saved: the
//   states it stands in, and whatever unclaimed state they lead to, are not
//   taken for content.
// - The states themselves are left to their keeper (the content's are
//   reached by nothing any more, nor are their links read).
#include <QSet>

namespace ZE {
namespace Dialog {

class ArchiveLedger;
class DfaNode;
class DialogModelPrivate;

// `strays`: the states no automaton of `model` owns, among the objects
// `ledger` records for it.
void releaseArchivedContent(DialogModelPrivate& model, const ArchiveLedger& ledger, const QSet<DfaNode*>& strays);

}  // namespace Dialog
}  // namespace ZE
