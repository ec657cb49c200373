#pragma once
// OutputCommand: what an element produces when it is instantiated.
//
// A small value record: a type code (1 text, 3 concept, 19 "cannot be
// satisfied now", a function id for function calls, 79 a group, ...), the
// argument list (for a text, the text itself), the source text of the function
// element that produced it, a second text carried along, and, for a grouping
// command only, shared child commands. Copies share the children.
// `getArgument` answers the empty text for an index outside the list.
#include <QList>
#include <QString>
#include <QStringList>
#include <boost/shared_ptr.hpp>

namespace ZE {
namespace Dialog {

// Type codes of output commands other than function ids.
namespace OutputType {
enum : int {
  None = 0,
  Text = 1,
  Concept = 3,
  Topic = 10,
  ActiveTag = 18,
  Unsatisfied = 19,
  Assignment = 34,
  Scope = 42,
  DynamicConcept = 48,
  AnimatedSpeech = 62,
  Group = 79
};
}  // namespace OutputType

class OutputCommand {
public:
  OutputCommand();
  OutputCommand(int type, const QString& text);
  OutputCommand(int type, const QStringList& arguments);
  // A grouping command (type 79): one new heap copy of each given command.
  explicit OutputCommand(const QList<OutputCommand>& commands);
  OutputCommand(const OutputCommand& other) = default;
  OutputCommand& operator=(const OutputCommand& other) = default;
  ~OutputCommand();

  int getType() const { return type_; }
  // A copy of the argument at `index`; the empty text outside the list.
  QString getArgument(int index) const;
  QStringList getArguments() const { return arguments_; }
  QString getSourceText() const { return sourceText_; }
  void setSourceText(const QString& text) { sourceText_ = text; }
  QString getAuxText() const { return auxText_; }
  // Copies of the child commands, in order.
  QList<OutputCommand> getChildren() const;
  const QList<boost::shared_ptr<OutputCommand>>& getChildPointers() const { return children_; }

  template <class Archive>
  friend void serialize(Archive& ar, OutputCommand& command, const unsigned int version);

private:
  int type_;
  QStringList arguments_;
  QString sourceText_;
  QString auxText_;
  QList<boost::shared_ptr<OutputCommand>> children_;
};

}  // namespace Dialog
}  // namespace ZE
