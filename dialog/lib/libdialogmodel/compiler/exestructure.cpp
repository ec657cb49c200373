/*
 * These commands drive the builder through a topic's layout: the topic name and language, then
 * rule openings, answer marks, dynamic concepts and function definitions. Each one sets builder
 * state that later element records fill. Rule and dynamic-concept openings pass the record's
 * position and line to the builder. ExePronunciation and ExeFunctor are the only commands here
 * that can return false, which they do when their argument is missing or malformed.
 */
#include "compiler/exestructure.h"

#include <QStringList>

#include "compiler/modelbuilder.h"
#include "compiler/modelrule.h"
#include "elements/dlgelement.h"
#include "parser/parsedcommand.h"

namespace ZE {
namespace Dialog {

namespace {

constexpr int kSubRuleType = 4;
constexpr int kCallResultType = 10;
constexpr int kFunctionDefinitionType = 11;

}  // namespace

ExeNewTopic::~ExeNewTopic() = default;

bool ExeNewTopic::execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) {
  builder->setTopic(command.getArgument(0));
  return true;
}

ExeEndTopic::~ExeEndTopic() = default;

bool ExeEndTopic::execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand&) {
  builder->endRule();
  return true;
}

ExeLanguage::~ExeLanguage() = default;

bool ExeLanguage::execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) {
  builder->setLanguage(command.getArgument(0));
  return true;
}

ExeRule::~ExeRule() = default;

int ExeRule::readLevel(const QString& label) {
  // The last character, expected to be the colon, is dropped and only the second character is
  // read. So "u3:" becomes "u3" and gives 3, "u:" becomes "u" and is too short, giving 0, and
  // "u12:" gives 1 because only one digit is read.
  const QString withoutColon = label.left(label.size() - 1);
  if (withoutColon.size() < 2) return 0;
  const QChar digit = withoutColon.at(1);
  return digit >= QLatin1Char('0') && digit <= QLatin1Char('9') ? digit.unicode() - '0' : 0;
}

bool ExeRule::execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) {
  // All other rule types open at level 0 and ignore argument 0.
  if (ruleType != kSubRuleType && ruleType != kCallResultType) {
    builder->newRule(command.getPosition(), command.getLine(), ruleType, 0);
    return true;
  }
  builder->newRule(command.getPosition(), command.getLine(), ruleType,
                   readLevel(command.getArgument(0)));
  // "ERROR" and "TIMEOUT" answer the result event of the call before them.
  if (ruleType == kCallResultType && command.getName() != QLatin1String("CASE"))
    builder->addElement(QStringLiteral("Dialog/CallResult/") + command.getName().toLower(),
                        ElementType::Event);
  return true;
}

ExeAnswer::~ExeAnswer() = default;

bool ExeAnswer::execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand&) {
  builder->answer();
  return true;
}

ExeDynamic::~ExeDynamic() = default;

bool ExeDynamic::execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) {
  builder->newDynamicConcept(command.getPosition(), command.getLine(), command.getArgument(0));
  return true;
}

ExeRecover::~ExeRecover() = default;

bool ExeRecover::execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand&) {
  // This changes builder state only. The model applies to the rules that follow until another such
  // record or a new topic.
  builder->setModel(model);
  return true;
}

ExePronunciation::~ExePronunciation() = default;

bool ExePronunciation::execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) {
  // On a false return the builder has not been touched.
  if (command.argumentCount() < 1) return false;
  const QStringList parts = command.getArgument(0).split(QLatin1Char('/'));
  // Exactly one "/" is required. "read/red" gives the word "read" and the pronunciation "red",
  // while "a/b/c" and a text without "/" are rejected.
  if (parts.size() != 2) return false;
  builder->addPronunciation(parts.at(0), parts.at(1));
  return true;
}

ExeFunctor::~ExeFunctor() = default;

bool ExeFunctor::execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) {
  if (!definition) {
    // A use opens no rule; only the name is passed.
    builder->useFunctor(command.getArgument(0));
    return true;
  }
  if (command.argumentCount() < 1) return false;
  const QString name = command.getArgument(0);
  // Every argument after the name is a parameter name. For example, the arguments "greet" and
  // "who" define greet with the single parameter who.
  builder->defineFunctor(name, command.getArguments().mid(1));
  // The body opens as a function-definition rule at level 0. When the builder returns a rule, it
  // takes the function's name as its concept name.
  ModelRule* rule = builder->newRule(command.getPosition(), command.getLine(),
                                     kFunctionDefinitionType, 0);
  if (rule) rule->setConceptName(name);
  return true;
}

}  // namespace Dialog
}  // namespace ZE
