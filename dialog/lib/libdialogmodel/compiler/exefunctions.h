#pragma once
// The commands that create function calls and shape their arguments: plain
// functions, gotos, affectations and conditions, and the parameter marks
// ("(", ",", closing) that delimit the arguments built from records.
#include "compiler/executable.h"

namespace ZE {
namespace Dialog {

// A call of function `functionId` named by the keyword; with `hasArgument`,
// argument 0 becomes its first argument.
class ExeFunction : public Executable {
public:
  ExeFunction(int functionId, bool hasArgument) : functionId(functionId), hasArgument(hasArgument) {}
  ~ExeFunction() override;
  bool execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) override;
  int getFunctionId() const { return functionId; }
  bool takesArgument() const { return hasArgument; }

private:
  int functionId;
  bool hasArgument;
};

// A goto of `functionId` for the current language and topic.
class ExeGoto : public Executable {
public:
  ExeGoto(int functionId, bool hasArgument) : functionId(functionId), hasArgument(hasArgument) {}
  ~ExeGoto() override;
  bool execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) override;
  int getFunctionId() const { return functionId; }
  bool takesArgument() const { return hasArgument; }

private:
  int functionId;
  bool hasArgument;
};

// An affectation (34, 35 "clear") or a condition (36 to 41). Argument 0 is
// the variable, which with `preference` may carry a preference key before a
// "/"; the value follows as a parameter ("clear" takes an empty one).
class ExeAffectationAndCondition : public Executable {
public:
  ExeAffectationAndCondition(int functionId, bool preference)
      : functionId(functionId), preference(preference) {}
  ~ExeAffectationAndCondition() override;
  bool execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) override;
  int getFunctionId() const { return functionId; }
  bool isPreference() const { return preference; }

private:
  int functionId;
  bool preference;
};

// Parameter marks, chosen by argument 0 whatever the keyword: "(" opens a
// parameter, "," closes it and opens the next, anything else closes the last
// parameter and the function.
class ExeParameter : public Executable {
public:
  ~ExeParameter() override;
  bool execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) override;
};

}  // namespace Dialog
}  // namespace ZE
