/*
 * Builds a synthetic topic text of at least a requested size from a seed. A splitmix64 generator
 * drives a Writer that appends to one QByteArray held by reference. generateTopic has the Writer
 * write the header once: topic options, fixed metadata, one include line per kGeneratedIncludes
 * entry and one concept per kConcepts entry. It then appends items until the size is reached. Each
 * item draws a weighted kind, and pattern, output and subRules nest words, groups and sub-rules by
 * further draws, so the bytes depend only on the seed and the order of the draws. includedTopic
 * writes the small topic named by an include file.
 */
#include "topicgenerator.h"

#include <QByteArrayList>
#include <cstring>

namespace vxbench {

namespace {

// splitmix64: a tiny generator whose output is the same on every platform,
// so a seed always gives the same topic.
class Random {
public:
  // All output follows from this one state word: each next() adds the constant to it and mixes the
  // sum, so equal seeds give equal sequences.
  explicit Random(std::uint64_t seed) : state(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // The remainder of next() by n, in 0 to n-1; n must be positive.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  // True when a draw in 0 to 99 falls under percent, so chance(35) holds for 35 of the 100 values.
  bool chance(int percent) { return below(100) < percent; }
  template <std::size_t N>
  const char* pick(const char* const (&list)[N]) { return list[below(static_cast<int>(N))]; }

private:
  std::uint64_t state;
};

// Words of everyday dialog, with a few accented and Japanese ones: words are
// most of a topic's bytes and records.
const char* const kWords[] = {
    "hello", "hi", "hey", "good", "morning", "evening", "night", "how", "are", "you", "I", "am",
    "fine", "thanks", "thank", "what", "is", "your", "name", "my", "me", "do", "like", "love",
    "want", "would", "could", "can", "please", "tell", "about", "the", "a", "an", "of", "to",
    "in", "on", "for", "with", "it", "this", "that", "there", "here", "now", "today", "tomorrow",
    "weather", "music", "song", "dance", "play", "game", "story", "joke", "funny", "robot",
    "friend", "family", "coffee", "tea", "water", "juice", "pizza", "pasta", "salad", "bread",
    "red", "green", "blue", "yellow", "big", "small", "very", "really", "much", "many", "some",
    "time", "day", "week", "year", "where", "when", "why", "who", "which", "go", "come", "see",
    "look", "listen", "talk", "speak", "know", "think", "feel", "happy", "sad", "tired", "hungry",
    "it's", "don't", "I'm", "let's", "o'clock", "okay", "yes", "no", "maybe", "sure", "never",
    "always", "again", "later", "before", "after", "and", "or", "but", "so", "because", "if",
    "school", "work", "home", "city", "park", "beach", "mountain", "train", "bus", "car",
    "café", "crème", "brûlée", "naïve", "señor", "über", "façade", "déjà", "vu", "Zoë",
    "こんにちは", "ありがとう", "元気", "です", "さようなら", "ロボット",
    "3", "12", "2024", "10.5", "e-mail", "well-known", "what's", "ok?", "really?"};

const char* const kConcepts[] = {"greetings", "colors", "drinks", "foods", "sizes", "yes_words",
                                 "no_words", "animals", "places", "feelings", "numbers", "days"};
const char* const kVariables[] = {"name", "age", "order", "size", "mood", "city", "color",
                                  "answer", "count", "food", "Dialog/LastInput", "user/favorite"};
const char* const kEvents[] = {"Sensor/Touched", "FrontTactilTouched", "Dialog/NotUnderstood",
                               "Battery/Low", "PeoplePerception/PeopleDetected", "Cafe/DoorOpened"};
const char* const kAnimations[] = {"animations/Stand/Gestures/Hey_1", "animations/Stand/Gestures/Yes_2",
                                   "animations/Stand/Emotions/Positive/Happy_4", "sounds/bell.ogg"};
const char* const kFunctions[] = {"greet", "describe_item", "weather_for", "count_items"};
const char* const kTopicOptions[] = {"^noStay", "^rand", "^repeat", "^noPick", "^resetOnFocus"};

class Writer {
public:
  Writer(QByteArray& out, Random& random) : out(out), random(random) {}

