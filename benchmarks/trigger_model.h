#pragma once
// The generated triggers of the side-by-side matching comparisons (against a
// script-language chatbot engine in matching_comparison, against RE2::Set in
// matching_re2_benchmark), all drawn from fixed seeds.
//
// Each trigger is a plain word followed by 2 to 5 parts: a plain word, an
// optional word (15 %) or a choice of three words (18 % of the rest), then now
// and then (10 %) a trailing wildcard; the words are 576 made-up words of five
// letters. Written three ways: as one topic of this model, as the other
// engine's script, and as anchored regular expressions over words separated
// by single spaces. One input per trigger that the trigger accepts (an
// optional word taken half the time, a choice drawn, two words for a
// wildcard) and two that it does not: the same input with one word replaced
// by a made-up word outside the vocabulary (most of them then match nothing;
// a trailing wildcard elsewhere may still take one, which callers that need
// inputs matching nothing sort out).
#include <QString>
#include <QStringList>
#include <random>
#include <string>
#include <vector>

namespace triggerbench {

struct Triggers {
  QString topic;                      // this model's topic
  QString rive;                       // the other engine's script
  std::vector<std::string> patterns;  // one anchored expression per trigger
  QStringList inputs;                 // input i is accepted by trigger i
  QStringList misses;                 // input i % count altered by one word
};

inline Triggers generateTriggers(int count) {
  std::mt19937 random(20261213);
  const char* syllables[] = {"ka", "lo", "me", "ri", "ta", "no", "su", "vi", "de", "pa", "zu", "go"};
  std::vector<QString> vocabulary;
  for (const char* a : syllables)
    for (const char* b : syllables)
      for (const char* c : {"n", "r", "s", "l"}) vocabulary.push_back(QString(a) + b + c);
  auto word = [&]() { return vocabulary[random() % vocabulary.size()]; };
  auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };

  Triggers out;
  out.topic = "topic: ~bench ()\nlanguage: enu\n";
  std::vector<QStringList> inputWords;
  for (int t = 0; t < count; ++t) {
    QStringList topicParts, riveParts, inputParts;
    const QString first = word();
    topicParts << first;
    riveParts << first;
    inputParts << first;
    std::string pattern = first.toStdString();
    const int parts = 2 + static_cast<int>(random() % 4);
    for (int p = 0; p < parts; ++p) {
      if (chance(15)) {
        const QString optional = word();
        topicParts << "{" + optional + "}";
        riveParts << "[" + optional + "]";
        pattern += "(?: " + optional.toStdString() + ")?";
        if (chance(50)) inputParts << optional;
      } else if (chance(18)) {
        const QStringList choices{word(), word(), word()};
        topicParts << "[" + choices.join(' ') + "]";
        riveParts << "(" + choices.join('|') + ")";
        pattern += " (?:" + choices.join('|').toStdString() + ")";
        inputParts << choices.at(static_cast<int>(random() % 3));
      } else {
        const QString plain = word();
        topicParts << plain;
        riveParts << plain;
        pattern += " " + plain.toStdString();
        inputParts << plain;
      }
    }
    if (chance(10)) {
      topicParts << "*";
      riveParts << "*";
      pattern += " .+";
      inputParts << word() << word();
    }
    out.topic += "u:(" + topicParts.join(' ') + ") ok\n";
    out.rive += "+ " + riveParts.join(' ') + "\n- ok\n\n";
    out.patterns.push_back(pattern);
    out.inputs << inputParts.join(' ');
    inputWords.push_back(inputParts);
  }

  // The misses from a generator of their own, so the triggers and inputs
  // above stay what they were before misses were drawn.
  std::mt19937 other(20261214);
  for (int pass = 0; pass < 2; ++pass)
    for (QStringList words : inputWords) {
      const QString stranger = QString(syllables[other() % 12]) + syllables[other() % 12] + "m";
      words[static_cast<int>(other() % words.size())] = stranger;
      out.misses << words.join(' ');
    }
  return out;
}

}  // namespace triggerbench
