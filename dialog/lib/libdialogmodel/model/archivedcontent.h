#pragma once
// What a load does with the dynamic content a model was saved with.
//
// An archive holds the states of each dynamic concept's content at save time
// (the concept's rule lists them) and their words among the kept ones, yet a
// loaded concept starts empty: no automaton owns those states (they are the
// states the archive's ledger leaves unclaimed; archives written before rules
// dropped the states of a replaced concept automaton hold those too).
//
// Contract:
// - `releaseArchivedContent` lets go of them in a model just read: the rules
//   drop them, the walks standing in them start over (the content they walk
//   is gone), and the words only they held, brought by that content alone,
//   are freed as the words of replaced content are. Words any other
//   automaton of the model holds stay.
// - The states themselves are left to their keeper (nothing reaches them any
//   more, nor reads their links).
#include <QSet>

namespace ZE {
namespace Dialog {

class ArchiveLedger;
class DfaNode;
class DialogModelPrivate;

// `states`: the states no automaton of `model` owns, among the objects
// `ledger` records for it.
void releaseArchivedContent(DialogModelPrivate& model, const ArchiveLedger& ledger, const QSet<DfaNode*>& states);

}  // namespace Dialog
}  // namespace ZE
