#pragma once
// The commands that shape topics and rules: topic name and language, rule
// openings of every type, the answer mark, rule models, dynamic concepts,
// pronunciations and function definitions.
#include <QString>

#include "compiler/executable.h"

namespace ZE {
namespace Dialog {

// "newTopic": the topic name (argument 0); the rule model starts over.
class ExeNewTopic : public Executable {
public:
  ~ExeNewTopic() override;
  bool execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) override;
};

// "endTopic": closes the current rule.
class ExeEndTopic : public Executable {
public:
  ~ExeEndTopic() override;
  bool execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) override;
};

// "LANGUAGE": the language (argument 0); opens the topic's rule tree.
class ExeLanguage : public Executable {
public:
  ~ExeLanguage() override;
  bool execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) override;
};

// Opens a rule of `ruleType`. Sub-rules (4) and call results (10) read their
// level from the label in argument 0 ("u3:" is level 3; no digit, level 0);
// "ERROR" and "TIMEOUT" rules start with their call-result event.
class ExeRule : public Executable {
public:
  explicit ExeRule(int ruleType) : ruleType(ruleType) {}
  ~ExeRule() override;
  bool execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) override;
  int getRuleType() const { return ruleType; }
  // The level a label such as "u3:" or "c1:" names; 0 without a digit.
  static int readLevel(const QString& label);

private:
  int ruleType;
};

// "ANSWER": the rule's input ends, its output begins.
class ExeAnswer : public Executable {
public:
  ~ExeAnswer() override;
  bool execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) override;
};

// "CONCEPTDYNAMIC": declares the dynamic concept named by argument 0.
class ExeDynamic : public Executable {
public:
  ~ExeDynamic() override;
  bool execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) override;
};

// Sets the rule model of the rules that follow.
class ExeRecover : public Executable {
public:
  explicit ExeRecover(int model) : model(model) {}
  ~ExeRecover() override;
  bool execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) override;
  int getModel() const { return model; }

private:
  int model;
};

// "pronunciation": argument 0 of the form word/pronunciation; anything else
// is ignored.
class ExePronunciation : public Executable {
public:
  ~ExePronunciation() override;
  bool execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) override;
};

// "definedFunction" (definition: name then parameter names; opens the body
// rule) and "usedFunction" (a call of the function named by argument 0).
class ExeFunctor : public Executable {
public:
  explicit ExeFunctor(bool definition) : definition(definition) {}
  ~ExeFunctor() override;
  bool execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) override;
  bool isDefinition() const { return definition; }

private:
  bool definition;
};

}  // namespace Dialog
}  // namespace ZE
