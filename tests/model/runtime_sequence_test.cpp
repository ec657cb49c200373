// Random sequences of calls over the runtime a model keeps between calls,
// under fixed seeds: models built, copied, assigned, destroyed, cleared,
// saved and loaded over three data managers (two of them over one long-term
// memory folder) and handed other services; rules and topics turned off and
// on; events raised and matched; inputs matched, their results kept and
// answered later by any model; robot memories that throw on missing keys
// now and then; sessions of three users and guests opened and closed while
// another connection now and then holds the user database past the busy
// timeout. After every step:
// - each memory is subscribed to exactly the events of the active rules of
//   the live models over its data manager;
// - no user's variable is stored under another user, or read by another
//   user's session, no guest's is stored at all, and what a call said it
//   stored stays stored;
// - no binding made by a call outlives it.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTime>
#include <boost/make_shared.hpp>
#include <initializer_list>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/modelrule.h"
#include "compiler/ruletree.h"
#include "elements/dlgelementmanager.h"
#include "model/dialogmodel.h"
#include "runtime/datamanager.h"
#include "runtime/localmemory.h"
#include "runtime/longtermmemory.h"
#include "semantic_support.h"
#include "zedatabasemanager.h"
#include "zeerror.h"

using namespace ZE::Dialog;

namespace {

const char* const kHall =
    "topic: ~hall ()\nlanguage: enu\n"
    "concept:(rooms) [kitchen garden]\n"
    "def: greet($who) hello $who from $place\n"
    "u:(e:Door/Opened) welcome\n"
    "u:(e:Bell/Rang) someone rings\n"
    "u:(go to the _~rooms) going to $1\n"
    "u:(take me to the _~rooms) from $place to $1\n"
    "u:(greet) ^greet(Ann)\n"
    "u:(who) $who\n";
const char* const kYard =
    "topic: ~yard ()\nlanguage: enu\n"
    "u:(e:Door/Opened) the door again\n"
    "u:(e:Rain/Started) take an umbrella\n"
    "u:(hello) hi\n"
    "    u1:(e:Bell/Rang) who is it\n";
const char* const kEvents[] = {"Door/Opened", "Bell/Rang", "Rain/Started"};
const char* const kInputs[] = {"go to the kitchen", "take me to the garden", "greet", "who", "hello", "nothing"};
const char* const kUserKeys[] = {"user/secret", "user/pet"};
const char* const kModule = "ZEDialog";  // the module a data manager subscribes for
const int kBusyTimeoutMs = 5;

ZE::ZEValue array(std::initializer_list<ZE::ZEValue> elements) {
  ZE::ZEValue value;
  value.arraySetSize(0);
  for (const ZE::ZEValue& element : elements) value.appendElement(element);
  return value;
}

const QList<ParsedCommand>& topic(int index) {
  static const QList<ParsedCommand> parsed[] = {semantic_support::records(kHall), semantic_support::records(kYard)};
  return parsed[index];
}

// A value that names its user: "of user 2 (17)", "of a guest (3)".
QString valueOf(int user, int serial) {
  return (user < 0 ? QStringLiteral("of a guest") : QStringLiteral("of user %1").arg(user)) +
         QStringLiteral(" (%1)").arg(serial);
}
int ownerOf(const QString& value) {
  if (value.startsWith(QLatin1String("of a guest"))) return -1;
  return value.section(QLatin1Char(' '), 2, 2).toInt();
}

// One data manager with its robot memory; `folder` indexes the long-term
// memory folders.
struct Runtime {
  boost::shared_ptr<LocalMemory> memory;
  DataManagerPtr data;
  int folder = 0;
  bool throwing = false;  // on missing keys
};

// What the copies of one model share: 0 no data manager (or one without a
// memory), else 1 + the index of the runtime.
struct Components {
  int services = 0;
  int rules = 0;  // which rules: a serial of the components, never reused
};

struct Model {
  std::unique_ptr<DialogModel> model;
  std::shared_ptr<Components> components;
};

using StoredValues = std::map<std::pair<int, std::string>, std::string>;  // (user, key) -> value

class RuntimeSequence {
public:
  explicit RuntimeSequence(unsigned seed) : random(seed) {
    for (int f = 0; f < 2; ++f) folders.emplace_back(new QTemporaryDir);
    for (int r = 0; r < 3; ++r) {
      Runtime runtime;
      runtime.folder = r < 2 ? 0 : 1;
      runtime.memory = boost::make_shared<LocalMemory>();
      runtime.data = boost::make_shared<DataManager>(
          runtime.memory, PreferenceProviderPtr(),
          boost::make_shared<LongTermMemory>(folders[runtime.folder]->path().toStdString(), kBusyTimeoutMs));
      // What the session and the walks read on every robot; the sentinels
      // tell a binding left behind.
      runtime.memory->write("Dialog/RobotModel", ZE::ZEValue("model"));
      runtime.memory->write("who", ZE::ZEValue("nobody"));
      runtime.memory->write("1", ZE::ZEValue("-"));
      runtimes.push_back(runtime);
    }
    for (auto& folder : folders)
      stores.emplace_back(new ZE::ZEDatabaseManager(folder->path().toStdString() + "/user.sqlite", false, 1000));
    held.assign(folders.size(), false);
    stored.resize(folders.size());
  }

