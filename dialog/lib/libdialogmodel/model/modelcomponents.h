#pragma once
// ModelComponents: the components of one dialog model, wired together. The
// facade's private part, the tests, the benchmarks and the fuzz targets all
// build their models through `wire`, so there is one wiring to keep right.
//
// Contract:
// - `wire` builds a new set in one order: rule manager; element manager given
//   the data manager, the rule manager and the two service handles (each may
//   be empty); tokenizer over the element manager; NFA builder; DFA builder
//   registering with the rule manager; model builder over the element
//   manager, rule manager and both builders, writing grammar text through a
//   `BnfBuilder`; executor over the tokenizer.
// - A plain bundle: copies share the components (the executor's table is
//   copied, its commands shared). Compiled automata registered with the rule
//   manager must be released after `ruleManager->clearNodes()`.
#include <boost/shared_ptr.hpp>

#include "compiler/executor.h"
#include "elements/dlgelement.h"

namespace ZE {
namespace Dialog {

class DfaBuilder;
class DlgElementManager;
class ModelBuilder;
class NfaBuilder;
class RuleManager;
class Tokenizer;

struct ModelComponents {
  static ModelComponents wire(const DataManagerPtr& dataManager = DataManagerPtr(),
                              const ServicePtr& knowledgeService = ServicePtr(),
                              const ServicePtr& userInfoService = ServicePtr());

  boost::shared_ptr<RuleManager> ruleManager;
  boost::shared_ptr<DlgElementManager> elementManager;
  boost::shared_ptr<Tokenizer> tokenizer;
  boost::shared_ptr<NfaBuilder> nfaBuilder;
  boost::shared_ptr<DfaBuilder> dfaBuilder;
  boost::shared_ptr<ModelBuilder> modelBuilder;
  Executor executor;
};

}  // namespace Dialog
}  // namespace ZE
