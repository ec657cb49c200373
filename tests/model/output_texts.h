#pragma once
// Test support: what a matched rule says, the texts of its output joined by
// blanks (the topic and the robot commands left out).
#include <QLatin1Char>
#include <QList>
#include <QStringList>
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

}  // namespace test
}  // namespace Dialog
}  // namespace ZE
