// Event subscriptions over the life of a model: each robot memory is
// subscribed to exactly the events of the active rules of the models (and
// their copies) that use it, through new services, clearing, destruction,
// loads and failed loads, copies, rules that share an event and memories
// that refuse.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <boost/make_shared.hpp>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "compiler/modelrule.h"
#include "compiler/ruletree.h"
#include "model/dialogmodel.h"
#include "runtime/datamanager.h"
#include "runtime/localmemory.h"
#include "semantic_support.h"
#include "xu/log.h"

using namespace ZE::Dialog;
using semantic_support::records;

namespace {

// The door topic holds one rule on the Door/Opened event and one plain input rule, so eventRule
// finds exactly one event rule in it and a compiled door model holds one subscription.
const char* kDoor = "topic: ~door ()\nlanguage: enu\nu:(e:Door/Opened) welcome\nu:(hello) hi\n";
// A second topic whose only rule listens to the same event as the door topic; with both active,
// the data manager counts two holders of the one key.
const char* kHall = "topic: ~hall ()\nlanguage: enu\nu:(e:Door/Opened) welcome again\n";
// A topic without an event element, so a model holding only it keeps no subscription; loading its
// archive in place of the door topic must release memory A's.
const char* kPlain = "topic: ~plain ()\nlanguage: enu\nu:(good morning) morning\n";
// Two rules of one door topic on the same event, used by the second test as two holders inside one
// model.
const char* kTwins = "topic: ~door ()\nlanguage: enu\nu:(e:Door/Opened) welcome\nu:(e:Door/Opened) hello again\n";

// A robot memory that may refuse new subscriptions, as a remote one may.
class RefusingMemory : public LocalMemory {
public:
  // Throws before forwarding when `refuse` is set, so the underlying memory records nothing for a
  // refused key and the error reaches whoever asked for the subscription.
  void subscribe(const std::string& key, const std::string& module, const std::string& message,
                 const std::string& callback) override {
    if (refuse) throw std::runtime_error("the memory refuses " + key);
    LocalMemory::subscribe(key, module, message, callback);
  }
  // Off by default; the refusing cases set it before handing memory B to a model.
  bool refuse = false;
};

// One robot memory and the data manager over it.
struct Memory {
  boost::shared_ptr<RefusingMemory> memory = boost::make_shared<RefusingMemory>();
  // The data manager is built with no preference provider; every subscription of the cases goes
  // through it to `memory`.
  DataManagerPtr data = boost::make_shared<DataManager>(memory, PreferenceProviderPtr());

  // The data manager's count of holders of the unaliased key; the cases expect 0, 1 or 2.
  int count() const { return data->getSubscriptionCount(QStringLiteral("Door/Opened")); }
  // Whether the memory itself holds the key for module "ZEDialog"; the loop checks this against
  // count() > 0, so two holders must still give one subscription in the memory.
  bool subscribed() const { return memory->isSubscribed("Door/Opened", "ZEDialog"); }
};

// What a case starts from: `model` over memory A with the door topic
// activated and compiled; a folder for archives.
struct World {
  Memory a;
  Memory b;
  QTemporaryDir dir;
  std::unique_ptr<DialogModel> model;
  // Holds a copy of `model`, a model loaded from an archive, or a model assigned to `model`,
  // depending on the case.
  std::unique_ptr<DialogModel> other;

  // After this constructor memory A holds one subscription, which the loop asserts before each
  // case runs its steps.
  World() {
    model.reset(new DialogModel(a.data, ServicePtr(), ServicePtr()));
    model->execute(records(kDoor))->activateAll();
    model->compile();
  }

  QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

  // The archive of a model over memory A holding `topic`, activated and
  // compiled (the door model's own when `topic` is null).
  QString archive(const char* topic) {
    // A null topic writes door.model and any topic writes other.model, so two archives of the same
    // kind in one case overwrite each other.
    const QString file = path(topic ? "other.model" : "door.model");
    if (!topic) {
      model->serialize(file);
      return file;
    }
    // While alive, this model subscribes memory A too; it is destroyed on return, after
    // serializing, so A's count is back to what `model` holds.
    DialogModel saved(a.data, ServicePtr(), ServicePtr());
    saved.execute(records(topic))->activateAll();
    saved.compile();
    saved.serialize(file);
    return file;
  }

  // A copy of `model`, as `other`.
  void copy() { other.reset(new DialogModel(*model)); }

