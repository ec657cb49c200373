// Random sequences of calls over several copies of one model (copy, assign,
// destroy, compile with a topic more or less, rule and topic activation,
// dynamic content, services, clear), each answer compared with that of a
// model built afresh in the state the copy answers from: the topics of its
// last compile, the activity of every rule, the dynamic content and the
// services of its elements.
//
// What the state is follows the model's contract: copies share their
// components (rules, elements, services) until one is cleared; each copy
// answers from the automata of its own last compile; a compile that starts
// afresh drops the dynamic content only when no other copy still answers
// from automata over the same components.
#include <gtest/gtest.h>

#include <QMap>
#include <algorithm>
#include <boost/make_shared.hpp>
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
#include "zeerror.h"

using namespace ZE::Dialog;

namespace {

// Loaded in this order; a set of components holds the first n of them.
const char* const kTopics[] = {
    "topic: ~life ()\nlanguage: enu\ndynamic: dyn\n"
    "concept:(city) [paris london rome]\n"
    "u:(hello robot) hi\n"
    "u:(bye) ciao\n"
    "u:(from ~city to _~city) ok $1\n"
    "u:(fly ~dyn to _~dyn) flying to $1\n"
    "u:(my name is _*) nice to meet you $1\n",
    "topic: ~food ()\nlanguage: enu\ndynamic: snack\n"
    "concept:(fruit) [apple pear]\n"
    "u:(I eat _~fruit) tasty $1\n"
    "u:(I want _~snack) here is your $1\n"
    "u:(good morning) morning\n",
    "topic: ~more ()\nlanguage: enu\n"
    "u:(what time is it) late\n"
    "u:(I like ~city) me too\n"
    "u:(bye bye) see you\n",
};
// Must equal the number of entries in kTopics; xNewModel and xCompile never load more topics than
// this.
const int kTopicCount = 3;
// Concept i is declared by topic i, so "dyn" needs at least one loaded topic and "snack" at least
// two; xSetConcept and xFresh both test this with `topics > concept`.
const char* const kDynamic[] = {"dyn", "snack"};
const QStringList kContents[] = {{"nice", "lyon"}, {"mars", "venus"}, {"cake"}, {"lyon", "cake", "paris"}};
const char* const kInputs[] = {
    "hello robot", "helo robot", "bye", "bye bye", "from paris to london", "from rome to paris", "fly nice to lyon",
    "fly mars to venus", "fly lyon to paris", "my name is bob", "I eat apple", "I want cake", "I want mars",
    "good morning", "what time is it", "I like rome", "nothing at all"};
// Every match compares the copy and the fresh model under all four kinds; both turn phonetic
// matching on, so the Phonetic kind compares like with like.
const int kKinds[] = {MatcherKind::Fast, MatcherKind::FastApproximate, MatcherKind::Approximate,
                      MatcherKind::Phonetic};

// Parses all topics once, on the first call, and hands the same records to every copy and fresh
// model; `index` must be below kTopicCount.
const QList<ParsedCommand>& topicRecords(int index) {
  static std::vector<QList<ParsedCommand>> parsed;
  if (parsed.empty())
    for (const char* topic : kTopics) parsed.push_back(semantic_support::records(topic));
  return parsed[index];
}

// Each call makes a new DataManager over its own LocalMemory.
DataManagerPtr memoryData() {
  return boost::make_shared<DataManager>(boost::make_shared<LocalMemory>(), PreferenceProviderPtr());
}

// What the copies of one set of components share.
struct Components {
  int topics = 0;                      // the first `topics` of kTopics are loaded
  QMap<QString, QStringList> content;  // dynamic concept -> values
  int services = 0;                    // 0: no data manager, else a memory-backed one
};

// Bookkeeping kept beside each model: what the fresh model built by xFresh must reproduce.
struct Copy {
  std::unique_ptr<DialogModel> model;
  std::shared_ptr<Components> components;
  int compiledTopics = -1;  // the topics of its last compile; -1: none since made or cleared
  bool compiled = false;    // a compile starts afresh (set by compiling and by new services)
  // False before any compile and after xClear; it is also false after compiling a cleared copy
  // with no topic loaded again, since compiledTopics is then 0.
  bool holdsAutomata() const { return compiledTopics > 0; }
};

// Sums up a match as the rule id, the trimmed variable "1" and the output texts, e.g. "<id> [bob]
// nice to meet you bob", or "-" when nothing matches at threshold 0.8.
std::string answer(DialogModel& model, const QString& input, int kind) {
  const MatchingResultPtr result = model.match(input, "enu", RuleModel::Standard, kind, 0.8f);
  if (result->isEmpty()) return "-";
  QList<OutputCommand> out;
  model.getOutput(result, out);
  std::string text = std::to_string(result->getRule()->getId()) + " [" +
                     result->getVariables().value("1").trimmed().toStdString() + "]";
  for (const OutputCommand& command : out)
    if (command.getType() == OutputType::Text) text += " " + command.getArguments().join(' ').toStdString();
  return text;
}

class CopiesReference {
public:
  // Services index 1 and 2 select these two shared managers, index 0 selects none.
  explicit CopiesReference(unsigned seed) : random(seed) {
    for (int i = 0; i < 2; ++i) services.push_back(memoryData());
  }

