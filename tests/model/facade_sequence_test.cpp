// Random sequences of calls over the facade, under fixed seeds: models
// made, copied, assigned, destroyed, saved and loaded; topics loaded again,
// recompiles, dynamic concepts given new content, rules turned off and on,
// the robot's memory changed, and inputs matched and answered (capped and
// uncapped enumerations, defined functions, assignments over concepts). The
// sanitizer builds tell any read of freed memory; where an answer is known
// (the uncapped enumeration of a concept just set) it is checked.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <boost/make_shared.hpp>
#include <memory>
#include <random>
#include <vector>

#include "compiler/modelrule.h"
#include "compiler/ruletree.h"
#include "model/dialogmodel.h"
#include "runtime/datamanager.h"
#include "runtime/localmemory.h"
#include "semantic_support.h"
#include "zeerror.h"

using namespace ZE::Dialog;
using semantic_support::records;

namespace {

const char* kPets =
    "topic: ~pets ()\nlanguage: enu\n"
    "dynamic: pets\n"
    "concept:(colours) [red blue green]\n"
    "concept:(coats) [~colours \"~pets coloured\"]\n"
    "def: show() my ~pets\n"
    "u:(list pets) ^enumerate(~pets, 2)\n"
    "u:(all pets) ^enumerate(~pets)\n"
    "u:(list coats) ^enumerate([~coats \"$v {light} ~colours\" \"dark ~pets\"], 2)\n"
    "u:(keep a pet) $pet=[~pets] kept\n"
    "u:(show a pet) ^show()\n"
    "u:(I like _~pets) me too $1\n"
    "u:(my pet is _~colours) ^rand[nice cool] $1\n";

const char* kToys =
    "topic: ~toys ()\nlanguage: enu\n"
    "dynamic: toys\n"
    "u:(list toys) ^enumerate([\"{a} ~toys $v\" ~toys \"$w ~pets\"], 1)\n"
    "u:(toy _~toys) ok $1\n";

const char* kInputs[] = {"list pets",     "all pets",   "list coats", "keep a pet", "show a pet",
                         "I like parrot", "my pet is red", "list toys", "toy ball"};
const char* kValues[] = {"cat", "dog", "gold fish", "parrot", "snake", "ball"};

class Sequence {
public:
  explicit Sequence(unsigned seed) : random(seed) {}

  void run(int calls) {
    for (int call = 0; call < calls; ++call) {
      SCOPED_TRACE(call);
      xStep();
    }
  }

private:
  int pick(int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); }
  int anyIndex() { return pick(static_cast<int>(models.size())); }
  DialogModel* any() { return models[static_cast<size_t>(anyIndex())].get(); }
  std::unique_ptr<DialogModel>& slot() { return models[static_cast<size_t>(anyIndex())]; }

  std::unique_ptr<DialogModel> xNewModel() {
    std::unique_ptr<DialogModel> model(new DialogModel(data, ServicePtr(), ServicePtr()));
    model->execute(records(kPets))->activateAll();
    if (pick(2)) model->execute(records(kToys))->activateAll();
    model->compile();
    return model;
  }
  QStringList xValues() {
    QStringList values;
    for (const char* value : kValues)
      if (pick(3) == 0) values << value;
    return values;
  }
  // The texts of the answer, enumerated items apart; null when no rule
  // answers.
  QStringList xAnswer(DialogModel& model, const QString& input, int kind) {
    const MatchingResultPtr result = model.match(input, "enu", RuleModel::Standard, kind, 0.5f);
    if (result->isEmpty()) return QStringList{QString()};
    QList<OutputCommand> out;
    model.getOutput(result, out);
    QStringList texts;
    for (const OutputCommand& command : out)
      if (command.getType() == OutputType::Text)
        texts << command.getArgument(0).split(QStringLiteral(" \\pau=1000\\ "), Qt::SkipEmptyParts);
    return texts;
  }

  void xStep() {
    if (models.empty()) {
      models.push_back(xNewModel());
      return;
    }
    switch (pick(12)) {
      case 0:
        if (models.size() < 4) models.push_back(xNewModel());
        break;
      case 1:
        if (models.size() < 4) models.emplace_back(new DialogModel(*any()));
        break;
      case 2: {
        DialogModel* source = any();
        std::unique_ptr<DialogModel>& target = slot();
        if (target.get() != source) *target = *source;
        break;
      }
      case 3:
        models.erase(models.begin() + anyIndex());
        break;
      case 4:
        // A topic loaded again defines its concepts anew.
        any()->execute(records(pick(2) ? kPets : kToys))->activateAll();
        if (pick(2)) any()->compile();
        break;
      case 5:
        any()->compile();
        break;
      case 6: {
        DialogModel* model = any();
        const QStringList values = xValues();
        const QString concept = pick(3) ? "pets" : "toys";
        try {
          model->setConcept(concept, "enu", values);
        } catch (const ZE::ZEError&) {
          break;  // not compiled, or no such concept in this model
        }
        if (concept != "pets") break;
        // The uncapped enumeration answers the content just set.
        QStringList answered = xAnswer(*model, "all pets", MatcherKind::Fast);
        if (answered == QStringList{QString()}) break;  // its rule is off
        QStringList expected = values;
        answered.sort();
        expected.sort();
        EXPECT_EQ(answered, expected);
        break;
      }
      case 7: {
        const QList<ModelRule*> rules = any()->getRules();
        if (!rules.isEmpty()) rules.at(pick(rules.size()))->setActive(pick(3) != 0);
        if (pick(4) == 0) any()->resetActivation();
        break;
      }
      case 8:
        if (pick(2))
          data->insertData(pick(2) ? "v" : "w", kValues[pick(6)]);
        else
          data->removeData(pick(2) ? "v" : "w");
        break;
      case 9: {
        const QString path = folder.filePath(QStringLiteral("model%1").arg(saved++));
        any()->serialize(path);
        slot().reset(new DialogModel(path, data, ServicePtr(), ServicePtr()));
        break;
      }
      default:
        for (int i = 1 + pick(3); i > 0; --i)
          xAnswer(*any(), kInputs[pick(9)], pick(2) ? MatcherKind::Fast : MatcherKind::Approximate);
    }
  }

  std::mt19937 random;
  DataManagerPtr data = boost::make_shared<DataManager>(boost::make_shared<LocalMemory>(), PreferenceProviderPtr());
  std::vector<std::unique_ptr<DialogModel>> models;
  QTemporaryDir folder;
  int saved = 0;
};

TEST(FacadeSequenceTest, RandomCallsReadNothingFreedAndAnswerTheContentSet) {
  for (unsigned seed = 1; seed <= 25; ++seed) {
    SCOPED_TRACE(seed);
    Sequence(seed).run(100);
  }
}

}  // namespace