  void header() {
    out += "# Generated topic: a realistic mix of the topic language's constructs.\n"
           "topic: ~generated";
    // 0 to 2 options, each drawn on its own, so one option may appear twice.
    for (int i = 0, n = random.below(3); i < n; ++i) (out += ' ') += random.pick(kTopicOptions);
    out += " ()\nlanguage: enu\nmodel: small\nfrequency: ^year 2024 ^month 05\n"
           "overload: generated\n";
    for (const char* name : kGeneratedIncludes) (out += "include: ") += name, out += '\n';
    out += '\n';
    for (const char* concept : kConcepts) {
      out += "concept:(";
      out += concept;
      out += ") ";
      // 2 to 8 choices for each fixed concept.
      choiceGroup(8);
      out += '\n';
    }
  }

  // One top-level item, drawn with the weights of real topics: mostly trigger
  // rules and proposals with sub-rules.
  void item() {
    // Bumped before the kind is drawn, so names built from serial (list_N, ask_N, tag_N, function
    // suffixes) differ between items. Goto targets are drawn from 0 to the current serial.
    ++serial;
    // Shares out of 100: 55 trigger rules, 15 proposals, 4 concepts, 3 each for private, su, def
    // and comment, 2 each for s, predicate and script, 1 for inference, 2 for learn, and 5 for a
    // blank line before a trigger rule.
    const int kind = random.below(100);
    if (kind < 55) {
      triggerRule();
    } else if (kind < 70) {
      proposal();
    } else if (kind < 74) {
      out += "concept:(";
      out += "list_" + QByteArray::number(serial);
      out += ") ";
      choiceGroup(12);
      out += '\n';
    } else if (kind < 77) {
      out += "u:^private(";
      pattern();
      out += ") ";
      output();
      out += '\n';
    } else if (kind < 80) {
      out += "su:(";
      pattern();
      out += ") ";
      output();
      out += " ^releaseFocus\n";
    } else if (kind < 83) {
      out += "def: ";
      out += random.pick(kFunctions);
      out += "_" + QByteArray::number(serial) + "($name, $title) hello $title $name, ";
      output();
      out += '\n';
    } else if (kind < 86) {
      out += "# ";
      // Comments run 3 to 12 words.
      words(random.below(10) + 3);
      out += '\n';
    } else if (kind < 88) {
      out += "s:(";
      pattern();
      out += ") \\rspd=90\\ ";
      output();
      out += '\n';
    } else if (kind < 90) {
      out += "predicate<likes_" + QByteArray::number(serial) + ">: [";
      words(random.below(4) + 1);
      out += "]\npronunciation:(tomato)[tomahto]\n";
    } else if (kind < 92) {
      out += "u:(";
      pattern();
      out += ") %script\n    print(\"line ";
      out += QByteArray::number(serial);
      out += "\")\n    done()\n%script\n";
    } else if (kind < 93) {
      out += "%inference likes(X, Y) :- friend(X, Y) %inference\ndynamic: pets_";
      out += QByteArray::number(serial);
      out += "\nlearningConcept:(favorite_" + QByteArray::number(serial) + ") ";
      choiceGroup(4);
      out += '\n';
    } else if (kind < 95) {
      out += "l:(learn ";
      word();
      out += ") ^learn(a, b)\n";
    } else {
      out += "\n";  // blank lines between groups of rules
      triggerRule();
    }
  }

private:
  void word() { out += random.pick(kWords); }
  void words(int n) {
    for (int i = 0; i < n; ++i) {
      if (i) out += ' ';
      word();
    }
  }
  // Shares out of 100: 75 a word, 15 a quoted run of 2 to 4 words, 5 a concept reference, 5 a
  // negated word.
  void choice() {
    const int kind = random.below(100);
    if (kind < 75) {
      word();
    } else if (kind < 90) {
      out += '"';
      words(random.below(3) + 2);
      out += '"';
    } else if (kind < 95) {
      (out += '~') += random.pick(kConcepts);
    } else {
      (out += '!') += random.pick(kWords);
    }
  }
  // below(most - 1) + 2 gives 2 to most choices; with most = 5 that is 2 to 5. most must be at
  // least 2, or below gets a non-positive bound.
  void choiceGroup(int most) {
    out += '[';
    for (int i = 0, n = random.below(most - 1) + 2; i < n; ++i) {
      if (i) out += ' ';
      choice();
    }
    out += ']';
  }
  // 1 to 3 choices inside braces.
  void optionalGroup() {
    out += '{';
    for (int i = 0, n = random.below(3) + 1; i < n; ++i) {
      if (i) out += ' ';
      choice();
    }
    out += '}';
  }