  // Stops at the first failure so the trace ends at the failing call; per step the odds are 35%
  // match, 15% compile, 8% copy, 4% assign, 5% destroy, 10% rule, 4% topic, 10% setConcept, 4%
  // services, 2% clear and 3% new model.
  void run(int steps) {
    for (int step = 0; step < steps && !::testing::Test::HasFailure(); ++step) {
      if (copies.empty()) xNewModel();
      const int pick = xBelow(100);
      Copy& copy = copies[xBelow(static_cast<int>(copies.size()))];
      if (pick < 35) xMatch(copy);
      else if (pick < 50) xCompile(copy);
      else if (pick < 58) xCopy(copy);
      else if (pick < 62) xAssign(copy);
      else if (pick < 67) xDestroy();
      else if (pick < 77) xToggleRule(copy);
      else if (pick < 81) xToggleTopic(copy);
      else if (pick < 91) xSetConcept(copy);
      else if (pick < 95) xSetServices(copy);
      else if (pick < 97) xClear(copy);
      else xNewModel();
    }
  }

  std::string trace() const { return log.str(); }

private:
  // Uniform in [0, n-1]; n must be positive.
  int xBelow(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
  // Valid only while `copy` is an element of `copies`.
  int xIndex(const Copy& copy) const { return static_cast<int>(&copy - copies.data()); }

  DataManagerPtr xServices(int index) const { return index == 0 ? DataManagerPtr() : services[index - 1]; }

  // Executes only topics beyond those already loaded into the shared components, so a topic loaded
  // through one copy counts for every copy sharing them.
  void xLoad(Copy& copy, int topics) {
    for (int t = copy.components->topics; t < topics; ++t) copy.model->execute(topicRecords(t))->activateAll();
    copy.components->topics = std::max(copy.components->topics, topics);
  }

  void xNewModel() {
    // At most five copies live at once; xCopy keeps the same cap.
    if (copies.size() >= 5) return;
    Copy made;
    made.components = std::make_shared<Components>();
    made.components->services = xBelow(3);
    made.model.reset(new DialogModel(xServices(made.components->services), ServicePtr(), ServicePtr()));
    made.model->setPhoneticMatching(true);
    copies.push_back(std::move(made));
    // Starts with one to three topics.
    xLoad(copies.back(), 1 + xBelow(kTopicCount));
    log << "new " << copies.size() - 1 << " (" << copies.back().components->topics << " topics)\n";
  }

  void xCompile(Copy& copy) {
    const int change = xBelow(3);  // 0: as loaded, 1: a topic more, 2: a topic less
    if (change == 1 && copy.components->topics < kTopicCount) {
      xLoad(copy, copy.components->topics + 1);
    } else if (change == 2 && copy.components->topics > 1) {
      const int topics = copy.components->topics - 1;
      xClear(copy);
      xLoad(copy, topics);
    }
    log << "compile " << xIndex(copy) << " (" << copy.components->topics << " topics)\n";
    // Mirrors the contract: the first compile keeps the content, a later one drops it unless
    // another copy over the same components still answers from automata.
    if (copy.compiled) {
      bool held = false;
      for (const Copy& other : copies)
        if (&other != &copy && other.components == copy.components && other.holdsAutomata()) held = true;
      if (!held) copy.components->content.clear();
    }
    copy.model->compile();
    // Topics loaded later through shared components change nothing this copy answers from until it
    // compiles again.
    copy.compiledTopics = copy.components->topics;
    copy.compiled = true;
  }

  void xCopy(const Copy& copy) {
    if (copies.size() >= 5) return;
    // Logs before push_back, since push_back may reallocate the vector and leave `copy` dangling.
    log << "copy " << xIndex(copy) << "\n";
    Copy made;
    made.model.reset(new DialogModel(*copy.model));
    made.components = copy.components;
    made.compiledTopics = copy.compiledTopics;
    made.compiled = copy.compiled;
    copies.push_back(std::move(made));
  }

  void xAssign(Copy& target) {
    // The source may be the target itself.
    Copy& source = copies[xBelow(static_cast<int>(copies.size()))];
    log << "assign " << xIndex(target) << " = " << xIndex(source) << "\n";
    *target.model = *source.model;
    target.components = source.components;
    target.compiledTopics = source.compiledTopics;
    target.compiled = source.compiled;
  }

  void xDestroy() {
    const int index = xBelow(static_cast<int>(copies.size()));
    log << "destroy " << index << "\n";
    // Later copies shift down one index, and the log uses the new indices from then on.
    copies.erase(copies.begin() + index);
  }

  void xToggleRule(Copy& copy) {
    const QList<ModelRule*> rules = copy.model->getRules();
    if (rules.isEmpty()) return;
    ModelRule* rule = rules[xBelow(rules.size())];
    // Mostly on, so that most rules stay in play.
    const bool on = xBelow(3) > 0;
    log << "rule " << rule->getId() << (on ? " on" : " off") << " via " << xIndex(copy) << "\n";
    // Rules are shared components, so this changes every copy over them; xFresh reads activity
    // back from the copy's own model.
    rule->setActive(on);
  }

  void xToggleTopic(Copy& copy) {
    const QList<boost::shared_ptr<RuleTree>> topics = copy.model->getTopics("enu");
    if (topics.isEmpty()) return;
    const boost::shared_ptr<RuleTree>& topic = topics[xBelow(topics.size())];
    const bool on = xBelow(3) > 0;
    log << "topic " << topic->getName().toStdString() << (on ? " on" : " off") << " via " << xIndex(copy) << "\n";
    if (on)
      topic->activateAll();
    else
      topic->deactivate();
  }

  void xSetConcept(Copy& copy) {
    const int concept = xBelow(2);
    const QString name = kDynamic[concept];
    const QStringList values = kContents[xBelow(4)];
    log << "setConcept " << xIndex(copy) << " " << name.toStdString() << " " << values.join(',').toStdString()
        << "\n";
    // Uses the loaded topics, not compiledTopics: e.g. after compiling one topic and loading a
    // second, setting "snack" is expected to succeed.
    const bool expected = copy.holdsAutomata() && copy.components->topics > concept;
    bool set = true;
    try {
      copy.model->setConcept(name, "enu", values);
    } catch (const ZE::ZEError&) {
      set = false;
    }
    EXPECT_EQ(set, expected) << "setConcept on copy " << xIndex(copy);
    // Only a successful call changes the content every copy over these components answers from.
    if (set) copy.components->content[name] = values;
  }

  void xSetServices(Copy& copy) {
    const int index = xBelow(3);
    log << "setServices " << xIndex(copy) << " " << index << "\n";
    copy.model->setServices(xServices(index), ServicePtr(), ServicePtr());
    copy.components->services = index;
    // Marks the copy so that its next compile counts as starting afresh.
    copy.compiled = true;
  }

  void xClear(Copy& copy) {
    log << "clear " << xIndex(copy) << "\n";
    // The cleared copy keeps its services index but leaves the other copies with the old
    // components; `compiled` stays as it was.
    copy.model->clear();
    auto fresh = std::make_shared<Components>();
    fresh->services = copy.components->services;
    copy.components = fresh;
    copy.compiledTopics = -1;
  }

  void xMatch(Copy& copy) {
    // Counts kInputs from its size in bytes.
    const QString input = kInputs[xBelow(static_cast<int>(sizeof kInputs / sizeof *kInputs))];
    log << "match " << xIndex(copy) << " \"" << input.toStdString() << "\"\n";
    std::unique_ptr<DialogModel> fresh = xFresh(copy);
    for (int kind : kKinds)
      EXPECT_EQ(answer(*copy.model, input, kind), answer(*fresh, input, kind))
          << "copy " << xIndex(copy) << ", \"" << input.toStdString() << "\", kind " << kind;
  }

  // A model built afresh in the state `copy` answers from.
  std::unique_ptr<DialogModel> xFresh(Copy& copy) {
    const Components& shared = *copy.components;
    std::unique_ptr<DialogModel> fresh(new DialogModel(shared.services == 0 ? DataManagerPtr() : memoryData(),
                                                       ServicePtr(), ServicePtr()));
    fresh->setPhoneticMatching(true);
    // A copy not compiled since it was made or cleared is expected to answer like an empty model.
    if (copy.compiledTopics < 0) return fresh;
    // Loads only the topics of the copy's last compile, not all the topics of its components.
    for (int t = 0; t < copy.compiledTopics; ++t) fresh->execute(topicRecords(t))->activateAll();
    for (const boost::shared_ptr<RuleTree>& topic : fresh->getTopics("enu")) {
      const boost::shared_ptr<RuleTree> live = copy.model->getRuleTree("enu", topic->getName());
      // Topics missing from the live model stay as executed; only those switched off there are
      // switched off here.
      if (live && !live->isActive()) topic->deactivate();
    }
    // Looks each rule up by id in the live model, which holds the same topics loaded in the same
    // order.
    for (ModelRule* rule : fresh->getRules()) {
      const bool active = copy.model->getRule(rule->getId())->isActive();
      if (rule->isActive() != active) rule->setActive(active);
    }
    // Compiles before setting content, because setConcept succeeds only on a model holding
    // automata.
    fresh->compile();
    for (auto it = shared.content.begin(); it != shared.content.end(); ++it) {
      // Skips content of a concept whose topic was not in the copy's last compile, e.g. "snack"
      // when compiledTopics is 1.
      const int concept = it.key() == kDynamic[0] ? 0 : 1;
      if (copy.compiledTopics > concept) fresh->setConcept(it.key(), "enu", it.value());
    }
    return fresh;
  }

  // Seeded, so each seed replays the same calls and its trace can be followed step by step.
  std::mt19937 random;
  std::vector<DataManagerPtr> services;
  std::vector<Copy> copies;
  std::ostringstream log;
};

TEST(CopiesReferenceTest, RandomCallsOverCopiesAnswerAsAFreshModel) {
  // Eight seeds of 400 steps each; on a failure the calls of that seed are printed and the later
  // seeds are skipped.
  for (unsigned seed = 1; seed <= 8; ++seed) {
    CopiesReference reference(seed);
    reference.run(400);
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "seed " << seed << ", calls:\n" << reference.trace();
      break;
    }
  }
}

}  // namespace
