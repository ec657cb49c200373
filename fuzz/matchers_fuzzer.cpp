// Feeds arbitrary heard sentences to every matcher over a small compiled
// model (concepts, captures, wildcards, markers, an event, a context): no
// crash, no hang, no sanitizer report, and every answer is one of the
// model's active, non-concept rules with a finite distance. Most inputs are
// tokenized as the model tokenizes what it hears (the heard-word cache,
// which new words heard before each input fill and empty), the others as
// rule words (kept for good, taking cached heard words over); the fast
// matcher also runs with the automaton's match table, which remembers heard
// elements by address.
#include <QByteArray>
#include <QString>
#include <boost/make_shared.hpp>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "compiler/dfabuilder.h"
#include "compiler/dfagroup.h"
#include "compiler/executor.h"
#include "compiler/modelbuilder.h"
#include "compiler/modelrule.h"
#include "compiler/nfabuilder.h"
#include "compiler/rulemanager.h"
#include "compiler/ruletree.h"
#include "elements/dlgelementmanager.h"
#include "elements/tokenizer.h"
#include "model/modelcomponents.h"
#include "matching/approximatematcher.h"
#include "matching/eventmatcher.h"
#include "matching/fastapproximatematcher.h"
#include "matching/fastmatcher.h"
#include "matching/matchtable.h"
#include "matching/phoneticmatcher.h"
#include "parser/dialogparser.h"
#include "xu/log.h"

namespace {

using namespace ZE::Dialog;

const char kTopic[] =
    "topic: ~fuzz ()\n"
    "language: enu\n"
    "concept:(fruit) [apple banana \"passion fruit\" pear]\n"
    "concept:(food) [~fruit bread \"hot soup\"]\n"
    "concept:(number) [one two three]\n"
    "u:(I like _~food {very much}) me too $1\n"
    "u:(my name is _*) hi $1 $name=$1\n"
    "u:(what time is it) late\n"
    "u:([hello hi hey] {there robot}) hello\n"
    "u:(* and * and *) lists\n"
    "u:(call _* at _~number) calling $1\n"
    "u:(^exact stop) stopped\n"
    "u:(e:Door/Opened) welcome\n"
    "u:(a a a {a a} b) letters\n"
    "u:(it is _* o'clock, isn't it?) yes $1\n";

// One compiled model; rebuilt now and then, since the words of the inputs
// tokenized as rule words are kept for good.
struct Model {
  Model() {
    DialogParser parser;
    QList<ParsedCommand> records;
    QList<Error> errors;
    QStringList includes;
    parser.parseContent(QByteArray(kTopic), QStringLiteral("fuzz_enu.top"), records, errors, includes);
    if (!errors.isEmpty()) __builtin_trap();
    executor.execute(builder, records);
    for (const auto& tree : rules->getRuleTrees(QStringLiteral("enu"))) tree->activateAll();
    builder->buildDfaGroup(QStringLiteral("enu"), &group);
    automaton = group.getDfa(RuleModel::Standard);
    if (automaton.isEmpty()) __builtin_trap();
    table = MatchTable::build(automaton);
  }
  ~Model() {
    rules->clearNodes();
    group.clear();
  }

  ModelComponents components = ModelComponents::wire();
  boost::shared_ptr<RuleManager> rules = components.ruleManager;
  ModelBuilderPtr builder = components.modelBuilder;
  boost::shared_ptr<Tokenizer> tokenizer = components.tokenizer;
  Executor executor = components.executor;
  DfaGroup group;
  DFA automaton;
  MatchTablePtr table;
};

void check(const MatchingResultPtr& result) {
  for (Rule* rule : result->getRules()) {
    const int type = rule->getType();
    if (!rule->isActive() || type == RuleType::Concept || type == RuleType::DynamicConcept) __builtin_trap();
  }
  if (!result->isEmpty()) {
    if (!result->getRule() || !std::isfinite(result->getBestDistance())) __builtin_trap();
    result->getVariables();
    result->getText();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<Model> model;
  static int uses = 0;
  if (!model || ++uses % 20000 == 0) {
    xu::log::setAllLevels(xu::log::LogLevel_Silent);
    model.reset();
    model.reset(new Model);
  }
  // New words heard first: the heard-word cache fills and is emptied every
  // few dozen inputs, so the inputs' own heard words, and the match table's
  // memory of them, come and go with it.
  QString earlier;
  for (int i = 0; i < 64; ++i) earlier += QStringLiteral("n%1x%2 ").arg(uses).arg(i);
  model->tokenizer->tokenizeHeard(earlier, QStringLiteral("enu"));
  const QString heard = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
  const TokenizedInput input = uses % 8 == 7 ? model->tokenizer->tokenize(heard, QStringLiteral("enu"))
                                             : model->tokenizer->tokenizeHeard(heard, QStringLiteral("enu"));
  FastMatcher tabled(model->automaton, model->rules);
  tabled.setTable(model->table);
  check(tabled.match(input));
  check(FastMatcher(model->automaton, model->rules).match(input));
  check(FastApproximateMatcher(model->automaton, model->rules).match(input));
  check(EventMatcher(model->automaton, model->rules).match(input));
  check(ApproximateMatcher(model->automaton, model->rules, 0.5f).match(input));
  check(PhoneticMatcher(model->automaton, model->rules).match(input));
  return 0;
}