  // Even odds between "_*" and a captured concept "_~name".
  void capture() {
    out += '_';
    if (random.chance(50)) out += '*';
    else (out += '~') += random.pick(kConcepts);
  }
  void wordsWithComma() {
    word();
    out += ", ";
    word();
  }

  // A rule pattern: words with choices, optional parts, wildcards, captures,
  // concept references, events and the odd negation.
  void pattern() {
    // 6 in 100 patterns are a single event and nothing else.
    if (random.chance(6)) {
      (out += "e:") += random.pick(kEvents);
      return;
    }
    // 1 to 6 parts separated by spaces. The shares out of 100 are: 45 words, 15 choice groups, 12
    // optional groups, 6 wildcards, 6 captures, 5 concepts, 3 variables, 3 negations, 2 captured
    // groups, 3 word pairs with a comma.
    for (int i = 0, n = random.below(6) + 1; i < n; ++i) {
      if (i) out += ' ';
      const int kind = random.below(100);
      if (kind < 45) word();
      else if (kind < 60) choiceGroup(5);
      else if (kind < 72) optionalGroup();
      else if (kind < 78) out += random.chance(50) ? "*" : "*0";
      else if (kind < 84) capture();
      else if (kind < 89) (out += '~') += random.pick(kConcepts);
      else if (kind < 92) (out += '$') += random.pick(kVariables);
      else if (kind < 95) (out += '!') += random.pick(kWords);
      else if (kind < 97) out += '_', choiceGroup(4);
      else wordsWithComma();
    }
  }

  // 6 in 10 a word, 2 in 10 "$1", 2 in 10 a group of 2 or 3 choices.
  void value() {
    const int kind = random.below(10);
    if (kind < 6) word();
    else if (kind < 8) out += "$1";
    else choiceGroup(3);
  }

  // A rule output: words with commas and the functions, variables and tags
  // that outputs carry.
  void output() {
    // 1 to 9 parts. Each part after the first is preceded by ", " 15 times in 100, otherwise by a
    // space.
    for (int i = 0, n = random.below(9) + 1; i < n; ++i) {
      if (i) out += random.chance(15) ? ", " : " ";
      const int kind = random.below(100);
      if (kind < 60) {
        word();
      } else if (kind < 64) {
        out += "$1";
      } else if (kind < 68) {
        ((out += '$') += random.pick(kVariables)) += '=', value();
      } else if (kind < 71) {
        ((out += '$') += random.pick(kVariables)) += random.chance(50) ? "==" : (random.chance(50) ? ">" : "<>");
        value();
      } else if (kind < 74) {
        (out += "^goto(ask_") += QByteArray::number(random.below(serial + 1)), out += ')';
      } else if (kind < 77) {
        out += "^rand";
        choiceGroup(4);
      } else if (kind < 79) {
        out += "^firstOptional";
        choiceGroup(3);
      } else if (kind < 82) {
        out += random.chance(50) ? "^start(" : "^run(";
        (out += random.pick(kAnimations)) += ')';
      } else if (kind < 84) {
        (out += "%tag_") += QByteArray::number(serial);
      } else if (kind < 86) {
        (out += '^') += random.pick(kFunctions);
        out += "(";
        words(1);
        out += ", ";
        words(random.below(2) + 1);
        out += ')';
      } else if (kind < 87) {
        out += "^pCall(RobotMemory.raiseEvent(\"Dialog/Said\" 1))";
      } else if (kind < 88) {
        (out += "$answer=^queryKnowledge(me, likes, $") += random.pick(kVariables), out += ')';
      } else if (kind < 89) {
        (out += "^addToConcept(") += random.pick(kConcepts), out += ", $1)";
      } else if (kind < 90) {
        out += "^exist(name)";
      } else if (kind < 91) {
        out += random.chance(50) ? "^stayInScope" : "^sameProposal";
      } else if (kind < 92) {
        (out += "^enumerate(~") += random.pick(kConcepts), out += ')';
      } else if (kind < 93) {
        out += "\\pau=300\\";
      } else if (kind < 94) {
        (out += "^topicTag(generated, $") += random.pick(kVariables), out += ')';
      } else if (kind < 95) {
        (out += "$$Audio/volume>") += QByteArray::number(random.below(100)), out += " loud";
      } else if (kind < 96) {
        (out += "e:") += random.pick(kEvents);
      } else if (kind < 98) {
        out += '"', words(random.below(3) + 1), out += '"';
      } else {
        (out += "~") += random.pick(kConcepts);
      }
    }
  }