  ~RuntimeSequence() {
    for (size_t f = 0; f < stores.size(); ++f)
      if (held[f]) stores[f]->rollbackTransaction();
  }

  void run(int steps) {
    for (int step = 0; step < steps && !::testing::Test::HasFailure(); ++step) {
      SCOPED_TRACE(step);
      xStep();
      xCheck();
    }
  }

  std::string trace() const { return log.str(); }

private:
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
  Model& anyModel() { return models[static_cast<size_t>(below(static_cast<int>(models.size())))]; }
  int anyIndex() { return below(static_cast<int>(models.size())); }
  DataManagerPtr services(int index) const { return index == 0 ? DataManagerPtr() : runtimes[index - 1].data; }

  void xStep() {
    if (models.empty()) xNewModel();
    const int pick = below(100);
    if (pick < 6) xNewModel();
    else if (pick < 10) xCopy();
    else if (pick < 13) xAssign();
    else if (pick < 17) xDestroy();
    else if (pick < 22) xSetServices();
    else if (pick < 25) xClear();
    else if (pick < 29) xLoadTopicAgain();
    else if (pick < 34) xSaveAndLoad();
    else if (pick < 40) xActivation();
    else if (pick < 48) xEvent();
    else if (pick < 62) xMatch();
    else if (pick < 68) xAnswerKept();
    else if (pick < 76) xMemory();
    else if (pick < 95) xSession();
    else xHoldStore();
  }

  // ---- models -------------------------------------------------------------

  void xBuild(Model& made, bool compile) {
    made.model->execute(topic(0))->activateAll();
    if (below(2)) made.model->execute(topic(1))->activateAll();
    if (compile) made.model->compile();
  }

  void xNewModel() {
    if (models.size() >= 4) return;
    Model made;
    made.components = xComponents(below(4));
    made.model.reset(new DialogModel(services(made.components->services), ServicePtr(), ServicePtr()));
    log << "new " << models.size() << " over " << made.components->services << "\n";
    xBuild(made, below(4) != 0);
    models.push_back(std::move(made));
  }

  std::shared_ptr<Components> xComponents(int services) {
    auto made = std::make_shared<Components>();
    made->services = services;
    made->rules = ++componentSerial;
    return made;
  }

  void xCopy() {
    if (models.size() >= 4) return;
    const int index = anyIndex();
    log << "copy " << index << "\n";
    Model made;
    made.model.reset(new DialogModel(*models[index].model));
    made.components = models[index].components;
    models.push_back(std::move(made));
  }

  void xAssign() {
    const int target = anyIndex();
    const int source = anyIndex();
    log << "assign " << target << " = " << source << "\n";
    *models[target].model = *models[source].model;
    models[target].components = models[source].components;
  }

  void xDestroy() {
    const int index = anyIndex();
    log << "destroy " << index << "\n";
    models.erase(models.begin() + index);
  }

