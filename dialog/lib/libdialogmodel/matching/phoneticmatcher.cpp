/*
 * Runs the fast table walk over sound keys instead of words. match joins the phonetic keys of the
 * input's word items into one text, refuses unusable keys and starts xTraverse at the automaton's
 * start. xTraverse lets each link's element strip its own key from the front of the text and
 * recurses on a copied state. It adds the target's rules once the text is empty and no wildcard
 * rule is pending.
 */
#include "matching/phoneticmatcher.h"

#include "compiler/dfanode.h"
#include "elements/dlgword.h"
#include "xu/logstream.h"

namespace ZE {
namespace Dialog {

namespace {
xu::log::CategoryHandle kPersonalLog = xu::log::addPersonalCategory("Dialog.PhoneticMatcher.personalData");
}  // namespace

PhoneticMatcher::PhoneticMatcher(const DFA& automaton, const RuleManagerPtr& rules) : FastMatcher(automaton, rules) {}

PhoneticMatcher::~PhoneticMatcher() = default;

QString PhoneticMatcher::xPhoneticText(const QList<DlgElement*>& words) {
  QString text;
  for (DlgElement* item : words) {
    if (!item || !item->isType(ElementType::Word))
      continue;
    if (DlgWord* word = dynamic_cast<DlgWord*>(item))
      text += word->getPhonetic();
  }
  return text;
}

// Example: "AB" is too short and "AAA" holds only A, so both are refused; "ABA" is accepted.
bool PhoneticMatcher::xIsUsableKey(const QString& key) {
  if (key.size() < 3)
    return false;
  for (const QChar c : key)
    if (c != QLatin1Char('A'))
      return true;
  return false;
}

MatchingResultPtr PhoneticMatcher::match(const TokenizedInput& input) {
  xStartCall();
  MatcherState state;
  state.input.text = xPhoneticText(input.words);
  if (!xIsUsableKey(state.input.text))
    return result;
  state.node = automaton.start;
  xTraverse(state, false);
  if (!result->isEmpty())
    XU_LOG_INFO(kPersonalLog) << resultToString(result);
  return result;
}

void PhoneticMatcher::xTraverse(MatcherState& s, bool) {
  DfaNode* node = s.node;
  if (!node || !xEnterNode(depth + 1))
    return;
  DepthGuard guard(depth);
  const std::vector<DfaLink>& links = node->getLinks();
  // limitHit ends the loop once the walk's bound is reached, so later links are not tried.
  for (size_t i = 0; i < links.size() && !limitHit; ++i) {
    const DfaLink& link = links[i];
    DfaNode* target = link.target;
    DlgElement* element = link.edge.element;
    if (!target || !target->isActive() || !element)
      continue;
    if (xFollowConcept(s, link))
      continue;
    // Consumes from a copy, so a failed link leaves the state's text intact for the next link.
    QString text = s.input.text;
    QString matched;
    if (!element->consumePhonetic(text, matched))
      continue;
    MatcherState c(s);
    // Open elements do not count toward the path's element count.
    if (!element->isType(ElementType::Open))
      ++c.elementCount;
    xApplyMarker(c, element);
    c.trace.append(MatchStep(MatchStep::Match, element, matched, 0.0f));
    if (!matched.isEmpty() || element->isType(ElementType::Affectation))
      xCaptureVariables(c, link, element->getName());
    c.node = target;
    c.input.text = text;
    xTraverse(c, false);
    // Accepts only when the whole text was consumed and no wildcard rule is pending on this path.
    if (text.isEmpty() && c.wildcardRules.isEmpty())
      xAddNodeRules(result, target, c, c.score());
  }
  // At a final node inside a concept, the walk also returns to the calling level and continues
  // there with the remaining text.
  if (node->isFinal() && s.isInConcept() && !limitHit) {
    MatcherState back(s);
    back.popConcept();
    xTraverse(back, true);
    if (back.input.text.isEmpty() && back.wildcardRules.isEmpty())
      xAddNodeRules(result, back.node, back, back.score());
  }
}

}  // namespace Dialog
}  // namespace ZE
