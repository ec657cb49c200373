// Which topic files may change what the topics loaded before them read.
#include <gtest/gtest.h>

#include <QSet>

#include "../model/semantic_support.h"
#include "topicchanges.h"

using namespace ZE::Dialog;

namespace {

TEST(TopicChangesTest, OnlyTopicsThatAddRulesAndNewConceptsLeaveTheOthersAlone) {
  struct Case {
    const char* topic;
    bool changes;
  };
  const Case cases[] = {
      // Rules of words, choices, options, quotes, concept references,
      // captures and answers with assignments; a new concept.
      {"topic: ~a ()\nlanguage: enu\nconcept:(fresh) [one two \"three four\"]\n"
       "u:(hello {big} [robot machine] ~known \"good day\") hi $name=$1\n"
       "u:(I like _~fresh) me too\n    u1:(why) because\n",
       false},
      // A concept defined again.
      {"topic: ~b ()\nlanguage: enu\nconcept:(Known) [five six]\nu:(hello) hi\n", true},
      // The same name in another language is new there.
      {"topic: ~c ()\nlanguage: frf\nconcept:(known) [cinq six]\n", false},
      // Records of other kinds: a dynamic concept, a function, a proposal.
      {"topic: ~d ()\nlanguage: enu\ndynamic: dyn\nu:(hello) hi\n", true},
      {"topic: ~e ()\nlanguage: enu\ndef: greet($who) hello $who\n", true},
      {"topic: ~f ()\nlanguage: enu\nproposal: %ask would you like tea?\n", true},
  };
  const QSet<QString> known{QStringLiteral("known|enu")};
  for (const Case& c : cases) {
    const QList<ParsedCommand> records = semantic_support::records(c.topic);
    ASSERT_FALSE(records.isEmpty()) << c.topic;
    EXPECT_EQ(mayChangeLoadedTopics(records,
                                    [&](const QString& name, const QString& language) {
                                      return known.contains(name.toLower() + QLatin1Char('|') + language);
                                    }),
              c.changes)
        << c.topic;
  }
  // A concept whose name is not one word, or comes before any language.
  QList<ParsedCommand> odd;
  odd.append(ParsedCommand(QStringLiteral("LANGUAGE"), QStringLiteral("enu"), 1, 1));
  odd.append(ParsedCommand(QStringLiteral("CONCEPT"), QStringLiteral("concept:"), 2, 2));
  odd.append(ParsedCommand(QStringLiteral("wordConcept"), QStringLiteral("x"), 3, 2));
  EXPECT_TRUE(mayChangeLoadedTopics(odd, [](const QString&, const QString&) { return false; }));
  QList<ParsedCommand> noLanguage;
  noLanguage.append(ParsedCommand(QStringLiteral("CONCEPT"), QStringLiteral("concept:"), 1, 1));
  noLanguage.append(ParsedCommand(QStringLiteral("word"), QStringLiteral("x"), 2, 1));
  EXPECT_TRUE(mayChangeLoadedTopics(noLanguage, [](const QString&, const QString&) { return false; }));
}

}  // namespace
