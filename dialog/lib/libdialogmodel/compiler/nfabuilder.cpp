#include "compiler/nfabuilder.h"

#include <new>
#include <typeinfo>

#include "compiler/marker.h"
#include "compiler/nfa.h"
#include "compiler/nfanode.h"
#include "elements/dlgelement.h"

namespace ZE {
namespace Dialog {

namespace {

// Kept handles of each kind: more than the deepest stack of a rule body
// would only hold memory.
constexpr size_t kKeptHandles = 64;

// Frees a piece nobody will use again: a plain piece with its nodes, a
// marker as it is.
void discardPiece(NFA* piece) {
  if (!piece) return;
  if (!piece->isEmpty()) piece->clear();
  delete piece;
}

}  // namespace

NfaBuilder::~NfaBuilder() {
  // Only unbalanced groups leave pieces behind; nothing else refers to them.
  for (NFA* piece : pieces) discardPiece(piece);
  for (NFA* handle : sparePieces) delete handle;
  for (NFA* handle : spareMarkers) delete handle;
}

void NfaBuilder::start(int newRuleId) {
  for (NFA* piece : pieces) discardPiece(piece);
  pieces.clear();
  ruleId = newRuleId;
  building = true;
  markCount = 0;
}

void NfaBuilder::reset() {
  for (NFA* piece : pieces) discardPiece(piece);
  pieces.clear();
  building = false;
  markCount = 0;
}

void NfaBuilder::pushElement(DlgElement* element, bool mark) {
  if (!element) return;
  const bool wildcard = element->isType(ElementType::Open);
  if (wildcard) openGroup(false);
  NFA* piece = xNewPiece(element);
  if (mark) xMark(piece);
  pieces.append(piece);
  if (!wildcard) return;
  // One token, then zero or more: the repetition carries the same capture
  // number, its split included.
  NFA* more = xNewPiece(element);
  more->repeat();
  if (mark) more->setMark(markCount);
  pieces.append(more);
  closeSequence();
}

void NfaBuilder::openGroup(bool mark) {
  NFA* marker = xNewMarker(Marker::Plain);
  if (mark) xMark(marker);
  pieces.append(marker);
}

void NfaBuilder::openRepeatGroup(bool mark) {
  NFA* marker = xNewMarker(Marker::Repeated);
  if (mark) xMark(marker);
  pieces.append(marker);
}

void NfaBuilder::closeSequence() {
  NFA* marker = nullptr;
  const int first = xGroupStart(marker);
  if (first == pieces.size()) {
    xDropGroup(first);
    xRecycle(marker);
    return;
  }
  NFA* result = pieces.at(first);
  for (int i = first + 1; i < pieces.size(); ++i) xAppend(result, pieces.at(i));
  xDropGroup(first);
  xPushResult(marker, result);
}

void NfaBuilder::closeAlternative() {
  NFA* marker = nullptr;
  const QList<NFA*> group = xPopGroup(marker);
  NFA* result = NFA::createAlternative(group, ruleId);
  for (NFA* piece : group) xRecycle(piece);
  xPushResult(marker, result);
}

void NfaBuilder::closeOptional() {
  NFA* marker = nullptr;
  const QList<NFA*> group = xPopGroup(marker);
  NFA* result = NFA::createOptional(group, ruleId);
  for (NFA* piece : group) xRecycle(piece);
  xPushResult(marker, result);
}

NFA* NfaBuilder::getResult() {
  building = false;
  NFA* result = xPop();
  if (!result) return new NFA();
  result->close();
  return result;
}

NFA* NfaBuilder::build(const QList<QList<DlgElement*>>& alternatives, int newRuleId) {
  if (alternatives.isEmpty()) return nullptr;
  start(newRuleId);
  openGroup(false);
  for (const QList<DlgElement*>& alternative : alternatives) {
    openGroup(false);
    for (DlgElement* element : alternative) pushElement(element, false);
    closeSequence();
  }
  closeAlternative();
  return getResult();
}

void NfaBuilder::pushCopy(NFA* nfa, bool mark) {
  // An empty copy would pass for a group start on the stack.
  if (!nfa || nfa->isEmpty()) return;
  NFA* copy = nfa->clone(ruleId);
  if (mark) xMark(copy);
  pieces.append(copy);
}

NFA* NfaBuilder::xPop() {
  if (pieces.isEmpty()) return nullptr;
  NFA* top = pieces.last();
  pieces.removeLast();
  return top;
}

void NfaBuilder::xMark(NFA* piece) {
  markCount = static_cast<signed char>(markCount + 1);
  piece->setMark(markCount);
}

void NfaBuilder::xTransferMark(NFA* marker, NFA* result) {
  const signed char mark = marker->getMark();
  if (mark > 0) result->setMark(mark);
}

int NfaBuilder::xGroupStart(NFA*& marker) const {
  // A closing without its opening stops at the bottom of the stack.
  int first = pieces.size();
  while (first > 0 && !pieces.at(first - 1)->isEmpty()) --first;
  marker = first > 0 ? pieces.at(first - 1) : nullptr;
  return first;
}

void NfaBuilder::xDropGroup(int first) { pieces.resize(first > 0 ? first - 1 : 0); }

QList<NFA*> NfaBuilder::xPopGroup(NFA*& marker) {
  const int first = xGroupStart(marker);
  QList<NFA*> group;
  group.reserve(pieces.size() - first);
  for (int i = first; i < pieces.size(); ++i) group.append(pieces.at(i));
  xDropGroup(first);
  return group;
}

void NfaBuilder::xPushResult(NFA* marker, NFA* result) {
  if (marker) xTransferMark(marker, result);
  if (marker && marker->getMarkerKind() != Marker::Plain)
    xRepeat(result, marker->getMark());
  else
    pieces.append(result);
  xRecycle(marker);
}

void NfaBuilder::xAppend(NFA* result, NFA* piece) {
  // Behind a part that matches nothing (alternatives without any) there is
  // no open end to connect to: the piece could never be reached, and no
  // clear of the result would ever free its nodes.
  if (result->ends.isEmpty()) {
    discardPiece(piece);
    return;
  }
  // As `NFA::append`, the end lists trading places: the piece's handle keeps
  // the result's old list, and its room, for a later piece.
  for (NfaNode* end : result->ends) end->setNext(piece->start);
  result->ends.swap(piece->ends);
  xRecycle(piece);
}

void NfaBuilder::xRepeat(NFA* result, signed char mark) {
  // The copies are taken from the group's own result before anything is
  // appended to it, and joined to it here, so the group stays one piece: one
  // to ten occurrences whether it stands in a sequence, among alternatives or
  // in an optional part.
  QList<NFA*> optionals;
  for (int i = 0; i < 9; ++i) {
    NFA* copy = result->clone(ruleId);
    if (mark > 0) copy->setMark(mark);
    QList<NFA*> one;
    one.append(copy);
    optionals.append(NFA::createOptional(one, ruleId));
    delete copy;
  }
  for (NFA* optional : optionals) xAppend(result, optional);
  pieces.append(result);
}

NFA* NfaBuilder::xNewPiece(DlgElement* element) {
  if (sparePieces.empty()) return new NFA(element, ruleId);
  NFA* piece = sparePieces.back();
  sparePieces.pop_back();
  piece->start = new NfaNodeBasic(ruleId, element);
  piece->ends.append(piece->start);
  return piece;
}

NFA* NfaBuilder::xNewMarker(signed char kind) {
  if (spareMarkers.empty()) return new Marker(kind);
  auto* marker = static_cast<Marker*>(spareMarkers.back());
  spareMarkers.pop_back();
  marker->kind = kind;
  marker->mark = 0;
  return marker;
}

void NfaBuilder::xRecycle(NFA* handle) {
  if (!handle) return;
  const std::type_info& type = typeid(*handle);
  std::vector<NFA*>& spare = type == typeid(Marker) ? spareMarkers : sparePieces;
  if ((type != typeid(NFA) && type != typeid(Marker)) || spare.size() >= kKeptHandles) {
    delete handle;
    return;
  }
  // Emptied in place: a list nobody shares keeps its room (a shared one is
  // let go; taking a copy to empty would cost what keeping it saves).
  handle->start = nullptr;
  if (handle->ends.isDetached())
    handle->ends.erase(handle->ends.begin(), handle->ends.end());
  else
    handle->ends.clear();
  // A handle the list has no room for is freed: recycling never throws, so
  // a piece is never left both on the stack and joined into another.
  try {
    spare.push_back(handle);
  } catch (const std::bad_alloc&) {
    delete handle;
  }
}

}  // namespace Dialog
}  // namespace ZE
