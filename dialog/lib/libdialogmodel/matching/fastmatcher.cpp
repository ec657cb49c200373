#include "matching/fastmatcher.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <boost/optional.hpp>
#include <typeinfo>

#include "compiler/dfanode.h"
#include "compiler/modelrule.h"
#include "elements/dlgconcept.h"
#include "elements/dlgelement.h"
#include "elements/dlgword.h"
#include "xu/logstream.h"

namespace ZE {
namespace Dialog {

namespace {
xu::log::CategoryHandle kLog = xu::log::addCategory("Dialog.FastMatcher");
xu::log::CategoryHandle kPersonalLog = xu::log::addPersonalCategory("Dialog.FastMatcher.personalData");
}  // namespace

FastMatcher::FastMatcher(const DFA& automaton, const RuleManagerPtr& rules)
    : Matcher(automaton, rules), result(boost::make_shared<MatchingResult>()) {}

FastMatcher::~FastMatcher() = default;

void FastMatcher::xStartCall() {
  static const QList<DlgElement*> none;
  xStartCall(none);
}

void FastMatcher::xStartCall(const QList<DlgElement*>& words) {
  // The matcher keeps a hold on the result it returned: once the caller has
  // let go of it (the matcher's is the only one left) it is emptied and
  // serves again; a result still held elsewhere is never touched.
  if (!result || result.use_count() > 1)
    result = boost::make_shared<MatchingResult>();
  else
    result->clear();
  resetConceptCounter();
  steps = 0;
  depth = 0;
  limitHit = false;
  conceptCapped = false;
  heard = &words;
  heardCount = words.size();
  walkingWords = false;
  restMade = false;
  taken = Taken();
  positions.assign(static_cast<size_t>(heardCount), Position());
}

MatchingResultPtr FastMatcher::match(const TokenizedInput& input) {
  xStartCall(input.words);
  walkingWords = true;
  xPrepareInput(input);
  if (table && !table->isEmpty() && table->node(0).node == automaton.start && xTableTakes()) {
    path.clear();
    tableScratch.clear();
    tableGaveUp = false;
    xTableVisit(0, 0);
    if (!tableGaveUp && !table->changedDuringCall()) {
      displayLog();
      return result;
    }
    // The automaton changed since the table was built: the whole call again,
    // on an empty result, the general way.
    xStartCall(input.words);
    walkingWords = true;
    xPrepareInput(input);
  }
  // The heard words stay with the matcher; a state holds its position.
  MatcherState state;
  state.node = automaton.start;
  xTraverse(state, false);
  displayLog();
  return result;
}

bool FastMatcher::xTableTakes() {
  // Every heard word's takers, found now: the numbers the walk reads stay
  // valid for the whole call.
  table->startCall();
  for (int i = 0; i < heardCount; ++i) {
    const DlgElement* word = heard->at(i);
    Position& at = positions[static_cast<size_t>(i)];
    if (!word || !table->takersOf(word, at.takersFirst, at.takersCount))
      return false;
  }
  // Every step absorbs the punctuation after its word.
  int next = heardCount;
  for (int i = heardCount - 1; i >= 0; --i) {
    positions[static_cast<size_t>(i)].next = next;
    if (!heard->at(i)->isType(ElementType::Punctuation))
      next = i;
  }
  return true;
}

void FastMatcher::xAcceptPath(int index, int position) {
  bool captures = false;
  for (const PathStep& step : path)
    captures = captures || step.captures;
  if (captures) {
    // The state without its trace: the matched text is written from the path.
    DfaNode* node = table->node(index).node;
    const MatcherState state = xStateOfPath(node, position, false);
    const QString text = xPathText();
    xAddNodeRules(result, node, state, state.score(), &text);
    return;
  }
  // Without captures the state the path makes holds only its distance and
  // element count (no marker, concept or wildcard binding on this road):
  // the rules are recorded from them as `xAddNodeRules` records them.
  float distance = MatcherState::kStartDistance;
  int elementCount = 0;
  for (const PathStep& step : path) {
    distance += step.cost;
    if (!step.wildcard)
      ++elementCount;
  }
  const float score = MatcherState::score(distance, elementCount);
  // The matched text is written only if a reader asks for it.
  const MatchedTextWriterPtr* text = nullptr;
  const auto ids = table->ruleIdsOf(index);
  for (const int* id = ids.first; id != ids.second; ++id) {
    ModelRule* rule = xAcceptedRule(*id);
    if (!rule)
      continue;
    if (!text)
      text = &xPendingPathText();
    result->addResult(rule->getPriority(), score, rule, elementCount, *text);
  }
}

const DfaLink& FastMatcher::xStepLink(const PathStep& step) const {
  return table->node(step.node).links[step.link];
}

QString FastMatcher::xPathStepWords(const PathStep& step) const {
  QString words = step.wildcard ? heard->at(step.from)->getName() : xStepLink(step).edge.element->getName();
  for (int at = step.from + 1; at < step.to; ++at) {
    words += QLatin1Char(' ');
    words += heard->at(at)->getName();
  }
  return words;
}

void FastMatcher::xRecordPath(PathText& text) const {
  text.restart(table);
  for (const PathStep& step : path) {
    if (step.wildcard)
      text.addWildcardStep(xStepLink(step).edge.element->getName(), heard->at(step.from)->getName());
    else
      text.addWordStep(step.word);
    for (int at = step.from + 1; at < step.to; ++at)
      text.addAbsorbed(heard->at(at)->getName());
  }
}

QString FastMatcher::xPathText() {
  xRecordPath(ownPathText);
  return ownPathText.write();
}

const MatchedTextWriterPtr& FastMatcher::xPendingPathText() {
  // Kept for the next call once no result holds it.
  if (!pendingText || pendingText.use_count() > 1) {
    auto made = std::make_shared<PathText>();
    pendingPath = made.get();
    pendingText = std::move(made);
  }
  xRecordPath(*pendingPath);
  return pendingText;
}

MatcherState FastMatcher::xStateOfPath(DfaNode* node, int position, bool withTrace) {
  // What the general walk's steps would have left: costs, counts (not for
  // wildcards), captures and the rules a wildcard bound, the trace.
  MatcherState state;
  for (const PathStep& step : path) {
    state.distance += step.cost;
    if (!step.wildcard)
      ++state.elementCount;
    const DfaLink& link = xStepLink(step);
    const CaptureTable& capture = link.edge.variables;
    if (!capture.isEmpty() || withTrace) {
      const QString words = xPathStepWords(step);
      if (!capture.isEmpty()) {
        state.captures.addTable(capture, words);
        if (step.wildcard)
          for (auto it = capture.constBegin(); it != capture.constEnd(); ++it)
            state.wildcardRules.insert(it.key());
      }
      if (withTrace)
        state.trace.append(MatchStep(MatchStep::Match, link.edge.element, words, 0.0f), tracePool);
    }
  }
  state.node = node;
  state.position = position;
  return state;
}

void FastMatcher::xTableVisit(int index, int position) {
  if (!table->fits(index)) {
    tableGaveUp = true;
    return;
  }
  if (!xEnterNode(depth + 1))
    return;
  DepthGuard guard(depth);
  const bool more = table->hasMoreThanEntries(index);
  if (!more) {
    // Plain words only, and (mostly) one taker of the word here: the
    // candidates are that taker's entries, in link order already.
    if (position >= heardCount)
      return;
    const Position& here = positions[static_cast<size_t>(position)];
    if (here.takersCount <= 1) {
      if (here.takersCount == 0)
        return;
      const int t = here.takersFirst;
      const auto range = table->entriesOf(index, table->taker(t).word);
      for (const MatchTable::Entry* entry = range.first; entry != range.second && !limitHit && !tableGaveUp; ++entry)
        xTableStep(index, position, TableCandidate{entry->link, t, entry->target, entry->captures});
      return;
    }
  }
  // The candidates, in link order, on top of the stack: the plain words that
  // take the word here (found by number), the wildcards while a word is
  // left, and every other link, which the general walk follows from the
  // state the path makes.
  const size_t begin = tableScratch.size();
  if (position < heardCount) {
    const Position& here = positions[static_cast<size_t>(position)];
    for (int t = here.takersFirst; t < here.takersFirst + here.takersCount; ++t) {
      const auto range = table->entriesOf(index, table->taker(t).word);
      for (const MatchTable::Entry* entry = range.first; entry != range.second; ++entry)
        tableScratch.push_back(TableCandidate{entry->link, t, entry->target, entry->captures});
    }
    if (more) {
      const auto wildcards = table->wildcardsOf(index);
      for (const MatchTable::Wildcard* wildcard = wildcards.first; wildcard != wildcards.second; ++wildcard)
        tableScratch.push_back(
            TableCandidate{wildcard->link, TableCandidate::kWildcard, wildcard->target, wildcard->captures});
    }
  }
  if (more)
    for (int other : table->othersOf(index))
      tableScratch.push_back(TableCandidate{other, TableCandidate::kOther, -1, false});
  const size_t end = tableScratch.size();
  if (end - begin > 1)
    std::sort(tableScratch.begin() + static_cast<std::ptrdiff_t>(begin),
              tableScratch.begin() + static_cast<std::ptrdiff_t>(end),
              [](const TableCandidate& a, const TableCandidate& b) { return a.link < b.link; });
  // Made only for a node with other links: most visits need none.
  boost::optional<MatcherState> general;
  for (size_t k = begin; k < end && !limitHit && !tableGaveUp; ++k) {
    const TableCandidate candidate = tableScratch[k];
    if (candidate.taker == TableCandidate::kOther) {
      const MatchTable::Node& at = table->node(index);
      if (!general)
        general = xStateOfPath(at.node, position, true);
      xFollowLink(*general, at.links[candidate.link], static_cast<size_t>(at.linkCount));
      continue;
    }
    xTableStep(index, position, candidate);
  }
  tableScratch.resize(begin);
}

void FastMatcher::xTableStep(int index, int position, const TableCandidate& candidate) {
  // The target's activity is the table's: the link itself is read only
  // when a path through it is accepted.
  const bool wildcard = candidate.taker == TableCandidate::kWildcard;
  if (candidate.target < 0 || !table->isActive(candidate.target))
    return;
  // A wildcard takes a word or a punctuation mark, as it consumes them.
  if (wildcard && !heard->at(position)->isType(ElementType::Word) &&
      !heard->at(position)->isType(ElementType::Punctuation))
    return;
  const int next = positions[static_cast<size_t>(position)].next;
  const MatchTable::Taker* taker = wildcard ? nullptr : &table->taker(candidate.taker);
  path.push_back(PathStep{index, candidate.link, taker ? taker->word : -1, position, next, taker ? taker->cost : 0.0f,
                          wildcard, candidate.captures});
  xTableVisit(candidate.target, next);
  if (next >= heardCount && !tableGaveUp && table->isFinal(candidate.target))
    xAcceptPath(candidate.target, next);
  path.pop_back();
}

void FastMatcher::xPrepareInput(const TokenizedInput&) {}

void FastMatcher::displayLog() {
  if (!result->isEmpty())
    XU_LOG_INFO(kPersonalLog) << resultToString(result);
}

const DfaLinkIndex::Keys& FastMatcher::xKeysAt(int position) {
  Position& at = positions[static_cast<size_t>(position)];
  if (!at.keysMade) {
    at.keys = DfaLinkIndex::keysOf(heard->at(position));
    at.keysMade = true;
  }
  return at.keys;
}

QList<DlgElement*>& FastMatcher::xWordsFrom(int position) {
  // One list of the matcher's own (never shared) serves every position: taking
  // its first words moves its start, putting them back reuses that room, so
  // moving between positions copies nothing.
  if (!restMade) {
    rest.clear();
    rest.reserve(heardCount);
    for (int i = 0; i < heardCount; ++i)
      rest.append(heard->at(i));
    restMade = true;
  }
  for (int at = heardCount - rest.size(); at < position; ++at)
    rest.removeFirst();
  for (int at = heardCount - rest.size(); at > position; --at)
    rest.prepend(heard->at(at - 1));
  return rest;
}

bool FastMatcher::xStopAtLimit(int walkDepth) {
  if (limitHit)
    return false;
  limitHit = true;
  XU_LOG_WARNING(kLog) << "Matching stopped after " << steps << " steps at depth " << walkDepth
                       << ": the input is too long or the model too branching; keeping what was found";
  return false;
}

bool FastMatcher::xMayEnterConcept(const MatcherState& state) {
  if (state.conceptDepth() < kMaxConceptDepth)
    return true;
  if (!conceptCapped) {
    conceptCapped = true;
    XU_LOG_WARNING(kLog) << "Concepts nested more than " << kMaxConceptDepth
                         << " deep (a concept containing itself?): deeper concept links are skipped";
  }
  return false;
}

bool FastMatcher::xFollowConcept(MatcherState& s, const DfaLink& link) {
  DlgElement* element = link.edge.element;
  const bool plainConcept = &typeid(*element) == &typeid(DlgConcept);
  if (!plainConcept && !element->isType(ElementType::Concept) && !element->isType(ElementType::Dynamic))
    return false;
  DlgConcept* concept = plainConcept ? static_cast<DlgConcept*>(element) : dynamic_cast<DlgConcept*>(element);
  if (!concept)
    return true;
  DFA conceptAutomaton = concept->getDfaLink();
  if (!conceptAutomaton.start || !xMayEnterConcept(s))
    return true;
  if (linkIndex && walkingWords && !conceptAutomaton.start->isFinal()) {
    // A start of plain words only, none of which takes the next word: the walk
    // inside would visit the start and find nothing. The visit still counts.
    const DfaLinkIndex* entry = DfaLinkIndex::entryOf(conceptAutomaton.start);
    if (entry && entry->onlyPlainWords() &&
        (s.position >= heardCount || !entry->mayTake(xKeysAt(s.position)))) {
      xEnterNode(depth + 1);
      return true;
    }
  }
  // Words matched inside the concept are captured for the outer rule when
  // this link captures: its table goes along with the walk.
  MatcherState inner(s);
  inner.pushConcept(conceptAutomaton.start, link.target, s.capturesOf(link.edge.variables));
  xTraverse(inner, true);
  return true;
}

void FastMatcher::xApplyMarker(MatcherState& state, DlgElement* element) {
  if (element->isType(ElementType::Priority)) {
    state.lowPriority = true;
  } else if (element->isType(ElementType::Exact)) {
    state.exact = true;
  } else if (element->isType(ElementType::Context)) {
    const OutputCommand command = element->instantiate();
    const QStringList arguments = command.getArguments();
    state.context = arguments.isEmpty() ? QString() : arguments.first();
  }
}

bool FastMatcher::xPlainWordTakes(DlgElement* element, int position) {
  if (position >= heardCount)
    return false;
  const DlgElement* token = heard->at(position);
  float cost = 0.0f;
  if (!token || !static_cast<const DlgWord*>(element)->takes(token->getName(), cost))
    return false;
  taken = {element, position, cost};
  return true;
}

bool FastMatcher::xConsume(DlgElement* element, int& position, QString& words, float& cost) {
  if (DlgWord::isPlainWord(element)) {
    // A plain word: its own comparison with the next word, no list to copy.
    if (position >= heardCount)
      return false;
    if (taken.element == element && taken.position == position) {
      // Just compared by the walk.
      cost = taken.cost;
    } else {
      const DlgElement* token = heard->at(position);
      if (!token || !static_cast<const DlgWord*>(element)->takes(token->getName(), cost))
        return false;
    }
    words = element->getName();
    ++position;
    return true;
  }
  if (position >= heardCount) {
    QList<DlgElement*> none;
    return element->consume(none, words, cost);
  }
  QList<DlgElement*>& list = xWordsFrom(position);
  const int before = list.size();
  const bool consumed = element->consume(list, words, cost);
  const int removed = before - list.size();
  // An element takes words from the front only; anything else and the list
  // is made again before its next use.
  if (removed < 0 || (!list.isEmpty() && list.constFirst() != heard->at(position + removed)))
    restMade = false;
  if (!consumed)
    return false;
  position += removed;
  return true;
}

bool FastMatcher::xMatchElement(DlgElement* element, int& position, QString& words, float& cost) {
  if (!xConsume(element, position, words, cost))
    return false;
  while (position < heardCount && heard->at(position) && heard->at(position)->isType(ElementType::Punctuation)) {
    if (!words.isEmpty())
      words += QLatin1Char(' ');
    words += heard->at(position)->getName();
    ++position;
  }
  return true;
}

void FastMatcher::xFollowLink(MatcherState& s, const DfaLink& link, size_t linkCount) {
  DlgElement* element = link.edge.element;
  if (!element)
    return;
  // Most word links refuse the word: their test (without side effects)
  // comes before reading the target node.
  const bool plainWord = DlgWord::isPlainWord(element);
  if (plainWord && !xPlainWordTakes(element, s.position))
    return;
  DfaNode* target = link.target;
  if (!target || !target->isActive())
    return;

  if (!plainWord && xFollowConcept(s, link))
    return;

  QString words;
  int next = s.position;
  float cost = 0.0f;
  if (!xMatchElement(element, next, words, cost))
    return;
  // A plain word is no wildcard, marker or affectation: only its link's
  // capture table can bind anything.
  const bool wildcard = !plainWord && element->isType(ElementType::Open);
  if (wildcard && skipWildcardAlternatives && linkCount > 1)
    return;
  MatcherState c(s);
  c.distance += cost;
  if (!wildcard)
    ++c.elementCount;
  if (!plainWord)
    xApplyMarker(c, element);
  c.trace.append(MatchStep(MatchStep::Match, element, words, 0.0f), tracePool);
  if (plainWord ? !s.capturesOf(link.edge.variables).isEmpty() && !words.isEmpty()
                : !words.isEmpty() || element->isType(ElementType::Affectation))
    xCaptureVariables(c, link, words);
  c.node = target;
  c.position = next;
  xTraverse(c, false);
  if (xIsComplete(next))
    xAddNodeRules(result, c.node, c, c.score());
}

void FastMatcher::xTraverse(MatcherState& s, bool) {
  DfaNode* node = s.node;
  if (!node || !xEnterNode(depth + 1))
    return;
  DepthGuard guard(depth);
  // The links are read in place: the vector never changes during a walk. A
  // node with many links is read through its index: only the links that may
  // take the next word, in link order.
  const std::vector<DfaLink>& links = node->getLinks();
  const size_t linkCount = links.size();
  // The candidates of this visit sit on top of the scratch stack; deeper
  // visits push theirs above and take them off when they return.
  const size_t orderBegin = scratch.size();
  bool ordered = false;
  if (linkIndex && s.position < heardCount) {
    if (const DfaLinkIndex* index = DfaLinkIndex::of(node))
      ordered = index->appendCandidates(xKeysAt(s.position), scratch);
  }
  const size_t toTest = ordered ? scratch.size() - orderBegin : linkCount;
  for (size_t k = 0; k < toTest && !limitHit; ++k)
    xFollowLink(s, links[ordered ? static_cast<size_t>(scratch[orderBegin + k]) : k], linkCount);
  scratch.resize(orderBegin);

  if (node->isFinal() && s.isInConcept() && !limitHit) {
    MatcherState back(s);
    back.popConcept();
    xTraverse(back, true);
    if (xIsComplete(back.position))
      xAddNodeRules(result, back.node, back, back.score());
  }
}

}  // namespace Dialog
}  // namespace ZE
