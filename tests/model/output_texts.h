#pragma once
// Test support: what a matched rule says, the texts of its output joined by
// blanks (the topic and the robot commands left out); and the texts of a
// rule that enumerates, nested outputs included, with its items joined by
// ",".
#include <QLatin1Char>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

#include "elements/outputcommand.h"
#include "model/dialogmodel.h"

namespace ZE {
namespace Dialog {
namespace test {

inline std::string outputTexts(DialogModel& model, const MatchingResultPtr& result) {
  QList<OutputCommand> out;
  model.getOutput(result, out);
  QStringList texts;
  for (const OutputCommand& command : out)
    if (command.getType() == OutputType::Text) texts << command.getArguments();
  return texts.join(QLatin1Char(' ')).toStdString();
}

// The texts of the output (defined functions' included) joined by "|", the
// items of an enumeration by ",".
inline QString enumeratedTexts(DialogModel& model, const MatchingResultPtr& result) {
  QList<OutputCommand> out;
  model.getOutput(result, out);
  QStringList texts;
  std::function<void(const QList<OutputCommand>&)> collect = [&](const QList<OutputCommand>& commands) {
    for (const OutputCommand& command : commands) {
      if (command.getType() == OutputType::Text) texts << command.getArgument(0);
      collect(command.getChildren());
    }
  };
  collect(out);
  return texts.join(QLatin1Char('|')).replace(QStringLiteral(" \\pau=1000\\ "), QStringLiteral(","));
}

}  // namespace test
}  // namespace Dialog
}  // namespace ZE
