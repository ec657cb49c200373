#pragma once
// Random patterns for the engines' reference tests, all drawn from a caller's
// seeded generator (the same patterns in every run).
//
// - `randomPattern`: a stream in the NFA builder notation of
//   tests/compiler/automaton_support.h, over the words a, b, c and the
//   wildcard, with groups of every kind (repeated ones at the top only).
// - `RandomRuleSet`: a topic of concepts and input rules written in the
//   topic language, kept as rule bodies too (`PatternItem`), so that a
//   reference can decide acceptance from the bodies themselves; with
//   `randomSentence` (a sentence a body accepts) and `mutateSentence` (the
//   same sentence altered: case, longer or shorter words, dropped, added,
//   doubled or swapped words, punctuation).
#include <QString>
#include <QStringList>
#include <random>
#include <utility>
#include <vector>

namespace ZE {
namespace Dialog {
namespace test {

// With `captures`, about one item in four is captured.
inline QString randomPattern(std::mt19937& random, int depth, bool captures = false) {
  static const char* words[] = {"a", "b", "c"};
  std::uniform_int_distribution<int> pick(0, depth > 2 ? 3 : 8);
  const QString mark = captures && random() % 4 == 0 ? "_" : "";
  switch (pick(random)) {
    case 0:
    case 1:
    case 2:
    case 3:
      return mark + words[random() % 3];
    case 4:
      return mark + "*";
    default: {
      static const char* opens[] = {"{", "(", "[", "R{", "R("};
      static const char* closes[] = {"}", ")", "]", "}", ")"};
      // Repeated groups only at the top, so the automata stay small.
      const int kind = static_cast<int>(random() % (depth == 0 ? 5 : 3));
      QString text = mark + opens[kind];
      const int count = 1 + static_cast<int>(random() % 3);
      for (int i = 0; i < count; ++i) text += " " + randomPattern(random, depth + 1, captures);
      return text + " " + closes[kind];
    }
  }
}

// One item of a rule body in the topic language.
struct PatternItem {
  enum Kind { Word, Wildcard, Punctuation, Concept, Choice, Optional, Quote };
  Kind kind = Word;
  // The word, the punctuation mark or the concept's name.
  QString text;
  // The choices of a choice or optional group, the items of a quote.
  std::vector<PatternItem> parts;
  bool captured = false;

  QString toTopicText() const {
    // "_" written against a word would make one word of both.
    QString out = !captured ? QString() : kind == Word ? QStringLiteral("_ ") : QStringLiteral("_");
    switch (kind) {
      case Word:
      case Punctuation: return out + text;
      case Wildcard: return out + QStringLiteral("*");
      case Concept: return out + QStringLiteral("~") + text;
      case Choice: return out + QStringLiteral("[") + partsText() + QStringLiteral("]");
      case Optional: return out + QStringLiteral("{") + partsText() + QStringLiteral("}");
      case Quote: return out + QStringLiteral("\"") + partsText() + QStringLiteral("\"");
    }
    return out;
  }
  QString partsText() const {
    QStringList texts;
    for (const PatternItem& part : parts) texts << part.toTopicText();
    return texts.join(QLatin1Char(' '));
  }
};
using PatternBody = std::vector<PatternItem>;

inline QString bodyText(const PatternBody& body) {
  QStringList texts;
  for (const PatternItem& item : body) texts << item.toTopicText();
  return texts.join(QLatin1Char(' '));
}

// Words that overlap on purpose: case, a name inside a longer word (the
// tolerant comparison of words of four letters or more), a non-ASCII word.
inline const QStringList& patternWords() {
  static const QStringList words{"go", "Go", "ri", "kalo", "kalos", "akalo", "menta", "ment", "vel", "\u00E9t\u00E9"};
  return words;
}

// Heard words that are no rule word but may be taken by one.
inline const QStringList& strayWords() {
  static const QStringList words{"zu", "KALO", "xkalo", "kaloxx", "mentas", "\u00C9T\u00C9", "gor"};
  return words;
}

struct RandomRuleSet {
  // In definition order; a concept refers only to concepts defined before it.
  std::vector<std::pair<QString, PatternBody>> concepts;
  std::vector<PatternBody> rules;