  void xSetServices() {
    Model& model = anyModel();
    const int index = below(4);
    log << "setServices " << (&model - models.data()) << " " << index << "\n";
    model.model->setServices(services(index), ServicePtr(), ServicePtr());
    model.components->services = index;
  }

  void xClear() {
    Model& model = anyModel();
    log << "clear " << (&model - models.data()) << "\n";
    model.model->clear();
    model.components = xComponents(model.components->services);
    if (below(2)) xBuild(model, below(2) != 0);
  }

  void xLoadTopicAgain() {
    Model& model = anyModel();
    const int index = below(2);
    log << "topic " << index << " again in " << (&model - models.data()) << "\n";
    model.model->execute(topic(index))->activateAll();
    if (below(2)) model.model->compile();
  }

  void xSaveAndLoad() {
    Model& source = anyModel();
    const QString path = folders[0]->filePath(QStringLiteral("model%1").arg(saved++));
    source.model->serialize(path);
    const int target = anyIndex();
    std::shared_ptr<Components> fresh = xComponents(0);
    if (below(2)) {
      const int index = below(4);
      log << "load " << (&source - models.data()) << " into a new " << target << " over " << index << "\n";
      models[target].model.reset(new DialogModel(path, services(index), ServicePtr(), ServicePtr()));
      fresh->services = index;  // none: the archived data manager, which has no memory
    } else {
      log << "load " << (&source - models.data()) << " into " << target << "\n";
      models[target].model->deserialize(path);
      fresh->services = models[target].components->services;
    }
    models[target].components = fresh;
  }

  void xActivation() {
    Model& model = anyModel();
    const int index = static_cast<int>(&model - models.data());
    switch (below(4)) {
      case 0: {
        const QList<ModelRule*> rules = model.model->getRules();
        if (rules.isEmpty()) return;
        ModelRule* rule = rules[below(rules.size())];
        // Mostly on, so that most rules stay in play.
        const bool on = below(3) != 0;
        log << "rule " << rule->getId() << (on ? " on" : " off") << " in " << index << "\n";
        rule->setActive(on);
        break;
      }
      case 1: {
        const QList<boost::shared_ptr<RuleTree>> topics = model.model->getTopics("enu");
        if (topics.isEmpty()) return;
        const boost::shared_ptr<RuleTree>& tree = topics[below(topics.size())];
        const bool on = below(3) != 0;
        log << "topic " << tree->getName().toStdString() << (on ? " on" : " off") << " in " << index << "\n";
        if (on) tree->activateAll();
        else tree->deactivate();
        break;
      }
      case 2: {
        const QList<ModelRule*> rules = model.model->getRules();
        if (rules.isEmpty()) return;
        const int id = rules[below(rules.size())]->getId();
        log << "sub-rules of " << id << " in " << index << "\n";
        model.model->activateSubRules(id);
        break;
      }
      default:
        log << "resetActivation " << index << "\n";
        model.model->resetActivation();
    }
  }

  // ---- answers ------------------------------------------------------------

  void xKeep(const MatchingResultPtr& result, const Model& model) {
    kept.push_back({result, model.components->rules});
    if (kept.size() > 6) kept.erase(kept.begin());
  }

  // The texts of the output; false when the memory threw.
  bool xOutput(DialogModel& model, const MatchingResultPtr& result, QString& text) {
    QList<OutputCommand> out;
    return xOutput(model, result, text, out);
  }
  bool xOutput(DialogModel& model, const MatchingResultPtr& result, QString& text, QList<OutputCommand>& out) {
    try {
      model.getOutput(result, out);
    } catch (const ZE::ZEError&) {
      return false;
    }
    text = xTexts(out).simplified();
    return true;
  }

  static QString xTexts(const QList<OutputCommand>& out) {
    QString text;
    for (const OutputCommand& command : out) {
      if (command.getType() == OutputType::Text) text += command.getArguments().join(' ') + ' ';
      if (command.getType() == OutputType::Group) text += xTexts(command.getChildren());
    }
    return text;
  }

