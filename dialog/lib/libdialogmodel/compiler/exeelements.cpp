/*
 * Each command turns one parsed record into calls on the ModelBuilder and returns true. ExeBasic
 * is the only command that uses a tokenizer: it sends words through it unless the builder takes
 * words whole or no tokenizer was given, and it sets the tokenizer's mode from the builder's input
 * state before each call. The other commands each forward to a single builder method, adding the
 * current topic where the call needs one.
 */
#include "compiler/exeelements.h"

#include "compiler/modelbuilder.h"
#include "elements/dlgelement.h"
#include "elements/tokenizer.h"
#include "parser/parsedcommand.h"

namespace ZE {
namespace Dialog {

namespace {

constexpr int kOutFunctionId = 11;

}  // namespace

ExeBasic::~ExeBasic() = default;

bool ExeBasic::execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) {
  // Most records of a topic come here: the text is read in place.
  const QString& text = command.argumentAt(0);
  // Three cases add the text unchanged as one element: a non-word element, a builder that takes
  // words whole, and a command built without a tokenizer.
  if (elementType != ElementType::Word || builder->isWholeWords() || !tokenizer) {
    builder->addElement(text, elementType);
    return true;
  }
  // The mode is set before every call because an earlier record may have left the tokenizer in the
  // other mode.
  if (builder->isInputMode())
    tokenizer->resetMode();
  else
    tokenizer->setWholeTextMode();
  // The tokenizer's own list, read before its next call.
  const QList<DlgElement*>& words = tokenizer->tokenizeWords(text, builder->getLanguage());
  // Several words are wrapped in a sequence group, which closeQuote closes. For example, "good
  // morning" gives openGroup(0), two pushes and closeQuote, while a single word is pushed bare. An
  // empty list pushes nothing and opens no group.
  const bool group = words.size() > 1;
  if (group) builder->openGroup(0);
  for (DlgElement* word : words) builder->pushElement(word);
  if (group) builder->closeQuote();
  return true;
}

ExeInOut::~ExeInOut() = default;

bool ExeInOut::execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) {
  // The name is copied into a local because the OUT branch uses it twice.
  const QString name = command.getArgument(0);
  if (elementType == ElementType::In) {
    builder->addIn(name);
  } else {
    // Any element type other than In takes this branch. It opens a call for the current topic
    // whose only argument is the label name.
    builder->newFunction(name, kOutFunctionId, builder->getTopic());
    builder->addArgument(name);
  }
  return true;
}

ExeWiki::~ExeWiki() = default;

bool ExeWiki::execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand&) {
  // Only the builder's current topic is used.
  builder->newWiki(builder->getTopic());
  return true;
}

ExeTag::~ExeTag() = default;

bool ExeTag::execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) {
  builder->addTag(command.getArgument(0));
  return true;
}

ExeConcept::~ExeConcept() = default;

bool ExeConcept::execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand& command) {
  builder->addConcept(command.argumentAt(0));
  return true;
}

ExeProperty::~ExeProperty() = default;

bool ExeProperty::execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand&) {
  // The kind fixed at construction is passed on unchanged.
  builder->addProperty(propertyKind);
  return true;
}

ExeStore::~ExeStore() = default;

bool ExeStore::execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand&) {
  // This only marks the builder, so the capture applies to what the following records add; this
  // record must come before them.
  builder->store();
  return true;
}

ExeRepeat::~ExeRepeat() = default;

bool ExeRepeat::execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand&) {
  builder->repeat();
  return true;
}

ExeOpen::~ExeOpen() = default;

bool ExeOpen::execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand&) {
  // The kind decides which close command ends the group: 0 pairs with ExeCloseQuote, 1 with
  // ExeCloseOr and 2 with ExeCloseOptional.
  builder->openGroup(groupKind);
  return true;
}

ExeCloseQuote::~ExeCloseQuote() = default;

bool ExeCloseQuote::execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand&) {
  builder->closeQuote();
  return true;
}

ExeCloseOr::~ExeCloseOr() = default;

bool ExeCloseOr::execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand&) {
  builder->closeOr();
  return true;
}

ExeCloseOptional::~ExeCloseOptional() = default;

bool ExeCloseOptional::execute(const boost::shared_ptr<ModelBuilder>& builder, const ParsedCommand&) {
  builder->closeOptional();
  return true;
}

}  // namespace Dialog
}  // namespace ZE
