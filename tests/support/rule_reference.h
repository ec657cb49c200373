#pragma once
// The reference of the fast matchers: whether a rule body (random_patterns.h)
// accepts a heard input, decided from the body itself (no automaton), by
// following every way through it at once over the heard tokens.
//
// What it holds the walks to:
// - a word takes one token: equal ignoring case, or, for a word of four
//   letters or more, a token one letter longer that contains it;
// - a wildcard takes one or more tokens of any kind; a punctuation item takes
//   none; a concept takes what its body takes; groups as written;
// - after every item that takes a link (word, wildcard, punctuation) the
//   punctuation tokens that follow are passed over;
// - exact walk: the rule is accepted when its body takes the whole input;
// - dropping walk (the fast approximate matcher): the rule is accepted when
//   its body is taken whatever input is left, a token may be dropped wherever
//   two or more are left, but not at a concept's start or right after a
//   concept, and, above `retryWildcardLimit` tokens, not right after a
//   wildcard's token.
// Bodies must take at least one item (randomRuleSet makes them so); the
// dropping walk answers for inputs of at most ten tokens only (above, the
// matcher also cuts wildcard alternatives, which depends on the automaton).
#include <QString>
#include <QVector>
#include <set>

#include "random_patterns.h"

namespace ZE {
namespace Dialog {
namespace test {

struct HeardToken {
  QString text;
  bool punctuation = false;
};

class RuleReference {
public:
  RuleReference(const RandomRuleSet& set, const QVector<HeardToken>& heard) : set(set), heard(heard) {}

  bool acceptsWholeInput(const PatternBody& body) {
    dropping = false;
    for (int state : xSequence(body, {xState(0, false, false)}))
      if (xPosition(state) == heard.size()) return true;
    return false;
  }

  bool acceptsDroppingWords(const PatternBody& body, int retryWildcardLimit) {
    dropping = true;
    cutAfterWildcard = retryWildcardLimit > 0 && heard.size() > retryWildcardLimit;
    return !xSequence(body, xSettle({xState(0, true, false)})).empty();
  }

  static bool wordTakes(const QString& name, const QString& token) {
    if (name.size() >= 4)
      return (token.size() == name.size() || token.size() == name.size() + 1) &&
             token.contains(name, Qt::CaseInsensitive);
    return name.toLower() == token.toLower();
  }

private:
  // A way through: the position of the next token, whether a token may be
  // dropped here, whether the last item taken was a wildcard's token.
  using States = std::set<int>;
  static int xState(int position, bool mayDrop, bool afterWildcard) {
    return position * 4 + (mayDrop ? 1 : 0) + (afterWildcard ? 2 : 0);
  }
  static int xPosition(int state) { return state / 4; }
  static bool xMayDrop(int state) { return (state & 1) != 0; }
  static bool xAfterWildcard(int state) { return (state & 2) != 0; }

  int xPassPunctuation(int position) const {
    while (position < heard.size() && heard.at(position).punctuation) ++position;
    return position;
  }

  // Every state with its dropped tokens, where dropping is allowed.
  States xSettle(States states) const {
    if (!dropping) return states;
    States out = states;
    for (int state : states) {
      if (!xMayDrop(state) || (cutAfterWildcard && xAfterWildcard(state))) continue;
      for (int position = xPosition(state) + 1; position <= heard.size() - 1; ++position)
        out.insert(xState(position, true, xAfterWildcard(state)));
    }
    return out;
  }

  States xSequence(const PatternBody& items, States states) const {
    for (const PatternItem& item : items) states = xItem(item, states);
    return states;
  }

  States xItem(const PatternItem& item, const States& states) const {
    States out;
    switch (item.kind) {
      case PatternItem::Word:
        for (int state : states) {
          const int at = xPosition(state);
          if (at < heard.size() && wordTakes(item.text, heard.at(at).text))
            out.insert(xState(xPassPunctuation(at + 1), true, false));
        }
        return xSettle(out);
      case PatternItem::Punctuation:
        for (int state : states) out.insert(xState(xPassPunctuation(xPosition(state)), true, false));
        return xSettle(out);
      case PatternItem::Wildcard: {
        States last = states;
        while (!last.empty()) {
          States next;
          for (int state : last) {
            const int at = xPosition(state);
            if (at < heard.size()) next.insert(xState(xPassPunctuation(at + 1), true, true));
          }
          last.clear();
          for (int state : xSettle(next))
            if (out.insert(state).second) last.insert(state);
        }
        return out;
      }
      case PatternItem::Concept: {
        const PatternBody* body = set.concept(item.text);
        if (!body) return out;
        States entered;
        for (int state : states) entered.insert(xState(xPosition(state), false, xAfterWildcard(state)));
        for (int state : xSequence(*body, entered)) out.insert(xState(xPosition(state), false, xAfterWildcard(state)));
        return out;
      }
      case PatternItem::Choice:
      case PatternItem::Optional:
        if (item.kind == PatternItem::Optional) out = states;
        for (const PatternItem& part : item.parts)
          for (int state : xItem(part, states)) out.insert(state);
        return out;
      case PatternItem::Quote: return xSequence(item.parts, states);
    }
    return out;
  }

  const RandomRuleSet& set;
  QVector<HeardToken> heard;
  bool dropping = false;
  bool cutAfterWildcard = false;
};

}  // namespace test
}  // namespace Dialog
}  // namespace ZE
