#pragma once
// The generated models and inputs of the matcher benchmark, shared with
// matcher_records (which dumps every matcher's answers, to compare builds).
//
// A model of N rules is generated over a 2,000-word vocabulary drawn with Zipf
// weights: plain word rules, about 10 % with an optional group, 10 % with a
// concept of 20, 10 % with a wildcard; in the variant with captures, half of
// the concepts and wildcards capture their words. The inputs, 1,000 per model: a quarter the sentences
// of random rules, a quarter those sentences with one extra word, a quarter
// with one misspelt word, a quarter random words of 3, 8 or 20 words,
// tokenized beforehand. All drawn here under a fixed seed: the same in every
// run and every build.
#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <boost/make_shared.hpp>
#include <random>
#include <vector>

#include "compiler/dfabuilder.h"
#include "compiler/dfagroup.h"
#include "compiler/executor.h"
#include "compiler/modelbuilder.h"
#include "compiler/modelrule.h"
#include "compiler/nfabuilder.h"
#include "compiler/rulemanager.h"
#include "compiler/ruletree.h"
#include "elements/dlgelementmanager.h"
#include "elements/tokenizer.h"
#include "model/modelcomponents.h"
#include "matching/approximatematcher.h"
#include "matching/fastapproximatematcher.h"
#include "matching/fastmatcher.h"
#include "matching/matchtable.h"
#include "matching/phoneticmatcher.h"
#include "parser/dialogparser.h"

