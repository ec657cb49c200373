// Random sequences, under fixed seeds, of what changes the event
// subscriptions of models over two data managers: rules and topics turned on
// and off, aliases added and changed, models given other services, cleared,
// destroyed and made anew. A model of the calls writes down, for each rule
// that becomes active, the key each of its events takes then (the alias of
// the event in the rule's topic, in the data manager the model has); a new
// data manager makes each held event take its key there again. After every
// step each data manager counts, and each robot memory is subscribed to,
// exactly the keys the active rules hold.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/modelrule.h"
#include "compiler/ruletree.h"
#include "model/dialogmodel.h"
#include "runtime/datamanager.h"
#include "runtime/localmemory.h"
#include "semantic_support.h"

using namespace ZE::Dialog;

namespace {

// Two rules of one topic share an event, a sub-rule holds it too, and a
// second topic listens to both events.
const char* const kDoor =
    "topic: ~door ()\nlanguage: enu\n"
    "u:(e:Door/Opened) welcome\n"
    "u:(e:Door/Opened) hello again\n"
    "u:(e:Bell/Rang) someone rings\n"
    "u:(hello) hi\n"
    "    u1:(e:Door/Opened) come in\n";
const char* const kHall =
    "topic: ~hall ()\nlanguage: enu\n"
    "u:(e:Door/Opened) the door again\n"
    "u:(e:Bell/Rang) who is it\n";
const char* const kTopics[] = {"door", "hall"};
const char* const kEvents[] = {"Door/Opened", "Bell/Rang"};
const char* const kPrefixes[] = {"p/", "q/", ""};
const char* const kModule = "ZEDialog";

const QList<ParsedCommand>& topic(int index) {
  static const QList<ParsedCommand> parsed[] = {semantic_support::records(kDoor), semantic_support::records(kHall)};
  return parsed[index];
}

// What one event of an active rule took: the data manager (0 none, else 1 +
// its index) and the key.
struct Taken {
  QString event;
  int services = 0;
  QString key;
};

struct Model {
  std::unique_ptr<DialogModel> model;
  int services = 0;
  std::map<const ModelRule*, std::vector<Taken>> held;  // the active rules'
};

class SubscriptionSequence {
public:
  explicit SubscriptionSequence(unsigned seed) : random(seed) {
    for (int r = 0; r < 2; ++r) {
      memories.push_back(boost::make_shared<LocalMemory>());
      data.push_back(boost::make_shared<DataManager>(memories.back(), PreferenceProviderPtr()));
    }
  }

  void run(int steps) {
    for (int step = 0; step < steps && !::testing::Test::HasFailure(); ++step) {
      SCOPED_TRACE(step);
      xStep();
      for (Model& model : models) xFollowActivation(model);
      xCheck();
    }
  }

  std::string trace() const { return log.str(); }

private:
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
  int anyIndex() { return below(static_cast<int>(models.size())); }
  DataManagerPtr services(int index) const { return index == 0 ? DataManagerPtr() : data[index - 1]; }

  void xStep() {
    if (models.empty()) return xNewModel();
    const int pick = below(100);
    if (pick < 8) xNewModel();
    else if (pick < 13) xDestroy();
    else if (pick < 18) xClear();
    else if (pick < 28) xSetServices();
    else if (pick < 45) xAlias();
    else if (pick < 70) xRule();
    else xTopic();
  }

  void xBuild(Model& made) {
    made.model->execute(topic(0))->activateAll();
    if (below(2)) made.model->execute(topic(1))->activateAll();
    if (below(2)) made.model->compile();
  }

  void xNewModel() {
    if (models.size() >= 3) return;
    Model made;
    made.services = below(3);
    made.model.reset(new DialogModel(services(made.services), ServicePtr(), ServicePtr()));
    log << "new " << models.size() << " over " << made.services << "\n";
    xBuild(made);
    models.push_back(std::move(made));
  }

  void xDestroy() {
    const int index = anyIndex();
    log << "destroy " << index << "\n";
    models.erase(models.begin() + index);
  }

  void xClear() {
    Model& model = models[static_cast<size_t>(anyIndex())];
    log << "clear " << (&model - models.data()) << "\n";
    model.model->clear();
    model.held.clear();  // the rules are gone; new ones may take their places
    if (below(2)) xBuild(model);
  }

