// A dynamic concept given new content (setConcept, a recompile, its topic
// loaded again, a model saved and loaded): the walks the elements keep start
// again on the content as it is now, and no walk, rule or saved entry reaches
// the automaton the content replaced (the sanitizer builds tell a freed one);
// a load starts over no walk but those through dynamic content.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <boost/make_shared.hpp>
#include <memory>

#include "compiler/modelrule.h"
#include "compiler/ruletree.h"
#include "model/dialogmodel.h"
#include "runtime/datamanager.h"
#include "runtime/localmemory.h"
#include "output_texts.h"
#include "semantic_support.h"

using namespace ZE::Dialog;
using semantic_support::records;

namespace {

const char* kPets =
    "topic: ~pets ()\nlanguage: enu\n"
    "dynamic: pets\n"
    "def: show() my ~pets\n"
    "u:(list pets) ^enumerate(~pets, 1)\n"
    "u:(all pets) ^enumerate(~pets)\n"
    "u:(keep a pet) $pet=[~pets] kept\n"
    "u:(show a pet) ^show()\n";

class ConceptContentTest : public ::testing::Test {
protected:
  std::unique_ptr<DialogModel> newModel() {
    std::unique_ptr<DialogModel> model(new DialogModel(data, ServicePtr(), ServicePtr()));
    model->execute(records(kPets))->activateAll();
    model->compile();
    return model;
  }
  std::unique_ptr<DialogModel> load(DialogModel& model, const QString& name) {
    const QString path = folder.filePath(name);
    model.serialize(path);
    return std::unique_ptr<DialogModel>(new DialogModel(path, data, ServicePtr(), ServicePtr()));
  }
  // The texts of the answer to `input` (a defined function's included),
  // joined by "|", enumerated items by ","; "" when the rule gives none.
  QString answer(DialogModel& model, const QString& input) {
    const MatchingResultPtr result = model.match(input, "enu", RuleModel::Standard, MatcherKind::Fast, 0.5f);
    EXPECT_FALSE(result->isEmpty()) << input.toStdString();
    return test::enumeratedTexts(model, result);
  }
  // Asks every input whose answer walks the concept, so that each walk an
  // element keeps stands inside the concept's automaton.
  void walkEverything(DialogModel& model) {
    for (const char* input : {"list pets", "all pets", "keep a pet", "show a pet"}) answer(model, input);
  }

  boost::shared_ptr<LocalMemory> memory = boost::make_shared<LocalMemory>();
  DataManagerPtr data = boost::make_shared<DataManager>(memory, PreferenceProviderPtr());
  QTemporaryDir folder;
};

TEST_F(ConceptContentTest, EveryWalkStartsAgainOnTheContentAsItIsNow) {
  ASSERT_TRUE(folder.isValid());
  enum Change { Set, RecompileAndSet, RecompileSaveAndSet, LoadAndSet };
  for (const Change change : {Set, RecompileAndSet, RecompileSaveAndSet, LoadAndSet}) {
    SCOPED_TRACE(change);
    std::unique_ptr<DialogModel> model = newModel();
    model->setConcept("pets", "enu", {"hamster", "rabbit", "gold fish"});
    EXPECT_TRUE((QStringList{"hamster", "rabbit", "gold fish"}).contains(answer(*model, "list pets")));
    walkEverything(*model);

    if (change == RecompileAndSet || change == RecompileSaveAndSet) model->compile();
    if (change == RecompileSaveAndSet) load(*model, "recompiled.model");
    if (change == LoadAndSet) model = load(*model, "walked.model");
    model->setConcept("pets", "enu", {"parrot", "snake"});

    // The capped enumeration gives the new items one per call, then nothing
    // once (no call met the end), then starts over.
    QStringList listed;
    for (int call = 0; call < 3; ++call) listed << answer(*model, "list pets");
    EXPECT_EQ(listed.takeLast(), QString());
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"parrot", "snake"}));
    EXPECT_TRUE((QStringList{"parrot", "snake"}).contains(answer(*model, "list pets")));
    EXPECT_EQ(answer(*model, "all pets"), QStringLiteral("parrot,snake"));
    for (int call = 0; call < 2; ++call) {
      EXPECT_EQ(answer(*model, "keep a pet"), QStringLiteral("kept")) << call;
      const QString shown = answer(*model, "show a pet");
      EXPECT_TRUE(shown == "my|parrot" || shown == "my|snake") << shown.toStdString();
    }

    // What every walk holds after a recompile is saved and read back.
    walkEverything(*model);
    model->compile();
    std::unique_ptr<DialogModel> loaded = load(*model, "again.model");
    loaded->setConcept("pets", "enu", {"cat"});
    EXPECT_EQ(answer(*loaded, "list pets"), QStringLiteral("cat"));
    EXPECT_EQ(answer(*loaded, "show a pet"), QStringLiteral("my|cat"));
  }
}