  // The door model loaded over memory B from A's archive, as `other`.
  void loadOverB() {
    // The archive is written before `model` is reset, since archive(nullptr) serializes `model`
    // itself.
    const QString file = archive(nullptr);
    // Destroying the door model releases A's subscription, so after a load over B only `other`
    // holds one, in B.
    model.reset();
    other.reset(new DialogModel(file, b.data, ServicePtr(), ServicePtr()));
  }

  // Returns the first rule of `topic` with a nonempty event list; when none is found it records a
  // failure and returns null without stopping the case.
  static ModelRule* eventRule(DialogModel& model, const QString& topic) {
    for (ModelRule* rule : model.getRules())
      if (rule && rule->getTopic() == topic && !rule->getEvents().isEmpty()) return rule;
    ADD_FAILURE() << "no event rule in " << topic.toStdString();
    return nullptr;
  }
};

// Each case starts from a fresh World, runs its steps, then checks both memories' holder counts
// and their actual subscriptions.
TEST(EventSubscriptionsTest, EachMemoryFollowsTheActiveEventRulesOfItsModels) {
  xu::log::CapturingSink quiet;
  struct Case {
    const char* name;
    std::function<void(World&)> steps;
    int countA;  // subscriptions of "Door/Opened" in memory A, then B
    int countB;
  };
  const std::vector<Case> cases = {
      {"as compiled", [](World&) {}, 1, 0},
      {"given B", [](World& w) { w.model->setServices(w.b.data, {}, {}); }, 0, 1},
      {"given B, then A again",
       [](World& w) {
         // Moving to B and back to A must leave A subscribed once and B not at all.
         w.model->setServices(w.b.data, {}, {});
         w.model->setServices(w.a.data, {}, {});
       },
       1, 0},
      {"given A again", [](World& w) { w.model->setServices(w.a.data, {}, {}); }, 1, 0},
      {"given no data manager", [](World& w) { w.model->setServices(DataManagerPtr(), {}, {}); }, 0, 0},
      {"given no data manager, then B",
       [](World& w) {
         // With no data manager the model releases A's subscription and holds none; a data manager
         // given afterwards subscribes again.
         w.model->setServices(DataManagerPtr(), {}, {});
         w.model->setServices(w.b.data, {}, {});
       },
       0, 1},
      {"destroyed", [](World& w) { w.model.reset(); }, 0, 0},
      {"cleared", [](World& w) { w.model->clear(); }, 0, 0},
      {"given B, then destroyed",
       [](World& w) {
         w.model->setServices(w.b.data, {}, {});
         w.model.reset();
       },
       0, 0},

      // Loads.
      {"loaded over B from A's archive", [](World& w) { w.loadOverB(); }, 0, 1},
      {"loaded over B, then activated again and reset",
       [](World& w) {
         // Activating an already active topic again and resetting activation must not add a second
         // holder in B.
         w.loadOverB();
         w.other->getRuleTree("enu", "door")->activateAll();
         w.other->resetActivation();
       },
       0, 1},
      {"loaded over B, then its topic deactivated",
       [](World& w) {
         w.loadOverB();
         // Deactivating the loaded topic releases B's subscription; activating it again restores
         // it.
         w.other->getRuleTree("enu", "door")->deactivate();
       },
       0, 0},
      {"loaded over B, then deactivated and activated",
       [](World& w) {
         w.loadOverB();
         w.other->getRuleTree("enu", "door")->deactivate();
         w.other->getRuleTree("enu", "door")->activateAll();
       },
       0, 1},
      {"loaded over B, then destroyed",
       [](World& w) {
         w.loadOverB();
         w.other.reset();
       },
       0, 0},
      {"loaded over B, then given A",
       [](World& w) {
         w.loadOverB();
         // A loaded model handed to memory A moves its one subscription from B to A.
         w.other->setServices(w.a.data, {}, {});
       },
       1, 0},
      {"an archive without events loaded in its place",
       [](World& w) { w.model->deserialize(w.archive(kPlain)); }, 0, 0},
      {"its own archive loaded in its place",
       [](World& w) { w.model->deserialize(w.archive(nullptr)); }, 1, 0},
      {"a damaged archive refused",
       [](World& w) {
         // The archive is cut to half its bytes so deserializing it throws.
         const QString file = w.archive(nullptr);
         QFile damaged(file);
         ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
         const QByteArray bytes = damaged.readAll();
         damaged.resize(bytes.size() / 2);
         damaged.close();
         // Moving the model to B before the failed load shows the model keeps the subscription it
         // had before the load, in B, and gets back none in A.
         w.model->setServices(w.b.data, {}, {});
         EXPECT_ANY_THROW(w.model->deserialize(file));
       },
       0, 1},

      // A memory that refuses: the error reaches the caller, and each
      // subscription stays where a memory has it.
      {"given B, which refuses",
       [](World& w) {
         // Memory B throws on subscribe, so setServices throws and the model stays subscribed in
         // A.
         w.b.memory->refuse = true;
         EXPECT_ANY_THROW(w.model->setServices(w.b.data, {}, {}));
       },
       1, 0},
      {"given B, which refuses, then destroyed",
       [](World& w) {
         w.b.memory->refuse = true;
         EXPECT_ANY_THROW(w.model->setServices(w.b.data, {}, {}));
         // After the refused move, destroying the model still releases A's subscription.
         w.model.reset();
       },
       0, 0},
      {"loaded over B, which refuses",
       [](World& w) {
         w.b.memory->refuse = true;
         // The constructor over B throws, leaving `other` empty; `model` was already reset, so
         // neither memory holds a subscription.
         EXPECT_ANY_THROW(w.loadOverB());
       },
       0, 0},

      // Copies share the rules: each subscription is the rules', not the
      // copies'.
      {"a copy, the original destroyed",
       [](World& w) {
         // A copy shares the original's rules, so destroying the original leaves A's subscription
         // held by the copy.
         w.copy();
         w.model.reset();
       },
       1, 0},
      {"a copy, both destroyed",
       [](World& w) {
         w.copy();
         w.model.reset();
         w.other.reset();
       },
       0, 0},
      {"a copy cleared",
       [](World& w) {
         // Clearing the copy leaves the shared rules with the original, which keeps A subscribed;
         // clearing both releases it.
         w.copy();
         w.other->clear();
       },
       1, 0},
      {"a copy and the original cleared",
       [](World& w) {
         w.copy();
         w.other->clear();
         w.model->clear();
       },
       0, 0},
      {"a copy given B",
       [](World& w) {
         w.copy();
         // The subscription follows the shared rules, so giving the copy memory B moves it off A
         // even though the original was never given B.
         w.other->setServices(w.b.data, {}, {});
       },
       0, 1},
      {"a copy given B, then both destroyed",
       [](World& w) {
         w.copy();
         w.other->setServices(w.b.data, {}, {});
         w.model.reset();
         w.other.reset();
       },
       0, 0},
      {"a copy loading an archive without events",
       [](World& w) {
         w.copy();
         // The copy drops the door rules for the plain topic's, so the original alone keeps A
         // subscribed until it is destroyed.
         w.other->deserialize(w.archive(kPlain));
       },
       1, 0},
      {"a copy loading an archive without events, then the original destroyed",
       [](World& w) {
         w.copy();
         w.other->deserialize(w.archive(kPlain));
         w.model.reset();
       },
       0, 0},
      {"a copy assigned the model over B",
       [](World& w) {
         // A model over B, activated but not compiled, already subscribes B; assigning it to
         // `model` must leave A with nothing.
         w.other.reset(new DialogModel(w.b.data, ServicePtr(), ServicePtr()));
         w.other->execute(records(kDoor))->activateAll();
         *w.model = *w.other;
       },
       0, 1},

      // Activation.
      {"the rule deactivated",
       [](World& w) { World::eventRule(*w.model, "door")->setActive(false); }, 0, 0},
      {"the rule deactivated and activated again",
       [](World& w) {
         // Turning the rule off and on must release and then take back exactly one subscription.
         ModelRule* rule = World::eventRule(*w.model, "door");
         rule->setActive(false);
         rule->setActive(true);
       },
       1, 0},
      {"the rule activated twice", [](World& w) { World::eventRule(*w.model, "door")->setActive(true); }, 1, 0},
      {"the topic activated again", [](World& w) { w.model->getRuleTree("enu", "door")->activateAll(); }, 1, 0},
      {"the rule unloaded", [](World& w) { World::eventRule(*w.model, "door")->unload(); }, 0, 0},

      // One event element in the rules of two topics.
      {"a second topic listening",
       [](World& w) {
         // The hall rule adds a second holder of the key; the memory still holds one subscription.
         w.model->execute(records(kHall))->activateAll();
         w.model->compile();
       },
       2, 0},
      {"a second topic, then one deactivated",
       [](World& w) {
         w.model->execute(records(kHall))->activateAll();
         // Deactivating the door topic leaves the hall rule's holder, so A stays subscribed.
         w.model->getRuleTree("enu", "door")->deactivate();
       },
       1, 0},
      {"a second topic, then given B",
       [](World& w) {
         w.model->execute(records(kHall))->activateAll();
         // Both holders move to B together.
         w.model->setServices(w.b.data, {}, {});
       },
       0, 2},
      {"a second topic loaded over B",
       [](World& w) {
         w.model->execute(records(kHall))->activateAll();
         w.model->compile();
         // The archive carries both compiled topics, so the model loaded over B holds two.
         w.loadOverB();
       },
       0, 2},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    World world;
    ASSERT_TRUE(world.dir.isValid());
    // Every case starts with exactly the door model's subscription in A.
    ASSERT_EQ(world.a.count(), 1);
    each.steps(world);
    EXPECT_EQ(world.a.count(), each.countA);
    // The memory holds the key exactly when the data manager counts a holder, so a holder count of
    // two must still show as one subscription.
    EXPECT_EQ(world.a.subscribed(), each.countA > 0);
    EXPECT_EQ(world.b.count(), each.countB);
    EXPECT_EQ(world.b.subscribed(), each.countB > 0);
  }
}

// Two holders of one event of one topic over one data manager (two models,
// or two rules of one model); the second subscribes after the application
// gave the topic an alias, so the two hold different keys. Whichever lets go
// first releases the key it took, and the other's stays subscribed.
TEST(EventSubscriptionsTest, EachHolderReleasesTheKeyItTook) {
  const QString plain = QStringLiteral("Door/Opened");
  // The key the alias gives the event: the prefix "p/" before the plain key.
  const QString aliased = QStringLiteral("p/Door/Opened");
  for (const bool twoModels : {true, false}) {
    for (const bool firstLetsGo : {true, false}) {
      SCOPED_TRACE(std::string(twoModels ? "two models" : "two rules") +
                   (firstLetsGo ? ", the first lets go" : ", the second lets go"));
      Memory a;
      DialogModel first(a.data, ServicePtr(), ServicePtr());
      // Both models share memory A, so their holders are counted under one data manager.
      DialogModel second(a.data, ServicePtr(), ServicePtr());
      ModelRule* holders[2] = {nullptr, nullptr};
      if (twoModels) {
        // The first holder subscribes before the alias exists and takes the plain key; the second,
        // activated after addAlias, takes the aliased one.
        first.execute(records(kDoor))->activateAll();
        holders[0] = World::eventRule(first, "door");
        a.data->addAlias(QStringLiteral("door"), plain, QStringLiteral("p/"));
        second.execute(records(kDoor))->activateAll();
        holders[1] = World::eventRule(second, "door");
      } else {
        // The topic is loaded inactive, so neither twin rule holds a key until it is turned on
        // below.
        first.execute(records(kTwins))->deactivate();
        for (ModelRule* rule : first.getRules())
          if (rule && !rule->getEvents().isEmpty()) holders[holders[0] ? 1 : 0] = rule;
        ASSERT_NE(holders[1], nullptr);
        // Turning the twins on around addAlias gives them different keys, as with two models.
        holders[0]->setActive(true);
        a.data->addAlias(QStringLiteral("door"), plain, QStringLiteral("p/"));
        holders[1]->setActive(true);
      }
      // Each key starts with one holder.
      ASSERT_EQ(a.data->getSubscriptionCount(plain), 1);
      ASSERT_EQ(a.data->getSubscriptionCount(aliased), 1);

      // The holder letting go must release its own key: the first holds the plain key, the second
      // the aliased one.
      holders[firstLetsGo ? 0 : 1]->setActive(false);
      const QString kept = firstLetsGo ? aliased : plain;
      const QString released = firstLetsGo ? plain : aliased;
      EXPECT_EQ(a.data->getSubscriptionCount(kept), 1);
      EXPECT_TRUE(a.memory->isSubscribed(kept.toStdString(), "ZEDialog"));
      EXPECT_EQ(a.data->getSubscriptionCount(released), 0);
      EXPECT_FALSE(a.memory->isSubscribed(released.toStdString(), "ZEDialog"));

      // Once the second holder lets go too, no key stays subscribed.
      holders[firstLetsGo ? 1 : 0]->setActive(false);
      EXPECT_EQ(a.data->getSubscriptionCount(kept), 0);
      EXPECT_FALSE(a.memory->isSubscribed(kept.toStdString(), "ZEDialog"));
    }
  }
}

}  // namespace
