#pragma once
// The commands that add elements and groups to the automaton being built:
// words and simple elements, input labels and "OUT" calls, the wiki call,
// tags, concept uses, properties, capture and repeat marks, group openings
// and closings.
#include <boost/shared_ptr.hpp>

#include "compiler/executable.h"

namespace ZE {
namespace Dialog {

class Tokenizer;

// Adds argument 0 as an element of `elementType`. A word (type 0) is
// tokenized first, unless the builder takes words whole: in a rule input it
// is split into words (several words form one sequence group), in an output
// the whole text is one word.
class ExeBasic : public Executable {
public:
  ExeBasic(int elementType, boost::shared_ptr<Tokenizer> tokenizer)
      : elementType(elementType), tokenizer(tokenizer) {}
  ~ExeBasic() override;
  bool execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) override;
  int getElementType() const { return elementType; }

protected:
  int elementType;
  boost::shared_ptr<Tokenizer> tokenizer;
};

// "IN" (type 7): an input label. "OUT" (type 8): a call of function 11 whose
// argument is the label's name.
class ExeInOut : public ExeBasic {
public:
  using ExeBasic::ExeBasic;
  ~ExeInOut() override;
  bool execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) override;
};

// "WIKI": a wiki call for the current topic; argument 0 is not used.
class ExeWiki : public ExeBasic {
public:
  using ExeBasic::ExeBasic;
  ~ExeWiki() override;
  bool execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) override;
};

// "ID": a tag of the current rule.
class ExeTag : public Executable {
public:
  ~ExeTag() override;
  bool execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) override;
};

// "wordConcept": a use of the concept named by argument 0.
class ExeConcept : public Executable {
public:
  ~ExeConcept() override;
  bool execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) override;
};

// "FIRST" (0) and "RAND" (1): the walk-order property element.
class ExeProperty : public Executable {
public:
  explicit ExeProperty(int propertyKind) : propertyKind(propertyKind) {}
  ~ExeProperty() override;
  bool execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) override;
  int getPropertyKind() const { return propertyKind; }

private:
  int propertyKind;
};

// "STORE": the next element or group is captured.
class ExeStore : public Executable {
public:
  ~ExeStore() override;
  bool execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) override;
};

// "REPEAT": the next group is repeated; the rule makes no sentences.
class ExeRepeat : public Executable {
public:
  ~ExeRepeat() override;
  bool execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) override;
};

// Opens a group: 0 quote (sequence), 1 alternatives, 2 optional.
class ExeOpen : public Executable {
public:
  explicit ExeOpen(int groupKind) : groupKind(groupKind) {}
  ~ExeOpen() override;
  bool execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) override;
  int getGroupKind() const { return groupKind; }

private:
  int groupKind;
};

class ExeCloseQuote : public Executable {
public:
  ~ExeCloseQuote() override;
  bool execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) override;
};

class ExeCloseOr : public Executable {
public:
  ~ExeCloseOr() override;
  bool execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) override;
};

class ExeCloseOptional : public Executable {
public:
  ~ExeCloseOptional() override;
  bool execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) override;
};

}  // namespace Dialog
}  // namespace ZE
