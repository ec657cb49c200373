#include "elements/outputcommand.h"

namespace ZE {
namespace Dialog {

OutputCommand::OutputCommand() : type_(OutputType::None) {}

OutputCommand::OutputCommand(int type, const QString& text) : type_(type), arguments_(text) {}

OutputCommand::OutputCommand(int type, const QStringList& arguments)
    : type_(type), arguments_(arguments) {}

OutputCommand::OutputCommand(const QList<OutputCommand>& commands) : type_(OutputType::Group) {
  for (const OutputCommand& command : commands)
    children_.append(boost::shared_ptr<OutputCommand>(new OutputCommand(command)));
}

OutputCommand::~OutputCommand() = default;

QString OutputCommand::getArgument(int index) const {
  // Callers read fixed positions (an assignment's value, the second text of
  // animated speech); a command that lacks one reads as empty.
  return arguments_.value(index);
}

QList<OutputCommand> OutputCommand::getChildren() const {
  QList<OutputCommand> copies;
  for (const boost::shared_ptr<OutputCommand>& child : children_)
    copies.append(child ? *child : OutputCommand());
  return copies;
}

}  // namespace Dialog
}  // namespace ZE
