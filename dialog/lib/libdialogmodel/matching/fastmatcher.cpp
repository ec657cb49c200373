#include "matching/fastmatcher.h"

#include <typeinfo>

#include "compiler/dfanode.h"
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
    : Matcher(automaton, rules), result(new MatchingResult) {}

FastMatcher::~FastMatcher() = default;

void FastMatcher::xStartCall(const QList<DlgElement*>& words) {
  // The result made with the matcher serves its first call.
  if (resultUsed)
    result.reset(new MatchingResult);
  resultUsed = true;
  resetConceptCounter();
  steps = 0;
  depth = 0;
  limitHit = false;
  conceptCapped = false;
  heard = words;
  heardCount = words.size();
  walkingWords = false;
  restMade = false;
  taken = Taken();
  if (scratch.capacity() < 256)
    scratch.reserve(256);
  positions.assign(static_cast<size_t>(heardCount), Position());
}

MatchingResultPtr FastMatcher::match(const TokenizedInput& input) {
  xStartCall(input.words);
  walkingWords = true;
  // The heard words stay with the matcher; a state holds its position.
  MatcherState state;
  state.node = automaton.start;
  xPrepareInput(input);
  xTraverse(state, false);
  displayLog();
  return result;
}

void FastMatcher::xPrepareInput(const TokenizedInput&) {}

void FastMatcher::displayLog() {
  if (!result->isEmpty())
    XU_LOG_INFO(kPersonalLog) << resultToString(result);
}

const DfaLinkIndex::Keys& FastMatcher::xKeysAt(int position) {
  Position& at = positions[static_cast<size_t>(position)];
  if (!at.keysMade) {
    at.keys = DfaLinkIndex::keysOf(heard.at(position));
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
      rest.append(heard.at(i));
    restMade = true;
  }
  for (int at = heardCount - rest.size(); at < position; ++at)
    rest.removeFirst();
  for (int at = heardCount - rest.size(); at > position; --at)
    rest.prepend(heard.at(at - 1));
  return rest;
}

bool FastMatcher::xEnterNode(int walkDepth) {
  if (limitHit)
    return false;
  if ((stepBudget > 0 && steps >= stepBudget) || walkDepth > kMaxWalkDepth) {
    limitHit = true;
    XU_LOG_WARNING(kLog) << "Matching stopped after " << steps << " steps at depth " << walkDepth
                         << ": the input is too long or the model too branching; keeping what was found";
    return false;
  }
  ++steps;
  return true;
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
  // Words matched inside the concept are then captured for the outer rule.
  conceptAutomaton.propagateVariables(link.edge.variables);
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
  MatcherState inner(s);
  inner.pushConcept(conceptAutomaton.start, link.target);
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
  const DlgElement* token = heard.at(position);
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
      const DlgElement* token = heard.at(position);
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
  if (removed < 0 || (!list.isEmpty() && list.constFirst() != heard.at(position + removed)))
    restMade = false;
  if (!consumed)
    return false;
  position += removed;
  return true;
}

bool FastMatcher::xMatchElement(DlgElement* element, int& position, QString& words, float& cost) {
  if (!xConsume(element, position, words, cost))
    return false;
  while (position < heardCount && heard.at(position) && heard.at(position)->isType(ElementType::Punctuation)) {
    if (!words.isEmpty())
      words += QLatin1Char(' ');
    words += heard.at(position)->getName();
    ++position;
  }
  return true;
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
  for (size_t k = 0; k < toTest && !limitHit; ++k) {
    const DfaLink& link = links[ordered ? static_cast<size_t>(scratch[orderBegin + k]) : k];
    DlgElement* element = link.edge.element;
    if (!element)
      continue;
    // Most word links refuse the word: their test (without side effects)
    // comes before reading the target node.
    const bool plainWord = DlgWord::isPlainWord(element);
    if (plainWord && !xPlainWordTakes(element, s.position))
      continue;
    DfaNode* target = link.target;
    if (!target || !target->isActive())
      continue;

    if (!plainWord && xFollowConcept(s, link))
      continue;

    QString words;
    int next = s.position;
    float cost = 0.0f;
    if (!xMatchElement(element, next, words, cost))
      continue;
    // A plain word is no wildcard, marker or affectation: only its link's
    // capture table can bind anything.
    const bool wildcard = !plainWord && element->isType(ElementType::Open);
    if (wildcard && skipWildcardAlternatives && linkCount > 1)
      continue;
    MatcherState c(s);
    c.distance += cost;
    if (!wildcard)
      ++c.elementCount;
    if (!plainWord)
      xApplyMarker(c, element);
    c.trace.append(MatchStep(MatchStep::Match, element, words, 0.0f), tracePool);
    if (plainWord ? !link.edge.variables.isEmpty() && !words.isEmpty()
                  : !words.isEmpty() || element->isType(ElementType::Affectation))
      xCaptureVariables(c, link, words);
    c.node = target;
    c.position = next;
    xTraverse(c, false);
    if (xIsComplete(next))
      xAddNodeRules(result, c.node, c, c.score());
  }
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