  void xEvent() {
    Model& model = anyModel();
    const QString event = kEvents[below(3)];
    log << "event " << event.toStdString() << " in " << (&model - models.data()) << "\n";
    model.model->raiseEvent(event, QStringLiteral("1"), QTime::currentTime());
    const MatchingResultPtr result = model.model->matchEvent(event, RuleModel::Standard, "enu", QString());
    xKeep(result, model);
    QString text;
    if (!result->isEmpty() && below(2)) xOutput(*model.model, result, text);
  }

  void xMatch() {
    Model& model = anyModel();
    const QString input = kInputs[below(6)];
    const bool fast = below(2) != 0;
    // Bursts of the defined function's call go past its call-depth limit
    // when a throwing read would leave a call counted.
    const int times = input == QLatin1String("greet") ? 1 + below(40) : 1;
    log << "match \"" << input.toStdString() << "\" x" << times << " in " << (&model - models.data()) << "\n";
    for (int i = 0; i < times; ++i) {
      const MatchingResultPtr result = model.model->match(
          input, "enu", RuleModel::Standard, fast ? MatcherKind::Fast : MatcherKind::Approximate, 0.5f);
      if (result->isEmpty()) continue;
      if (below(3) == 0) {
        xKeep(result, model);
        continue;
      }
      QString text;
      if (!xOutput(*model.model, result, text) || !fast) continue;
      // Only one rule takes these words: it answers as a fresh model would.
      const QString place = xPlace(model);
      if (input == QLatin1String("greet")) {
        EXPECT_EQ(text.toStdString(), place.isEmpty() ? "" : "hello Ann from " + place.toStdString())
            << "greet in model " << (&model - models.data());
      } else if (input == QLatin1String("who") && model.components->services != 0) {
        EXPECT_EQ(text.toStdString(), "nobody");
      }
    }
  }

  // What the model's data manager holds under "place".
  QString xPlace(const Model& model) const {
    const int services = model.components->services;
    if (services == 0) return QString();
    const ZE::ZEValue value = runtimes[services - 1].memory->contains("place")
                                  ? runtimes[services - 1].memory->read("place")
                                  : ZE::ZEValue();
    return value.isValid() ? QString::fromStdString(static_cast<const std::string&>(value)) : QString();
  }

  void xAnswerKept() {
    if (kept.empty()) return;
    const Kept& result = kept[static_cast<size_t>(below(static_cast<int>(kept.size())))];
    Model& model = anyModel();
    log << "answer a result of rules " << result.rules << " in " << (&model - models.data()) << " (rules "
        << model.components->rules << ")\n";
    QString text;
    QList<OutputCommand> out;
    // A result of other rules (another model's, or made before a clear, a
    // load or an assignment) answers nothing.
    if (xOutput(*model.model, result.result, text, out) && model.components->rules != result.rules) {
      EXPECT_TRUE(out.isEmpty()) << "a result of rules " << result.rules << " answered \"" << text.toStdString()
                                 << "\" in model " << (&model - models.data());
    }
  }

  void xMemory() {
    const int r = below(3);
    Runtime& runtime = runtimes[static_cast<size_t>(r)];
    switch (below(4)) {
      case 0:
      case 1:
        // Throws on missing keys now and then, as a robot's memory does.
        runtime.throwing = !runtime.throwing;
        log << "memory " << r << " throws " << runtime.throwing << "\n";
        runtime.memory->setThrowOnMissing(runtime.throwing);
        break;
      case 2:
        log << "place set on " << r << "\n";
        runtime.memory->write("place", ZE::ZEValue("Paris"));
        break;
      default:
        log << "place removed on " << r << "\n";
        runtime.memory->remove("place");
    }
  }

  // ---- sessions -----------------------------------------------------------

