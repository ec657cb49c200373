// Built against the installed library: a topic from text, compiled, one
// sentence answered; prints the model-format version (read from the
// installed data files) and the answer's text.
#include <QList>
#include <QStringList>
#include <iostream>

#include "compiler/modelrule.h"
#include "compiler/ruletree.h"
#include "model/dialogmodel.h"
#include "parser/dialogparser.h"

using namespace ZE::Dialog;

int main() {
  DialogModel model{DataManagerPtr(), ServicePtr(), ServicePtr()};
  DialogParser parser;
  QList<ParsedCommand> records;
  QList<Error> errors;
  QStringList includes;
  if (!parser.parseContent("topic: ~greetings ()\nlanguage: enu\nu:(hello [robot friend]) hi there\n",
                           "greetings_enu.top", records, errors, includes))
    return 1;
  model.execute(records)->activateAll();
  model.compile();
  std::cout << "version " << DialogModel::getVersion().toStdString() << "\n";
  const MatchingResultPtr result = model.match("hello friend", "enu", RuleModel::Standard, MatcherKind::Fast, 0.8f);
  if (result->isEmpty()) return 1;
  QList<OutputCommand> out;
  model.getOutput(result, out);
  QStringList words;
  for (const OutputCommand& command : out)
    if (command.getType() == OutputType::Text) words << command.getArguments();
  std::cout << words.join(' ').toStdString() << "\n";
  return 0;
}
