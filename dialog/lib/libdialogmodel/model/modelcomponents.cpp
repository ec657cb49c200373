/*
 * Builds one model's components in dependency order, each made over the shared handles of those
 * built before it, and returns them as one bundle.
 */
#include "model/modelcomponents.h"

#include <boost/make_shared.hpp>

#include "compiler/dfabuilder.h"
#include "compiler/modelbuilder.h"
#include "compiler/nfabuilder.h"
#include "compiler/rulemanager.h"
#include "elements/dlgelementmanager.h"
#include "elements/tokenizer.h"
#include "generation/bnfbuilder.h"

namespace ZE {
namespace Dialog {

ModelComponents ModelComponents::wire(const DataManagerPtr& dataManager, const ServicePtr& knowledgeService,
                                      const ServicePtr& userInfoService) {
  ModelComponents made;
  made.ruleManager = boost::make_shared<RuleManager>();
  // Made second because it needs the rule manager; the data manager and both service handles are
  // passed on even when empty.
  made.elementManager =
      boost::make_shared<DlgElementManager>(dataManager, made.ruleManager, knowledgeService, userInfoService);
  made.tokenizer = boost::make_shared<Tokenizer>(made.elementManager);
  made.nfaBuilder = boost::make_shared<NfaBuilder>();
  made.dfaBuilder = boost::make_shared<DfaBuilder>(made.ruleManager);
  made.modelBuilder = boost::make_shared<ModelBuilder>(made.elementManager, made.ruleManager, made.nfaBuilder,
                                                       made.dfaBuilder, std::make_unique<BnfBuilder>());
  // The executor is pointed at this bundle's own tokenizer, the one built over this element
  // manager.
  made.executor.setTokenizer(made.tokenizer);
  return made;
}

}  // namespace Dialog
}  // namespace ZE