  void xSession() {
    const int r = below(3);
    Runtime& runtime = runtimes[static_cast<size_t>(r)];
    DataManager& data = *runtime.data;
    const bool open = data.getSessionInfo().isOpen();
    const int user = data.getCurrentUserId();
    const int pick = below(10);
    if (pick < 3) {
      const bool guest = below(5) == 0;
      const int wanted = guest ? -1 - below(2) : 1 + below(3);
      log << "open " << wanted << " on " << r << "\n";
      const std::map<std::string, std::string> values = xSessionValues(runtime);
      const QString id = data.openSession(wanted, QStringLiteral("enu"), guest, QStringLiteral("real"));
      // Opening closed the open session first, unless it failed there.
      if (open && (!id.isEmpty() || !data.getSessionInfo().isOpen())) xClosed(runtime, user, values);
      if (id.isEmpty()) return;
      EXPECT_TRUE(data.getSessionInfo().isOpen());
      EXPECT_EQ(data.getCurrentUserId(), wanted);
      // The session reads what its user stored, and nothing else.
      for (const char* key : kUserKeys) {
        const auto found = guest ? stored[runtime.folder].end() : stored[runtime.folder].find({wanted, key});
        if (found == stored[runtime.folder].end())
          EXPECT_FALSE(runtime.memory->contains(key)) << key << " in a session of " << wanted << " on " << r;
        else
          EXPECT_EQ(xMemoryText(runtime, key).toStdString(), found->second)
              << key << " in a session of " << wanted << " on " << r;
      }
    } else if (pick < 5) {
      log << "close on " << r << "\n";
      const std::map<std::string, std::string> values = xSessionValues(runtime);
      if (data.closeSession()) xClosed(runtime, user, values);
    } else if (pick < 8) {
      if (!open) return;
      const QString key = kUserKeys[below(2)];
      const QString value = valueOf(data.isGuestSession() ? -1 : user, ++serial);
      log << "insert " << key.toStdString() << " = " << value.toStdString() << " on " << r << "\n";
      data.insertData(key, value);
    } else {
      // Now and then the current user, more often a guest, open or gone.
      const int target = below(user < 0 ? 2 : 4) == 0 ? user : 1 + below(3);
      const QString key = kUserKeys[below(2)];
      const QString value = valueOf(target, ++serial);
      const bool toDatabase = below(2) != 0;
      const bool toMemory = open && !toDatabase && target == user;
      log << "setUserVariable " << key.toStdString() << " = " << value.toStdString()
          << (toDatabase ? " to the store" : "") << " on " << r << "\n";
      if (data.setUserVariable(key, value, target, toDatabase) && !toMemory)
        stored[runtime.folder][{target, key.toStdString()}] = value.toStdString();
    }
  }

  // The user variables of the open session, guests' none (they are dropped).
  std::map<std::string, std::string> xSessionValues(const Runtime& runtime) const {
    std::map<std::string, std::string> values;
    if (!runtime.data->getSessionInfo().isOpen() || runtime.data->isGuestSession()) return values;
    for (const char* key : kUserKeys)
      if (runtime.memory->contains(key)) values[key] = xMemoryText(runtime, key).toStdString();
    return values;
  }
  void xClosed(const Runtime& runtime, int user, const std::map<std::string, std::string>& values) {
    for (const auto& value : values) stored[runtime.folder][{user, value.first}] = value.second;
  }

  void xHoldStore() {
    const int f = below(2);
    if (held[f]) {
      log << "store " << f << " released\n";
      ASSERT_EQ(stores[f]->rollbackTransaction(), 0);
    } else {
      log << "store " << f << " held\n";
      ASSERT_EQ(stores[f]->beginTransaction(), 0);
    }
    held[f] = !held[f];
  }

  QString xMemoryText(const Runtime& runtime, const char* key) const {
    return QString::fromStdString(static_cast<const std::string&>(runtime.memory->read(key)));
  }

  // ---- invariants ---------------------------------------------------------

  void xCheck() {
    xCheckSubscriptions();
    xCheckUsers();
    xCheckBindings();
  }