  // Two header lines, one line per concept, one "u:(body) ok" line per rule.
  QString topicText() const {
    QString text = QStringLiteral("topic: ~random ()\nlanguage: enu\n");
    for (const auto& concept : concepts)
      text += QStringLiteral("concept:(%1) %2\n").arg(concept.first, bodyText(concept.second));
    for (const PatternBody& rule : rules) text += QStringLiteral("u:(%1) ok\n").arg(bodyText(rule));
    return text;
  }
  // The topic line of rule `index` (1-based, as the rules record it).
  int lineOfRule(size_t index) const { return 3 + static_cast<int>(concepts.size() + index); }
  const PatternBody* concept(const QString& name) const {
    for (const auto& each : concepts)
      if (each.first == name) return &each.second;
    return nullptr;
  }
};

namespace detail {

inline bool chance(std::mt19937& random, int percent) { return static_cast<int>(random() % 100) < percent; }

inline PatternItem word(std::mt19937& random) {
  PatternItem item;
  item.text = patternWords().at(static_cast<int>(random() % patternWords().size()));
  return item;
}

// A choice: a word, a quoted pair of words, now and then a wildcard or, when
// there are any, a concept.
inline PatternItem choice(std::mt19937& random, int concepts) {
  if (chance(random, 5)) {
    PatternItem item;
    item.kind = PatternItem::Wildcard;
    return item;
  }
  if (concepts > 0 && chance(random, 15)) {
    PatternItem item;
    item.kind = PatternItem::Concept;
    item.text = QStringLiteral("c%1").arg(random() % concepts);
    return item;
  }
  if (chance(random, 20)) {
    PatternItem quote;
    quote.kind = PatternItem::Quote;
    quote.parts = {word(random), word(random)};
    return quote;
  }
  return word(random);
}

inline PatternItem group(std::mt19937& random, PatternItem::Kind kind, int concepts) {
  PatternItem item;
  item.kind = kind;
  for (int count = 1 + static_cast<int>(random() % 3); count > 0; --count) item.parts.push_back(choice(random, concepts));
  return item;
}

inline PatternItem ruleItem(std::mt19937& random, int concepts) {
  PatternItem item;
  const int pick = static_cast<int>(random() % 100);
  if (pick < 45) {
    item = word(random);
  } else if (pick < 55) {
    item.kind = PatternItem::Wildcard;
  } else if (pick < 60) {
    item.kind = PatternItem::Punctuation;
    item.text = chance(random, 50) ? QStringLiteral(",") : QStringLiteral("?");
  } else if (pick < 70 && concepts > 0) {
    item.kind = PatternItem::Concept;
    item.text = QStringLiteral("c%1").arg(random() % concepts);
  } else if (pick < 85) {
    item = group(random, PatternItem::Choice, concepts);
  } else {
    item = group(random, PatternItem::Optional, concepts);
  }
  item.captured = item.kind != PatternItem::Punctuation && chance(random, 15);
  return item;
}

}  // namespace detail

// Up to `maxConcepts` concepts (a choice each, which may name earlier
// concepts) and 1 to `maxRules` rules of 1 to `maxItems` items, each rule
// with at least one item that is neither optional nor punctuation.
inline RandomRuleSet randomRuleSet(std::mt19937& random, int maxRules, int maxConcepts, int maxItems) {
  RandomRuleSet set;
  const int concepts = static_cast<int>(random() % (maxConcepts + 1));
  for (int c = 0; c < concepts; ++c) {
    PatternBody body{detail::group(random, PatternItem::Choice, c)};
    set.concepts.emplace_back(QStringLiteral("c%1").arg(c), body);
  }
  const int rules = 1 + static_cast<int>(random() % maxRules);
  for (int r = 0; r < rules; ++r) {
    PatternBody body;
    for (int count = 1 + static_cast<int>(random() % maxItems); count > 0; --count)
      body.push_back(detail::ruleItem(random, concepts));
    bool required = false;
    for (const PatternItem& item : body)
      required |= item.kind != PatternItem::Optional && item.kind != PatternItem::Punctuation;
    if (!required) body.push_back(detail::word(random));
    set.rules.push_back(body);
  }
  return set;
}

namespace detail {

inline void appendSentence(const RandomRuleSet& set, const PatternItem& item, std::mt19937& random,
                           QStringList& out);

inline void appendSentence(const RandomRuleSet& set, const PatternBody& body, std::mt19937& random,
                           QStringList& out) {
  for (const PatternItem& item : body) appendSentence(set, item, random, out);
}

inline void appendSentence(const RandomRuleSet& set, const PatternItem& item, std::mt19937& random,
                           QStringList& out) {
  switch (item.kind) {
    case PatternItem::Word:
    case PatternItem::Punctuation: out << item.text; break;
    case PatternItem::Wildcard:
      for (int count = 1 + static_cast<int>(random() % 2); count > 0; --count) {
        const QStringList& from = chance(random, 50) ? patternWords() : strayWords();
        out << from.at(static_cast<int>(random() % from.size()));
      }
      break;
    case PatternItem::Concept:
      if (const PatternBody* body = set.concept(item.text)) appendSentence(set, *body, random, out);
      break;
    case PatternItem::Choice:
      appendSentence(set, item.parts.at(random() % item.parts.size()), random, out);
      break;
    case PatternItem::Optional:
      if (chance(random, 50)) appendSentence(set, item.parts.at(random() % item.parts.size()), random, out);
      break;
    case PatternItem::Quote: appendSentence(set, item.parts, random, out); break;
  }
}

}  // namespace detail

// The tokens of a sentence that `body` accepts (a random choice at every
// group, one or two words for a wildcard).
inline QStringList randomSentence(const RandomRuleSet& set, const PatternBody& body, std::mt19937& random) {
  QStringList out;
  detail::appendSentence(set, body, random, out);
  return out;
}

// `tokens` altered `changes` times, joined into a heard text (punctuation
// sometimes written against the word before it).
inline QString mutateSentence(QStringList tokens, int changes, std::mt19937& random) {
  const auto anyWord = [&random]() {
    const QStringList& from = detail::chance(random, 50) ? patternWords() : strayWords();
    return from.at(static_cast<int>(random() % from.size()));
  };
  static const char* marks[] = {"?", "!", ",", "'"};
  for (; changes > 0; --changes) {
    const int at = tokens.isEmpty() ? 0 : static_cast<int>(random() % tokens.size());
    switch (random() % 9) {
      case 0:
        if (!tokens.isEmpty()) tokens[at] = detail::chance(random, 50) ? tokens[at].toUpper() : tokens[at].toLower();
        break;
      case 1:
        if (!tokens.isEmpty()) tokens[at] = detail::chance(random, 50) ? tokens[at] + "s" : "x" + tokens[at];
        break;
      case 2:
        if (!tokens.isEmpty() && tokens[at].size() > 1) tokens[at].chop(1);
        break;
      case 3:
        if (tokens.size() > 1) tokens.removeAt(at);
        break;
      case 4: tokens.insert(at, anyWord()); break;
      case 5:
        if (!tokens.isEmpty()) tokens.insert(at, tokens.at(at));
        break;
      case 6:
        if (at + 1 < tokens.size()) tokens.swapItemsAt(at, at + 1);
        break;
      case 7: tokens.insert(at, QString::fromLatin1(marks[random() % 4])); break;
      default: tokens.insert(tokens.size(), QString::fromLatin1(marks[random() % 2])); break;
    }
  }
  QString text;
  for (int i = 0; i < tokens.size(); ++i) {
    const bool mark = !tokens.at(i).isEmpty() && !tokens.at(i).at(0).isLetterOrNumber();
    if (i > 0 && !(mark && detail::chance(random, 50))) text += QLatin1Char(' ');
    text += tokens.at(i);
  }
  return text;
}

}  // namespace test
}  // namespace Dialog
}  // namespace ZE