namespace matcherbench {

using namespace ZE::Dialog;

// Kind codes as the model's (the fast matcher with the automaton's table, as
// the model runs it); 10 is the fast matcher walking every link of every node
// (no table, no link index), to compare.
enum Kind { Fast = 0, FastApproximate = 1, Approximate = 2, Phonetic = 4, FastWithoutIndex = 10 };

class Vocabulary {
public:
  explicit Vocabulary(std::mt19937& random) {
    static const char* syllables[] = {"ka", "lo", "mi", "ser", "tan", "do", "ri", "vel", "po", "nu",
                                      "sha", "te", "gor", "bi", "len", "fa", "qui", "mo", "zer", "wa"};
    std::uniform_int_distribution<int> syllable(0, 19);
    std::uniform_int_distribution<int> count(1, 3);
    QSet<QString> seen;
    while (words.size() < 2000) {
      QString word;
      for (int i = count(random); i > 0; --i) word += QLatin1String(syllables[syllable(random)]);
      if (!seen.contains(word)) {
        seen.insert(word);
        words << word;
      }
    }
    double total = 0;
    for (int k = 0; k < words.size(); ++k) cumulative.push_back(total += 1.0 / (k + 1));
  }
  const QString& draw(std::mt19937& random) const {
    std::uniform_real_distribution<double> uniform(0.0, cumulative.back());
    const auto it = std::lower_bound(cumulative.begin(), cumulative.end(), uniform(random));
    return words.at(static_cast<int>(it - cumulative.begin()));
  }
  QStringList words;
  std::vector<double> cumulative;
};

// The topic text; `patterns` and `concepts` get each rule's pattern items and
// each concept's members, to make the rules' sentences from.
QByteArray generateTopic(int ruleCount, bool captures, const Vocabulary& vocabulary, std::mt19937& random,
                         std::vector<QStringList>& patterns, std::vector<QStringList>& concepts) {
  QString text = QStringLiteral("topic: ~generated ()\nlanguage: enu\n");
  for (int c = 0; c < 20; ++c) {
    QStringList members;
    for (int i = 0; i < 5; ++i) members << vocabulary.draw(random);
    text += QStringLiteral("concept:(c%1) [%2]\n").arg(c).arg(members.join(QLatin1Char(' ')));
    concepts.push_back(members);
  }
  std::uniform_int_distribution<int> length(3, 8);
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<int> concept(0, 19);
  for (int r = 0; r < ruleCount; ++r) {
    QStringList pattern;
    const int words = length(random);
    for (int i = 0; i < words; ++i) pattern << vocabulary.draw(random);
    std::uniform_int_distribution<int> slot(0, words - 1);
    const int kind = percent(random);
    if (kind < 10)
      pattern[slot(random)] = QStringLiteral("[%1 %2]").arg(vocabulary.draw(random), vocabulary.draw(random));
    else if (kind < 20)
      pattern[slot(random)] = QString::fromLatin1(captures && kind < 15 ? "_~c%1" : "~c%1").arg(concept(random));
    else if (kind < 30)
      pattern[slot(random)] = QString::fromLatin1(captures && kind < 25 ? "_*" : "*");
    text += QStringLiteral("u:(%1) ok\n").arg(pattern.join(QLatin1Char(' ')));
    patterns.push_back(pattern);
  }
  return text.toUtf8();
}

struct Model {
  explicit Model(int ruleCount, bool captures = false) {
    std::mt19937 random(static_cast<unsigned>(ruleCount));
    Vocabulary vocabulary(random);
    std::vector<QStringList> patterns;
    std::vector<QStringList> concepts;
    DialogParser parser;
    QList<ParsedCommand> records;
    QList<Error> errors;
    QStringList includes;
    parser.parseContent(generateTopic(ruleCount, captures, vocabulary, random, patterns, concepts),
                        QStringLiteral("generated_enu.top"), records, errors, includes);
    executor.execute(builder, records);
    for (const auto& tree : rules->getRuleTrees(QStringLiteral("enu"))) tree->activateAll();
    builder->buildDfaGroup(QStringLiteral("enu"), &group);
    automaton = group.getDfa(RuleModel::Standard);
    table = MatchTable::build(automaton);

    // The inputs: sentences of random rules (an optional group's word, a
    // concept's member or a vocabulary word for a wildcard, drawn here), then
    // altered, then random words.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(patterns.size()) - 1);
    std::uniform_int_distribution<int> either(0, 1);
    std::uniform_int_distribution<int> member(0, 4);
    const int lengths[] = {3, 8, 20};
    for (int i = 0; i < 1000; ++i) {
      QStringList sentence;
      const int group = i % 4;
      if (group < 3) {
        for (const QString& item : patterns[static_cast<size_t>(pick(random))]) {
          if (item.startsWith(QLatin1Char('[')))
            sentence << item.mid(1, item.size() - 2).split(QLatin1Char(' ')).at(either(random));
          else if (item.contains(QLatin1Char('~')))
            sentence << concepts[item.mid(item.indexOf(QLatin1Char('c')) + 1).toUInt()].at(member(random));
          else if (item.endsWith(QLatin1Char('*')))
            sentence << vocabulary.draw(random);
          else
            sentence << item;
        }
        std::uniform_int_distribution<int> at(0, sentence.size() - 1);
        if (group == 1) sentence.insert(at(random), vocabulary.draw(random));
        if (group == 2) {
          QString& word = sentence[at(random)];
          word[static_cast<int>(random() % word.size())] = QLatin1Char('x');
        }
      } else {
        for (int w = lengths[(i / 4) % 3]; w > 0; --w) sentence << vocabulary.draw(random);
      }
      inputs.push_back(tokenizer->tokenize(sentence.join(QLatin1Char(' ')), QStringLiteral("enu")));
    }
  }
  ~Model() {
    rules->clearNodes();
    group.clear();
  }

  MatchingResultPtr match(int kind, const TokenizedInput& input) const {
    switch (kind) {
      case Fast: {
        FastMatcher matcher(automaton, rules);
        matcher.setTable(table);
        return matcher.match(input);
      }
      case FastApproximate: return FastApproximateMatcher(automaton, rules).match(input);
      case Approximate: return ApproximateMatcher(automaton, rules, 0.8f).match(input);
      case FastWithoutIndex: {
        FastMatcher matcher(automaton, rules);
        matcher.setLinkIndex(false);
        return matcher.match(input);
      }
      default: return PhoneticMatcher(automaton, rules).match(input);
    }
  }

  ModelComponents components = ModelComponents::wire();
  boost::shared_ptr<RuleManager> rules = components.ruleManager;
  ModelBuilderPtr builder = components.modelBuilder;
  boost::shared_ptr<Tokenizer> tokenizer = components.tokenizer;
  Executor executor = components.executor;
  DfaGroup group;
  DFA automaton;
  MatchTablePtr table;
  std::vector<TokenizedInput> inputs;
};

}  // namespace matcherbench
