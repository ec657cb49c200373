/*
 * Implements the goto element's validity check and its instantiation. The target topic and tag
 * come from the rendered arguments, and the tag is looked up by language, then topic, in the
 * shared table. Any active rule that carries the tag makes the goto valid.
 */
#include "elements/dlggoto.h"

#include "elements/dlgtag.h"

namespace ZE {
namespace Dialog {

DlgGoto::DlgGoto(int functionId, const QString& language, const QString& text,
                 const TagTable* tags, RuleAccessPtr ruleManager)
    : DlgFunction(QStringLiteral("goto"), functionId, text), language_(language),
      ruleManager_(std::move(ruleManager)), tags_(tags) {}

DlgGoto::~DlgGoto() = default;

bool DlgGoto::isValid() {
  if (!tags_)
    return false;
  // Each call renders one walk of the arguments through the base instantiation, and a valid
  // instantiate renders them again for its command.
  const QStringList arguments = DlgFunction::instantiate().getArguments();
  if (arguments.isEmpty())
    return false;
  QString topic = text_;
  QString tagName = arguments.at(0);
  // For example, a topictag with ("greet", "hello") targets tag "hello" in topic "greet". With one
  // argument, or with any other id, the goto's own topic and argument 0 are used.
  if (functionId_ == kTopicTagId && arguments.size() == 2) {
    topic = arguments.at(0);
    tagName = arguments.at(1);
  }
  const auto language = tags_->constFind(language_);
  if (language == tags_->constEnd())
    return false;
  const auto topicTags = language->constFind(topic);
  if (topicTags == language->constEnd())
    return false;
  const DlgTag* tag = topicTags->value(tagName);
  if (!tag || !ruleManager_)
    return false;
  for (int ruleId : tag->getRuleIds())
    if (ruleManager_->isRuleActive(ruleId))
      return true;
  return false;
}

OutputCommand DlgGoto::instantiate() {
  if (!isValid())
    return OutputCommand(OutputType::Unsatisfied, name_);
  return DlgFunction::instantiate();
}

bool DlgGoto::isType(int code) const { return code == ElementType::Goto; }

}  // namespace Dialog
}  // namespace ZE