TEST_F(ConceptContentTest, NoRuleListsAStateOfReplacedContent) {
  ASSERT_TRUE(folder.isValid());
  std::unique_ptr<DialogModel> model = newModel();
  model->setConcept("pets", "enu", {"cat"});
  // The topic loaded again defines the concept anew: its rule is another.
  model->execute(records(kPets))->activateAll();
  QList<ModelRule*> conceptRules;
  for (ModelRule* rule : model->getRules())
    if (rule->getType() == RuleType::DynamicConcept) conceptRules.append(rule);
  ASSERT_EQ(conceptRules.size(), 2);
  ModelRule* earlier = conceptRules.first();
  ModelRule* current = model->getRuleOfConcept("pets", "enu");
  ASSERT_NE(earlier, current);
  EXPECT_FALSE(earlier->getNodes().isEmpty()) << "the states of {cat}";

  for (const QStringList& values : {QStringList(), QStringList{"dog"}, QStringList{"big dog", "cat"}}) {
    SCOPED_TRACE(values.join(',').toStdString());
    model->setConcept("pets", "enu", values);
    EXPECT_TRUE(earlier->getNodes().isEmpty());
    EXPECT_EQ(current->getNodes().isEmpty(), values.isEmpty());
    // Saving writes every rule's list; activation passes through it.
    std::unique_ptr<DialogModel> loaded = load(*model, "replaced.model");
    for (ModelRule* rule : model->getRules()) rule->setActive(false);
    for (ModelRule* rule : model->getRules()) rule->setActive(true);
    QStringList listed = answer(*model, "all pets").split(',', Qt::SkipEmptyParts);
    listed.sort();
    EXPECT_EQ(listed, values);
  }
}

// A load lets go of the dynamic content the model was saved with, and of
// nothing else: a walk through a plain concept whose automaton a second
// execution of its topic replaced (the walk stands in the replaced one, which
// no automaton owns in the archive) goes on where it stood, as in the model
// that was saved.
TEST_F(ConceptContentTest, AWalkThroughAReplacedPlainConceptGoesOnAfterALoad) {
  ASSERT_TRUE(folder.isValid());
  const QString topic = QStringLiteral(
      "topic: ~colors ()\nlanguage: enu\n"
      "concept:(colors) [%1]\n"
      "dynamic: pets\n"
      "u:(list colors) ^enumerate(~colors, 2)\n"
      "u:(list pets) ^enumerate(~pets, 1)\n");
  const QString first = QStringLiteral("red green blue yellow");
  for (const QString& second : {first, QStringLiteral("cyan magenta")}) {
    SCOPED_TRACE(second.toStdString());
    DialogModel model(data, ServicePtr(), ServicePtr());
    model.execute(records(topic.arg(first).toUtf8()))->activateAll();
    model.compile();
    model.setConcept("pets", "enu", {"hamster", "rabbit"});
    EXPECT_EQ(answer(model, "list colors"), QStringLiteral("red,green"));
    EXPECT_FALSE(answer(model, "list pets").isEmpty());
    model.execute(records(topic.arg(second).toUtf8()))->activateAll();

    std::unique_ptr<DialogModel> loaded = load(model, "walked.model");
    // Blue and yellow, nothing (the end met), then the start again.
    QStringList saver, reader;
    for (int call = 0; call < 3; ++call) {
      saver << answer(model, "list colors");
      reader << answer(*loaded, "list colors");
    }
    EXPECT_EQ(saver.first(), QStringLiteral("blue,yellow"));
    EXPECT_EQ(reader.join('|').toStdString(), saver.join('|').toStdString());
    // The walk through the saved content started over, and the words only
    // that content brought went with it (its states are listed by the rule of
    // the earlier declaration).
    EXPECT_EQ(answer(*loaded, "list pets"), QString());
    for (const char* word : {"hamster", "rabbit"}) EXPECT_EQ(loaded->getWordFrequency(word, "enu"), 0) << word;
    EXPECT_GT(model.getWordFrequency("hamster", "enu"), 0);
  }
}

}  // namespace
