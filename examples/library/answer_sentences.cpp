// Answering sentences with the library: the example café topics loaded and
// compiled, then a few sentences matched, each with the rule that answers it
// and that rule's output. Run it from the project folder:
//   build/examples/answer_sentences
#include <QList>
#include <QStringList>
#include <boost/make_shared.hpp>
#include <iostream>

#include "compiler/modelrule.h"
#include "compiler/ruletree.h"
#include "model/dialogmodel.h"
#include "parser/dialogparser.h"
#include "runtime/datamanager.h"
#include "runtime/localmemory.h"

using namespace ZE::Dialog;

int main() {
  // Captured words ("can I have a coffee") reach the output as memory
  // variables, so the model needs a data manager over some memory.
  const DataManagerPtr data =
      boost::make_shared<DataManager>(boost::make_shared<LocalMemory>(), PreferenceProviderPtr());
  DialogModel model{data, ServicePtr(), ServicePtr()};
  DialogParser parser;
  for (const char* file : {"examples/topics/lexicon_food_enu.top", "examples/topics/cafe_enu.top"}) {
    QList<ParsedCommand> records;
    QList<Error> errors;
    QStringList includes;
    // `parse` may answer true and still list errors: the tool skips such a
    // file, and so does this example.
    if (!parser.parse(file, records, errors, includes) || !errors.isEmpty()) {
      std::cerr << file << ": " << (errors.isEmpty() ? "cannot be read" : errors.last().getMessage().toStdString())
                << "\n";
      return 1;
    }
    model.execute(records)->activateAll();  // a topic's rules answer once active
  }
  model.compile();  // automata per language and rule model

  for (const char* input : {"hello robot", "can I have a coffee", "what drinks do you have"}) {
    std::cout << input << "\n";
    // Rule model 4 ("standard"), the fast (exact) matcher; the threshold
    // matters to the approximate matcher only.
    const MatchingResultPtr result = model.match(input, "enu", RuleModel::Standard, MatcherKind::Fast, 0.8f);
    if (result->isEmpty()) {
      std::cout << "  no rule\n";
      continue;
    }
    std::cout << "  rule: " << model.getRule(result->getRuleId())->getDescription().toStdString() << "\n";
    QList<OutputCommand> out;
    model.getOutput(result, out);  // the topic, the rule's output, assignments of named captures
    QStringList words;
    for (const OutputCommand& command : out) {
      if (command.getType() == OutputType::Text)
        words << command.getArguments();
      else  // a command for the robot: its type code (OutputType) and arguments
        std::cout << "  command " << command.getType() << ": " << command.getArguments().join(' ').toStdString()
                  << "\n";
    }
    std::cout << "  says: " << words.join(' ').toStdString() << "\n";
  }
  return 0;
}
