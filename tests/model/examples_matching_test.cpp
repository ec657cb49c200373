// The example topics, compiled: every sentence generated for a standard
// trigger rule is matched back to that rule by the fast matcher.
#include <gtest/gtest.h>

#include <QDir>

#include "compiler/modelrule.h"
#include "compiler/ruletree.h"
#include "model/dialogmodel.h"
#include "parser/dialogparser.h"
#include "xu/log.h"

using namespace ZE::Dialog;

namespace {

// Loads the example topics of `language`, lexicons first, all active.
void loadExamples(DialogModel& model, const QString& language) {
  // The example topics folder is found from the test folder given by VX_TEST_DIR.
  QDir folder(QStringLiteral(VX_TEST_DIR "/../examples/topics"));
  QStringList files = folder.entryList({"*_" + language + ".top"}, QDir::Files, QDir::Name);
  // Moves lexicon files ahead of the rest while keeping name order within each group.
  std::stable_sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
    return a.startsWith("lexicon_") && !b.startsWith("lexicon_");
  });
  ASSERT_FALSE(files.isEmpty());
  DialogParser parser;
  for (const QString& file : files) {
    QList<ParsedCommand> records;
    QList<Error> errors;
    QStringList includes;
    // A parse failure names the file it came from.
    ASSERT_TRUE(parser.parse(folder.filePath(file), records, errors, includes)) << file.toStdString();
    model.execute(records)->activateAll();
  }
}

TEST(ExamplesMatchingTest, EveryGeneratedTriggerSentenceMatchesItsOwnRule) {
  for (const QString language : {"enu", "frf"}) {
    // No data manager is given, so no event subscriptions are made.
    DialogModel model{DataManagerPtr(), ServicePtr(), ServicePtr()};
    xu::log::CapturingSink quiet;
    loadExamples(model, language);
    model.compile();
    int sentences = 0;
    for (ModelRule* rule : model.getRules()) {
      // Only standard trigger rules are checked; every other rule is skipped.
      if (rule->getType() != RuleType::Trigger || rule->getModel() != RuleModel::Standard) continue;
      QStringList generated;
      rule->generateSentences(generated, 0);
      for (const QString& sentence : generated) {
        ++sentences;
        // The fast matcher must return the rule the sentence was generated from, with a threshold
        // of 0.8.
        const MatchingResultPtr result =
            model.match(sentence, language, rule->getModel(), MatcherKind::Fast, 0.8f);
        EXPECT_TRUE(result->contains(rule))
            << language.toStdString() << ": \"" << sentence.toStdString() << "\" not matched by "
            << rule->getDescription().toStdString();
      }
    }
    // More than twenty sentences must be checked, so an empty or nearly empty example set cannot
    // pass.
    EXPECT_GT(sentences, 20) << language.toStdString();
  }
}

}  // namespace