  void xCheckSubscriptions() {
    std::vector<std::set<QString>> listened(runtimes.size());
    for (const Model& model : models) {
      const int services = model.components->services;
      if (services == 0) continue;
      EXPECT_EQ(model.model->getElementManager()->getDataManager(), runtimes[services - 1].data)
          << "the elements of model " << (&model - models.data()) << " read another data manager";
      for (ModelRule* rule : model.model->getRules())
        if (rule->isActive())
          for (DlgElement* event : rule->getEvents())
            if (event) listened[services - 1].insert(event->getName());
    }
    for (size_t r = 0; r < runtimes.size(); ++r)
      for (const char* event : kEvents) {
        const bool expected = listened[r].count(event) != 0;
        EXPECT_EQ(runtimes[r].memory->isSubscribed(event, kModule), expected)
            << "memory " << r << ", " << event;
        EXPECT_EQ(runtimes[r].data->getSubscriptionCount(event) > 0, expected)
            << "data manager " << r << ", " << event << ": " << runtimes[r].data->getSubscriptionCount(event);
      }
  }

  void xCheckUsers() {
    // Rows, read through the connection that may hold the lock.
    for (size_t f = 0; f < stores.size(); ++f) {
      StoredValues rows;
      for (const char* key : kUserKeys) {
        const ZE::ZEValue users = stores[f]->select("variable", "variableName=?", "userID",
                                                     array({ZE::ZEValue(key)}));
        ASSERT_TRUE(users.isValid());
        for (int i = 0; i < users.getSize(); ++i) {
          const int user = static_cast<int>(users[i][0]);
          EXPECT_GE(user, 0) << "a guest's id is a key in folder " << f << ": " << key;
          const ZE::ZEValue values = stores[f]->select(
              "variable", "userID=? AND variableName=?", "variableValue",
              array({ZE::ZEValue(user), ZE::ZEValue(key)}));
          ASSERT_EQ(values.getSize(), 1);
          const QString value = QString::fromStdString(static_cast<const std::string&>(values[0][0]));
          EXPECT_EQ(ownerOf(value), user)
              << key << " of user " << user << " in folder " << f << ": " << value.toStdString();
          rows[{user, key}] = value.toStdString();
        }
      }
      EXPECT_EQ(rows, stored[f]) << "folder " << f;
    }
    // The memory of an open session holds its user's values only.
    for (size_t r = 0; r < runtimes.size(); ++r) {
      const DataManager& data = *runtimes[r].data;
      if (!data.getSessionInfo().isOpen()) continue;
      const int owner = data.isGuestSession() ? -1 : data.getCurrentUserId();
      for (const char* key : kUserKeys) {
        if (!runtimes[r].memory->contains(key)) continue;
        EXPECT_EQ(ownerOf(xMemoryText(runtimes[r], key)), owner)
            << key << " in the session of " << data.getCurrentUserId() << " on " << r << ": "
            << xMemoryText(runtimes[r], key).toStdString();
      }
    }
  }

  void xCheckBindings() {
    for (size_t r = 0; r < runtimes.size(); ++r) {
      EXPECT_EQ(runtimes[r].data->getMemoryVariable("who").toStdString(), "nobody") << "data manager " << r;
      EXPECT_EQ(runtimes[r].data->getMemoryVariable("1").toStdString(), "-") << "data manager " << r;
    }
  }

  std::mt19937 random;
  std::vector<std::unique_ptr<QTemporaryDir>> folders;
  std::vector<std::unique_ptr<ZE::ZEDatabaseManager>> stores;  // one per folder; held: a transaction open
  std::vector<bool> held;
  std::vector<StoredValues> stored;  // per folder, what the calls said they stored
  std::vector<Runtime> runtimes;
  std::vector<Model> models;  // destroyed before the runtimes
  struct Kept {
    MatchingResultPtr result;
    int rules;  // the components of the model that made it
  };
  std::vector<Kept> kept;
  int saved = 0;
  int componentSerial = 0;
  int serial = 0;
  std::ostringstream log;
};

TEST(RuntimeSequenceTest, SubscriptionsFollowTheListeningRulesAndNoUserReadsAnother) {
  for (unsigned seed = 1; seed <= 8; ++seed) {
    RuntimeSequence sequence(seed);
    sequence.run(300);
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "seed " << seed << ", calls:\n" << sequence.trace();
      break;
    }
  }
}

}  // namespace
