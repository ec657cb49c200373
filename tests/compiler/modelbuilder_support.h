#pragma once
// Test support for the model builder: a whole compiling model (element and
// rule managers, builders, tokenizer, executor) that loads fixture topics
// through the parser, and compact text forms of what it built.
#include <QList>
#include <QRegExp>
#include <QString>
#include <QStringList>
#include <boost/make_shared.hpp>
#include <string>
#include <vector>

#include "compiler/dfabuilder.h"
#include "compiler/executor.h"
#include "compiler/modelbuilder.h"
#include "compiler/modelrule.h"
#include "compiler/nfa.h"
#include "compiler/nfabuilder.h"
#include "compiler/rulemanager.h"
#include "elements/dlgelementmanager.h"
#include "elements/tokenizer.h"
#include "model/modelcomponents.h"
#include "parser/dialogparser.h"

namespace ZE {
namespace Dialog {
namespace test {

struct CompilingModel {
  ModelComponents components = ModelComponents::wire();
  boost::shared_ptr<RuleManager> rules = components.ruleManager;
  boost::shared_ptr<DlgElementManager> elements = components.elementManager;
  boost::shared_ptr<NfaBuilder> nfaBuilder = components.nfaBuilder;
  boost::shared_ptr<DfaBuilder> dfaBuilder = components.dfaBuilder;
  ModelBuilderPtr builder = components.modelBuilder;
  boost::shared_ptr<Tokenizer> tokenizer = components.tokenizer;
  Executor executor = components.executor;

  // The records of a fixture file (fixtures/<name>); empty when it fails to parse.
  static QList<ParsedCommand> records(const QString& name) {
    DialogParser parser;
    QList<ParsedCommand> out;
    QList<Error> errors;
    QStringList includes;
    if (!parser.parse(QStringLiteral("fixtures/") + name, out, errors, includes) || !errors.isEmpty())
      return QList<ParsedCommand>();
    return out;
  }
  // Loads a fixture; lets the builder's errors through.
  void load(const QString& name) { executor.execute(builder, records(name)); }
  // Loads topic text written in the test.
  void loadText(const char* text) {
    DialogParser parser;
    QList<ParsedCommand> out;
    QList<Error> errors;
    QStringList includes;
    parser.parseContent(QByteArray(text), QStringLiteral("inline.top"), out, errors, includes);
    executor.execute(builder, errors.isEmpty() ? out : QList<ParsedCommand>());
  }

  // The rules created from `first` on.
  QList<ModelRule*> rulesFrom(int first) const { return rules->getRules().mid(first); }
};

// "description | input | output | grammar" of a rule, with rule ids in the
// grammar text replaced by "N" so that rules built apart compare equal.
inline std::string describeRule(const ModelRule* rule) {
  QString grammar = rule->getStoredBnf();
  grammar.replace(QRegExp(QStringLiteral("<r\\d+>")), QStringLiteral("<rN>"));
  const NFA* input = rule->getInputNfa();
  const NFA* output = rule->getOutputNfa();
  return (rule->getDescription() + QStringLiteral(" | ") +
          QString::fromStdString(input ? input->toString() : std::string()).replace('\n', ';') +
          QStringLiteral(" | ") +
          QString::fromStdString(output ? output->toString() : std::string()).replace('\n', ';') +
          QStringLiteral(" | ") + grammar.trimmed())
      .toStdString();
}

inline std::vector<std::string> describeRules(const QList<ModelRule*>& rules) {
  std::vector<std::string> out;
  for (const ModelRule* rule : rules) out.push_back(describeRule(rule));
  return out;
}

}  // namespace test
}  // namespace Dialog
}  // namespace ZE