  // Sub-rules under a rule, up to three levels deep, with cases, timeouts and
  // error reactions.
  void subRules(int level) {
    // Level 4 returns at once, so sub-rules nest at most three levels below their parent.
    if (level > 3) return;
    // Level 1 gets 0 to 3 sub-rules and deeper levels 0 or 1, so a proposal can end up with none.
    for (int i = 0, n = random.below(level == 1 ? 4 : 2); i < n; ++i) {
      // Indented four spaces per level: 4 at level 1, 12 at level 3.
      out += QByteArray(level * 4, ' ');
      const int kind = random.below(100);
      // Shares out of 100: 70 u-rules (40 in 100 of them recurse one level down), 12 conditions on
      // a variable, 9 timeouts, 9 error reactions.
      if (kind < 70) {
        (out += 'u') += QByteArray::number(level), out += ":(";
        pattern();
        out += ") ";
        output();
        out += '\n';
        if (random.chance(40)) subRules(level + 1);
      } else if (kind < 82) {
        (out += 'c') += QByteArray::number(level), out += ":($";
        out += random.pick(kVariables);
        out += random.chance(50) ? "==" : ">";
        value();
        out += ") ";
        output();
        out += '\n';
      } else if (kind < 91) {
        (out += 't') += QByteArray::number(level), out += ": ";
        output();
        out += '\n';
      } else {
        (out += 'e') += QByteArray::number(level), out += ": ";
        output();
        out += '\n';
      }
    }
  }

  void triggerRule() {
    out += "u:(";
    pattern();
    out += ") ";
    output();
    out += '\n';
    // Only 35 in 100 trigger rules get sub-rules.
    if (random.chance(35)) subRules(1);
  }

  void proposal() {
    out += "proposal: %ask_" + QByteArray::number(serial) + ' ';
    output();
    out += '\n';
    // Always asks for sub-rules, but the draw at level 1 can still give none.
    subRules(1);
  }

  QByteArray& out;
  Random& random;
  // Counts items written so far; starts at 0, and the header leaves it there.
  int serial = 0;
};

}  // namespace

QByteArray generateTopic(qint64 bytes, std::uint64_t seed) {
  QByteArray out;
  // The 4096 extra bytes leave room for the item that carries the text past the requested size,
  // which the loop below allows.
  out.reserve(static_cast<int>(bytes + 4096));
  Random random(seed);
  Writer writer(out, random);
  writer.header();
  while (out.size() < bytes) writer.item();
  return out;
}

QByteArray includedTopic(const char* name) {
  QByteArray topic = "topic: ~";
  // The topic name is the include name up to its first dot: "lexicon_generated_enu.top" gives
  // "~lexicon_generated_enu".
  topic += QByteArray(name).split('.').first();
  topic += " ()\nlanguage: enu\nconcept:(included) [one two three]\n";
  return topic;
}

}  // namespace vxbench