  void xSetServices() {
    Model& model = models[static_cast<size_t>(anyIndex())];
    const int index = below(3);
    log << "setServices " << (&model - models.data()) << " " << index << "\n";
    model.model->setServices(services(index), ServicePtr(), ServicePtr());
    if (index == model.services) return;  // the same data manager keeps what it has
    model.services = index;
    for (auto& rule : model.held)
      for (Taken& taken : rule.second) taken = xTake(model, rule.first, taken.event);
  }

  void xAlias() {
    const int r = below(2);
    const QString scope = kTopics[below(2)];
    const QString event = kEvents[below(2)];
    const QString prefix = kPrefixes[below(3)];
    log << "alias " << scope.toStdString() << " " << event.toStdString() << " -> \"" << prefix.toStdString()
        << "\" on " << r << "\n";
    data[static_cast<size_t>(r)]->addAlias(scope, event, prefix);
  }

  void xRule() {
    Model& model = models[static_cast<size_t>(anyIndex())];
    const QList<ModelRule*> rules = model.model->getRules();
    if (rules.isEmpty()) return;
    ModelRule* rule = rules[below(rules.size())];
    const bool on = below(2) != 0;
    log << "rule " << rule->getId() << (on ? " on" : " off") << " in " << (&model - models.data()) << "\n";
    rule->setActive(on);
  }

  void xTopic() {
    Model& model = models[static_cast<size_t>(anyIndex())];
    const QList<boost::shared_ptr<RuleTree>> topics = model.model->getTopics("enu");
    if (topics.isEmpty()) return;
    const boost::shared_ptr<RuleTree>& tree = topics[below(topics.size())];
    const bool on = below(2) != 0;
    log << "topic " << tree->getName().toStdString() << (on ? " on" : " off") << " in "
        << (&model - models.data()) << "\n";
    if (on) tree->activateAll();
    else tree->deactivate();
  }

  // The key an event of `rule` takes now in the model's data manager.
  Taken xTake(const Model& model, const ModelRule* rule, const QString& event) const {
    Taken taken;
    taken.event = event;
    taken.services = model.services;
    taken.key = model.services == 0 ? event : data[model.services - 1]->resolveAlias(event, rule->getTopic());
    return taken;
  }

  // A rule that became active took its keys now; one that stopped, or went
  // away, let go of them.
  void xFollowActivation(Model& model) {
    std::map<const ModelRule*, std::vector<Taken>> held;
    for (ModelRule* rule : model.model->getRules()) {
      if (!rule || !rule->isActive()) continue;
      const auto found = model.held.find(rule);
      if (found != model.held.end()) {
        held.insert(*found);
        continue;
      }
      std::vector<Taken>& taken = held[rule];
      for (DlgElement* event : rule->getEvents())
        if (event) taken.push_back(xTake(model, rule, event->getName()));
      for (const Taken& each : taken)
        log << "  rule " << rule->getId() << " of " << (&model - models.data()) << " took "
            << each.key.toStdString() << " on " << each.services << "\n";
    }
    model.held.swap(held);
  }

  void xCheck() {
    std::vector<std::map<QString, int>> expected(data.size());
    for (const Model& model : models)
      for (const auto& rule : model.held)
        for (const Taken& taken : rule.second)
          if (taken.services != 0) ++expected[static_cast<size_t>(taken.services - 1)][taken.key];
    for (size_t r = 0; r < data.size(); ++r)
      for (const char* prefix : kPrefixes)
        for (const char* event : kEvents) {
          const QString key = QString::fromLatin1(prefix) + QString::fromLatin1(event);
          const int count = expected[r].count(key) ? expected[r].at(key) : 0;
          EXPECT_EQ(data[r]->getSubscriptionCount(key), count) << "data manager " << r << ", " << key.toStdString();
          EXPECT_EQ(memories[r]->isSubscribed(key.toStdString(), kModule), count > 0)
              << "memory " << r << ", " << key.toStdString();
        }
  }

  std::mt19937 random;
  std::vector<boost::shared_ptr<LocalMemory>> memories;
  std::vector<DataManagerPtr> data;
  std::vector<Model> models;  // destroyed before the data managers
  std::ostringstream log;
};

TEST(SubscriptionSequenceTest, EachReleaseLetsGoOfTheKeyItsHolderTook) {
  for (unsigned seed = 1; seed <= 30; ++seed) {
    SubscriptionSequence sequence(seed);
    sequence.run(600);
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "seed " << seed << ", calls:\n" << sequence.trace();
      break;
    }
  }
}

}  // namespace
