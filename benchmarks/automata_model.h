#pragma once
// The generated language groups of the automata benchmark: N rules of three
// to eight words over a shared vocabulary of 2,000 words (frequent words
// first, as in real topics), in five variants. Each rule is kept as a list of
// items, from which the benchmark makes both the NFA builder stream and the
// equivalent anchored regular expression over space-separated words (every
// word followed by one blank), so both engines get the same phrases.
//
// The draws are seeded: the same count and variant always give the same rules.
#include <QString>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "compiler/dfanode.h"
#include "compiler/dfastateregistry.h"
#include "compiler/nfa.h"
#include "compiler/nfabuilder.h"
#include "elements/dlgopen.h"
#include "elements/dlgword.h"

namespace automata_model {

using namespace ZE::Dialog;

// Plain: words only. Wildcards: one or two positions are wildcards.
// Repeats: one word is a repeated group (one to ten times). Optional: one
// position is an optional group of one or two words (either word, or
// nothing). Alternatives: one position is a group of two or three
// alternative words.
enum Variant { Plain = 0, Wildcards = 1, Repeats = 2, Optional = 3, Alternatives = 4 };

inline const char* variantName(int variant) {
  static const char* names[] = {"plain", "wildcards", "repeats", "optional", "alternatives"};
  return names[variant];
}

struct Item {
  enum Kind { Word, Wildcard, Repeat, OptionalWords, AlternativeWords };
  Kind kind = Word;
  std::vector<int> words;  // vocabulary indices; empty for a wildcard
};
using RuleSpec = std::vector<Item>;

constexpr int kVocabularySize = 2000;

inline std::vector<RuleSpec> makeRules(int ruleCount, Variant variant) {
  std::mt19937 random(4242);
  std::vector<double> weights;
  for (int i = 1; i <= kVocabularySize; ++i) weights.push_back(1.0 / i);
  std::discrete_distribution<int> pickWord(weights.begin(), weights.end());
  std::vector<RuleSpec> rules;
  rules.reserve(static_cast<size_t>(ruleCount));
  for (int id = 0; id < ruleCount; ++id) {
    const int length = 3 + static_cast<int>(random() % 6);
    const int wildcardAt = variant == Wildcards ? static_cast<int>(random() % length) : -1;
    const int secondWildcard = variant == Wildcards && random() % 2 ? static_cast<int>(random() % length) : -1;
    const int repeatAt = variant == Repeats ? static_cast<int>(random() % length) : -1;
    const bool grouped = variant == Optional || variant == Alternatives;
    const int groupAt = grouped ? static_cast<int>(random() % length) : -1;
    const int groupSize = variant == Optional ? 1 + static_cast<int>(random() % 2)
                                              : variant == Alternatives ? 2 + static_cast<int>(random() % 2) : 0;
    RuleSpec rule;
    for (int i = 0; i < length; ++i) {
      Item item;
      if (i == wildcardAt || i == secondWildcard) {
        item.kind = Item::Wildcard;
      } else if (i == groupAt) {
        item.kind = variant == Optional ? Item::OptionalWords : Item::AlternativeWords;
        for (int w = 0; w < groupSize; ++w) item.words.push_back(pickWord(random));
      } else {
        item.kind = i == repeatAt ? Item::Repeat : Item::Word;
        item.words.push_back(pickWord(random));
      }
      rule.push_back(item);
    }
    rules.push_back(rule);
  }
  return rules;
}

// The vocabulary as interned elements, and the NFA builder stream of a rule.
struct Elements {
  std::vector<std::unique_ptr<DlgWord>> words;
  DlgOpen wildcard{QStringLiteral("*")};

  Elements() {
    for (int i = 0; i < kVocabularySize; ++i) words.emplace_back(new DlgWord(QStringLiteral("w%1").arg(i)));
  }
  DlgWord* word(int index) const { return words[static_cast<size_t>(index)].get(); }

  NFA* build(NfaBuilder& builder, const RuleSpec& rule, int ruleId) {
    builder.start(ruleId);
    builder.openGroup(false);
    for (const Item& item : rule) {
      switch (item.kind) {
        case Item::Word:
          builder.pushElement(word(item.words[0]), false);
          break;
        case Item::Wildcard:
          builder.pushElement(&wildcard, false);
          break;
        case Item::Repeat:
          builder.openRepeatGroup(false);
          builder.pushElement(word(item.words[0]), false);
          builder.closeSequence();
          break;
        case Item::OptionalWords:
        case Item::AlternativeWords:
          builder.openGroup(false);
          for (int w : item.words) builder.pushElement(word(w), false);
          if (item.kind == Item::OptionalWords)
            builder.closeOptional();
          else
            builder.closeAlternative();
          break;
      }
    }
    builder.closeSequence();
    return builder.getResult();
  }
};

// The same rule as a regular expression over "word word ... " texts.
inline std::string toPattern(const RuleSpec& rule) {
  std::string pattern;
  auto token = [](int w) { return "w" + std::to_string(w) + " "; };
  for (const Item& item : rule) {
    switch (item.kind) {
      case Item::Word:
        pattern += token(item.words[0]);
        break;
      case Item::Wildcard:
        pattern += "(?:[^ ]+ )+";
        break;
      case Item::Repeat:
        pattern += "(?:" + token(item.words[0]) + "){1,10}";
        break;
      case Item::OptionalWords:
      case Item::AlternativeWords: {
        std::string choice;
        for (int w : item.words) choice += (choice.empty() ? "" : "|") + token(w);
        pattern += "(?:" + choice + ")";
        if (item.kind == Item::OptionalWords) pattern += "?";
        break;
      }
    }
  }
  return pattern;
}

// Registers states the way the rule manager does: one list per rule.
class CountingRegistry : public DfaStateRegistry {
public:
  explicit CountingRegistry(int ruleCount) : states(static_cast<size_t>(ruleCount)) {}
  void addNode(int ruleId, DfaNode* node) override {
    if (ruleId >= 0 && ruleId < static_cast<int>(states.size())) states[static_cast<size_t>(ruleId)].push_back(node);
  }
  std::vector<std::vector<DfaNode*>> states;
};

}  // namespace automata_model
