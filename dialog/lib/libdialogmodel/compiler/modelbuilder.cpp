/*
 * Turns the calls of a topic's command records into rules. Each rule gets an input and an output
 * automaton, built through the current NFA builder from elements the element manager hands out,
 * plus a grammar text written through the grammar writer. `newRule` ends the previous rule and
 * starts the input, and `answer` closes the input and restarts the builder for the output (for a
 * concept, for its body); `endRule` then stores the output, concept body or functor body. Each
 * open function parameter pushes an NFA/DFA builder pair, and grammar text is written only while
 * none is open. Once topics are loaded, `buildDfaGroup` or `buildDfa` compiles the loaded rules'
 * input automata into one DFA per model.
 */
#include "compiler/modelbuilder.h"

#include <QList>
#include <QPair>
#include <boost/make_shared.hpp>

#include "compiler/dfabuilder.h"
#include "compiler/dfagroup.h"
#include "compiler/dfanode.h"
#include "compiler/lexiconprobe.h"
#include "compiler/modelrule.h"
#include "compiler/nfa.h"
#include "compiler/nfabuilder.h"
#include "compiler/nfanode.h"
#include "compiler/rulemanager.h"
#include "compiler/ruletree.h"
#include "elements/dlgaffectation.h"
#include "elements/dlgconcept.h"
#include "elements/dlgcondition.h"
#include "elements/dlgelementmanager.h"
#include "elements/dlgenumerate.h"
#include "elements/dlgfunction.h"
#include "elements/dlgfunctor.h"
#include "elements/dlggoto.h"
#include "elements/dlgexact.h"
#include "elements/dlgin.h"
#include "elements/dlgpriority.h"
#include "elements/dlgproperty.h"
#include "elements/dlgtag.h"
#include "elements/wiki/wikifunction.h"
#include "elements/dlgword.h"
#include "xu/logstream.h"
#include "zeerror.h"

namespace ZE {
namespace Dialog {

// One log category serves every message of this file.
static xu::log::CategoryHandle kLog = xu::log::addCategory("Dialog.ModelBuilder");

namespace {

// Short names for the grammar writer's group kinds, so each close call passes the kind of group it
// closes.
constexpr int kQuoteGroup = RuleGrammarWriter::Quoted;
constexpr int kAlternativesGroup = RuleGrammarWriter::Alternatives;
constexpr int kOptionalGroup = RuleGrammarWriter::Optional;

// The rule models that get a DFA of their own, in the order they are built
// (model 3, "tools", gets none).
const int kCompiledModels[] = {4, 2, 1, 0, 5, 12, 8, 11, 9, 10, 6, 7, 13};

// The model a rule of `type` belongs to, whatever model the topic selected.
int modelOfType(int type, int selected) {
  // A Skin rule opened while a topic selected Standard still lands in the Skin model; every type
  // not listed keeps `selected`.
  switch (type) {
    case RuleType::Skin: return RuleModel::Skin;
    case RuleType::CallResult: return RuleModel::Call;
    case RuleType::SuperTrigger: return RuleModel::SuperTrigger;
    case RuleType::Learning: return RuleModel::Learning;
    default: return selected;
  }
}

// Tolerates null and clears the automaton's nodes before deleting it; used for argument automata
// no function takes.
void deleteNfa(NFA* nfa) {
  if (!nfa) return;
  nfa->clear();
  delete nfa;
}

}  // namespace

// The given builders sit at the bottom of the builder stacks, input mode starts on and the model
// starts as Standard.
ModelBuilder::ModelBuilder(boost::shared_ptr<DlgElementManager> elementManager,
                           boost::shared_ptr<RuleManager> ruleManager,
                           boost::shared_ptr<NfaBuilder> nfaBuilder,
                           boost::shared_ptr<DfaBuilder> dfaBuilder,
                           std::unique_ptr<RuleGrammarWriter> grammarWriter)
    : model(RuleModel::Standard),
      elementManager(elementManager),
      ruleManager(ruleManager),
      nfaBuilder(nfaBuilder),
      dfaBuilder(dfaBuilder),
      bnfBuilder(std::move(grammarWriter)),
      inputMode(true) {
  // Index 0 of each stack is the model's own builder; parameters push above it and `xEndParameter`
  // never pops it.
  nfaBuilders.append(nfaBuilder);
  dfaBuilders.append(dfaBuilder);
}

// Members keep their in-class defaults and all shared pointers stay null: `newRule` then returns
// null and `xBuildDfa` an empty DFA.
ModelBuilder::ModelBuilder() = default;

ModelBuilder::~ModelBuilder() = default;

// --- Topic and language -----------------------------------------------------

void ModelBuilder::setTopic(const QString& name) {
  topic = name;
  // Each topic starts in the Standard model until `setModel` says otherwise.
  model = RuleModel::Standard;
}

void ModelBuilder::setLanguage(const QString& code) {
  language = code;
  // The rule tree is keyed by language and the topic set so far, so `setTopic` has to come first.
  if (ruleManager) ruleManager->newRuleTree(language, topic);
}

void ModelBuilder::setModel(int value) { model = value; }

QString ModelBuilder::getTopic() const { return topic; }

const QString& ModelBuilder::getLanguage() const { return language; }

bool ModelBuilder::isWholeWords() const { return wholeWords; }

bool ModelBuilder::isInputMode() const { return inputMode; }

// --- Rules ------------------------------------------------------------------

ModelRule* ModelBuilder::xCurrentRule() const {
  // The current rule is the rule manager's most recent one, or null when there is no manager.
  return ruleManager ? ruleManager->getLastRule() : nullptr;
}

ModelRule* ModelBuilder::newRule(int position, int line, int type, int level) {
  // Ending first stores the previous rule's output or body before the shared builder restarts for
  // the new rule.
  endRule();
  if (!ruleManager) return nullptr;
  ModelRule* rule = ruleManager->createRule(position, line, type, level, modelOfType(type, model));
  if (!rule) return nullptr;
  // The grammar text restarts with each rule, and the builder starts a sequence keyed by the new
  // rule's id.
  xResetBnf();
  xStartRuleNfa(rule);
  // Proposals, descriptions and definitions go straight to their output, so input mode turns off;
  // a concept's input is its name, read as whole words.
  switch (type) {
    case RuleType::Proposal:
    case RuleType::Description:
    case RuleType::Definition:
      inputMode = false;
      break;
    case RuleType::Concept:
      wholeWords = true;
      inputMode = true;
      break;
    default:
      inputMode = true;
      break;
  }
  return rule;
}

void ModelBuilder::endRule() {
  // Marks never reach into the next rule, whatever this one did with them.
  xClearPending();
  ModelRule* rule = xCurrentRule();
  if (!rule) return;
  // Concepts store a body, definitions a functor body and every other type its output NFA.
  switch (rule->getType()) {
    case RuleType::Concept:
      xEndConcept(rule);
      break;
    case RuleType::Definition:
      xEndFunctor(rule);
      break;
    default:
      xEndOutput(rule);
      break;
  }
}

void ModelBuilder::answer() {
  // Input mode turns off before anything else, even when there is no current rule.
  inputMode = false;
  ModelRule* rule = xCurrentRule();
  if (!rule) return;
  // The input closes and the same builder restarts under the rule's id for what follows.
  xEndInput(rule);
  xStartRuleNfa(rule);
  // The text is taken now, so words pushed in the output never reach this rule's grammar text.
  if (rule->getType() != RuleType::Concept) {
    rule->setBnf(xBnf());
    return;
  }
  // A concept rule's input is its name; its body follows, as an input.
  inputMode = true;
  wholeWords = false;
  // The name comes from the input's start element; the reset grammar text then collects only the
  // body, stored by `xEndConcept`.
  xNameConcept(rule);
  xResetBnf();
}

void ModelBuilder::newDynamicConcept(int position, int line, const QString& name) {
  // The concept is looked up before `newRule`, so a missing concept still leaves a rule open.
  DlgDynamic* concept = elementManager->getDynamicConcept(name, language);
  ModelRule* rule = newRule(position, line, RuleType::DynamicConcept, 0);
  if (!rule || !concept) return;
  if (concept->getRuleId() >= 0) {
    // The earlier declaration's grammar slot is no longer the concept's.
    if (ModelRule* earlier = ruleManager->get(concept->getRuleId())) earlier->clearUsed();
  }
  // The slot line replaces any grammar text, and the rule id lets `xGetConceptRule` find this
  // newest declaration.
  rule->setSlotConcept(concept->getName());
  concept->setRuleId(rule->getId());
  pushElement(concept);
  // The concept element is the whole input; it is closed at once, with no `answer` needed.
  xEndInput(rule);
}

void ModelBuilder::xStartRuleNfa(ModelRule* rule) {
  // Keyed by rule id; a pending store mark goes to the sequence's outer group.
  nfaBuilder->start(rule->getId());
  nfaBuilder->openGroup(xTakeStore());
}

void ModelBuilder::xEndInput(ModelRule* rule) {
  // Without a sequence being built this does nothing, so ending a rule twice leaves its automaton
  // in place.
  if (!nfaBuilder->isBuilding()) return;
  nfaBuilder->closeSequence();
  rule->setInputNfa(nfaBuilder->getResult());
}

void ModelBuilder::xEndOutput(ModelRule* rule) {
  if (!nfaBuilder->isBuilding()) return;
  nfaBuilder->closeSequence();
  rule->setOutputNfa(nfaBuilder->getResult());
}

void ModelBuilder::xNameConcept(ModelRule* rule) {
  NFA* input = rule->getInputNfa();
  // The name is the element on the input's start node; an empty input leaves the rule unnamed and
  // logged.
  DlgElement* nameElement = input && input->getStart() ? input->getStart()->getElement() : nullptr;
  if (!nameElement || nameElement->getName().isEmpty()) {
    XU_LOG_ERROR(kLog) << "A concept rule of topic " << topic << " has no name";
    return;
  }
  const QString name = nameElement->getName();
  rule->setConceptName(name);
  // The concept records this rule, which later uses find through its id.
  elementManager->getConcept(name, language)->setRuleId(rule->getId());
}

void ModelBuilder::xEndConcept(ModelRule* rule) {
  // Without a body being built only the grammar text is stored.
  if (nfaBuilder->isBuilding()) {
    nfaBuilder->closeSequence();
    NFA* body = nfaBuilder->getResult();
    DlgConcept* concept = rule->getConceptName().isEmpty()
                              ? nullptr
                              : elementManager->getConcept(rule->getConceptName(), language);
    if (concept && concept->isType(ElementType::Dynamic)) {
      // A dynamic concept owns the automata it is given: it must not take
      // the rule's body, which the rule frees.
      XU_LOG_ERROR(kLog) << "The concept " << rule->getConceptName() << " in " << language
                         << " is dynamic; its definition in topic " << topic << " is ignored";
      concept = nullptr;
    }
    if (concept) {
      // The rule that defined the automaton being replaced stops passing
      // through its states: the concept keeps that automaton aside only for
      // walks still standing in it, and nothing else (a saved model
      // included) may count on it.
      const DFA replaced = concept->getDfa();
      // Old DFA and body are kept before compiling, to tell whether the compile replaced the
      // automaton.
      const NFA* replacedBody = concept->getNfa();
      dfaBuilder->compileConcept(body, concept);
      // Only a rule whose body built the replaced DFA loses its states, and only when the DFA
      // actually changed.
      if (replacedBody && replaced != concept->getDfa() && replacedBody->getRuleId() >= 0)
        if (ModelRule* earlier = ruleManager->get(replacedBody->getRuleId())) earlier->dropNodesOf(replaced);
    }
    // The rule keeps the body as its input automaton whether or not the concept compiled it.
    rule->setInputNfa(body);
  }
  // `answer` reset the grammar text after the name, so this is the body's text alone.
  rule->setBnf(xBnf());
}

void ModelBuilder::xEndFunctor(ModelRule* rule) {
  // Only a body closed just now goes to the function: the rule may be ended
  // again later (by the next topic's first rule), when the language may differ.
  if (!nfaBuilder->isBuilding()) return;
  xEndOutput(rule);
  // The functor is found by the rule's concept name in the current language and given the rule's
  // output automaton.
  elementManager->getFunctor(rule->getConceptName(), language)->setNfa(rule->getOutputNfa());
}

// --- Elements ---------------------------------------------------------------

void ModelBuilder::addElement(const QString& text, int elementType) {
  // Words take their own path, which counts their frequency.
  if (elementType == ElementType::Word) {
    addWord(text);
    return;
  }
  DlgElement* element = nullptr;
  if (elementType == ElementType::Priority) {
    element = elementManager->getPriority();
  } else if (elementType == ElementType::Exact) {
    element = elementManager->getExact();
  } else {
    // Any other kind is looked up by text; events are recorded on the current rule so it can
    // subscribe to them.
    element = elementManager->get(text, elementType);
    ModelRule* rule = xCurrentRule();
    if (element && element->isType(ElementType::Event) && rule) rule->addEvent(element);
  }
  pushElement(element);
}

void ModelBuilder::addWord(const QString& text) {
  DlgWord* word = elementManager->getWord(text, language);
  // Counted once per occurrence, each time a rule pushes the word.
  word->incrementFrequency();
  pushElement(word);
}

void ModelBuilder::pushElement(DlgElement* element) {
  // An unknown element is skipped before the store mark is taken, so the mark waits for the next
  // element.
  if (!element) return;
  nfaBuilder->pushElement(element, xTakeStore());
  xBnfAddWord(element->getWordText());
}

void ModelBuilder::addConcept(const QString& name) {
  // Throws for a concept unknown in this language; a null rule (undefined or cyclic) drops the use
  // from both automaton and grammar.
  DlgConcept* concept = xFindConcept(name);
  ModelRule* rule = xGetConceptRule(concept);
  if (!rule) return;
  // Only uses in an input are registered with the rule tree.
  if (concept->isType(ElementType::Dynamic) && inputMode) {
    if (boost::shared_ptr<RuleTree> tree = ruleManager->getCurrentRuleTree())
      tree->addDynamicConceptUse(xCurrentRule(), name);
  }
  nfaBuilder->pushElement(concept, xTakeStore());
  // A concept the grammar cannot define is left out of the rule's grammar
  // text, as an empty group is: a reference must name a rule the grammar
  // holds.
  if (!rule->hasGrammarText()) return;
  // For rule id 12 the reference is "<r12>"; a dynamic concept's rule uses its concept name
  // instead.
  const QString grammarName = rule->getGrammarName();
  QString reference;
  reference.reserve(grammarName.size() + 2);
  reference += QLatin1Char('<');
  reference += grammarName;
  reference += QLatin1Char('>');
  xBnfAddWord(reference);
}

void ModelBuilder::addIn(const QString& name) {
  ModelRule* rule = xCurrentRule();
  if (!rule) {
    XU_LOG_ERROR(kLog) << "The input label " << name << " of topic " << topic << " is outside any rule";
    return;
  }
  // Input labels, tags and properties go in unmarked: they leave a pending store mark alone and
  // add nothing to the grammar text.
  nfaBuilder->pushElement(elementManager->getIn(name, language, topic, rule->getId()), false);
}

void ModelBuilder::addTag(const QString& name) {
  ModelRule* rule = xCurrentRule();
  if (!rule) {
    XU_LOG_ERROR(kLog) << "The tag " << name << " of topic " << topic << " is outside any rule";
    return;
  }
  nfaBuilder->pushElement(elementManager->getTag(name, language, topic, rule->getId()), false);
}

void ModelBuilder::addProperty(int kind) {
  nfaBuilder->pushElement(elementManager->getProperty(kind), false);
}

void ModelBuilder::addPronunciation(const QString& word, const QString& pronunciation) {
  // Without a rule manager the pronunciation is dropped.
  if (!ruleManager) return;
  if (boost::shared_ptr<RuleTree> tree = ruleManager->getCurrentRuleTree())
    tree->addPronunciation(word, pronunciation);
}

// --- Concepts ---------------------------------------------------------------

DlgConcept* ModelBuilder::xFindConcept(const QString& name) {
  if (elementManager->hasConcept(name, language)) {
    // A later successful lookup in a topic unmarks it, even after an earlier failure marked it
    // broken.
    brokenTopics.remove(topic);
    return elementManager->getConcept(name, language);
  }
  // Marked before throwing, so rules of other topics that use concepts defined here throw as well.
  brokenTopics.insert(topic);
  throw ZE::ZEError("getConcept", "ZEDialog",
                    ("Cannot find concept " + name + " in language " + language).toStdString());
}

ModelRule* ModelBuilder::xGetConceptRule(DlgConcept* concept) {
  // A negative id means no rule has defined the concept yet.
  const int ruleId = concept->getRuleId();
  ModelRule* found = ruleId >= 0 ? ruleManager->get(ruleId) : nullptr;
  if (!found) {
    XU_LOG_ERROR(kLog) << "the concept " << concept->getName() << "in " << language << " is undefined";
    return nullptr;
  }
  if (brokenTopics.contains(found->getTopic())) {
    throw ZE::ZEError("getConceptRule", "ZEDialog",
                      ("Cannot use concept " + concept->getName() + " in language " + language +
                       " defined in topic " + found->getTopic() + " which is broken")
                          .toStdString());
  }
  ModelRule* current = xCurrentRule();
  // Inside a concept, the use is recorded as a dependency and nothing is marked used yet.
  if (current && current->getType() == RuleType::Concept) {
    if (xClosesCycle(found)) {
      XU_LOG_ERROR(kLog) << "the concept " << concept->getName() << " in " << language
                         << " cannot be used in the concept " << current->getConceptName()
                         << ", which it contains: the use is dropped";
      return nullptr;
    }
    // The list grows transitively: if B uses C, a concept using B gets C and B.
    QList<ModelRule*> used = found->getUsedConceptRules();
    used.append(found);
    current->addUsedConceptRules(used);
  } else if (inputMode && model != RuleModel::Recover &&
             (found->isUsed() || found->getType() == RuleType::DynamicConcept || found->hasGrammarText() ||
              hasLexicon(found->getInputNfa()))) {
    // A rule is marked used only here, once it was found to have grammar
    // text (a use then refers to it, so its body must be written, words or
    // not: a wildcard alone) or its automaton to hold words (its input never
    // changes after its definition): a rule marked before needs no probe at
    // every use. Its used rules are marked again, as a redeclared dynamic
    // concept's earlier rule may have been cleared.
    found->setUsed();
    for (ModelRule* usedRule : found->getUsedConceptRules()) usedRule->setUsed();
  }
  return found;
}

bool ModelBuilder::xClosesCycle(ModelRule* found) const {
  ModelRule* current = xCurrentRule();
  // Names are compared case-insensitively, through `toLower`.
  const QString defined = current->getConceptName().toLower();
  auto definesCurrent = [&](ModelRule* rule) {
    return rule == current || (!defined.isEmpty() && rule->getType() == RuleType::Concept &&
                               rule->getConceptName().toLower() == defined);
  };
  // The used list holds every concept rule the found definition reaches, so
  // one look at it covers indirect uses; names also catch the earlier
  // definition of a concept being redefined.
  if (definesCurrent(found)) return true;
  for (ModelRule* rule : found->getUsedConceptRules())
    if (definesCurrent(rule)) return true;
  return false;
}

// --- Functions and parameters -----------------------------------------------

void ModelBuilder::xAddFunction(DlgFunction* function) {
  // Null goes on the stack too, so its parameters still find an owner index; only real functions
  // are pushed.
  functions.append(function);
  if (function) nfaBuilder->pushElement(function, false);
}

void ModelBuilder::newAffectation(const QString& text, const QString& key) {
  ModelRule* rule = xCurrentRule();
  // Without a current rule the affectation gets -1 as its rule id.
  xAddFunction(elementManager->createAffectation(text, rule ? rule->getId() : -1, key));
}

void ModelBuilder::newCondition(int functionId, const QString& text, const QString& key) {
  xAddFunction(elementManager->createCondition(functionId, text, key));
}

void ModelBuilder::newFunction(const QString& name, int functionId, const QString& text) {
  xAddFunction(elementManager->createFunction(name, functionId, text));
}

void ModelBuilder::newGoto(int functionId, const QString& gotoLanguage, const QString& text) {
  xAddFunction(elementManager->createGoto(functionId, gotoLanguage, text));
}

void ModelBuilder::newWiki(const QString& text) {
  xAddFunction(elementManager->createWiki(text, language));
}

void ModelBuilder::useFunctor(const QString& name) {
  // Each call has an element of its own, so that it binds its own arguments.
  xAddFunction(elementManager->createFunctorCall(name, language));
}

void ModelBuilder::defineFunctor(const QString& name, const QStringList& parameters) {
  elementManager->createFunctor(name, language, parameters);
}

void ModelBuilder::addPlaceholderFunction() { functions.append(nullptr); }

void ModelBuilder::addArgument(const QString& text) {
  // Only the last function on the stack takes the argument; a null placeholder or empty stack
  // drops it with a warning.
  DlgFunction* function = functions.isEmpty() ? nullptr : functions.last();
  if (!function) {
    XU_LOG_WARNING(kLog) << "The argument " << text << " in topic " << topic
                         << " follows no function call; it is dropped";
    return;
  }
  // A local builder makes a one-word automaton with no rule id, outside every builder stack.
  NfaBuilder argumentBuilder;
  argumentBuilder.start(0);
  argumentBuilder.pushElement(elementManager->getWord(text, language), false);
  // Argument automata belong to no rule: their states are registered nowhere.
  DfaBuilder compiler;
  xHandArgument(function, argumentBuilder.getResult(), compiler);
}

void ModelBuilder::xHandArgument(DlgFunction* function, NFA* nfa, DfaBuilder& compiler) {
  if (!function) {
    deleteNfa(nfa);
    return;
  }
  // The function takes the automaton, and an enumeration also gets its compiled DFA.
  function->addArgument(nfa);
  if (function->isType(ElementType::Enumerate))
    static_cast<DlgEnumerate*>(function)->addDfa(compiler.compile(nfa->getStart()));
}

void ModelBuilder::beginParameter() {
  wholeWords = true;
  // The owner is the last function's index, or -1 when none has been created.
  parameterOwners.append(functions.size() - 1);
  auto parameterNfaBuilder = boost::make_shared<NfaBuilder>();
  auto parameterDfaBuilder = boost::make_shared<DfaBuilder>();
  nfaBuilders.append(parameterNfaBuilder);
  dfaBuilders.append(parameterDfaBuilder);
  // Every push now goes into the parameter, and the grammar text stops, since the stack is deeper
  // than one.
  nfaBuilder = parameterNfaBuilder;
  dfaBuilder = parameterDfaBuilder;
  nfaBuilder->start(0);
  nfaBuilder->openGroup(xTakeStore());
}

int ModelBuilder::xEndParameter(bool& wasOpen) {
  // Without an open parameter, the model's builders would be popped; this call is logged and
  // ignored instead.
  wasOpen = nfaBuilders.size() > 1 && !parameterOwners.isEmpty();
  if (!wasOpen) {
    XU_LOG_WARNING(kLog) << "A parameter of topic " << topic << " is closed but none is open";
    return -1;
  }
  nfaBuilder->closeSequence();
  NFA* nfa = nfaBuilder->getResult();
  const int owner = parameterOwners.takeLast();
  DlgFunction* function = nullptr;
  if (owner >= 0 && owner < functions.size()) {
    // Calls made inside the parameter are complete: the owner is last again.
    functions.resize(owner + 1);
    function = functions.at(owner);
  }
  // The parameter's own DFA builder compiles it, before the pair is popped.
  xHandArgument(function, nfa, *dfaBuilder);
  nfaBuilders.removeLast();
  dfaBuilders.removeLast();
  nfaBuilder = nfaBuilders.last();
  dfaBuilder = dfaBuilders.last();
  // Whole-word mode stays on while any outer parameter is still open.
  wholeWords = nfaBuilders.size() > 1;
  return owner;
}

void ModelBuilder::endParameter() {
  bool wasOpen = false;
  xEndParameter(wasOpen);
}

void ModelBuilder::closeFunction() {
  bool wasOpen = false;
  const int owner = xEndParameter(wasOpen);
  // The owner is removed too: with owner 2 the stack shrinks to two.
  if (wasOpen && owner >= 0 && owner < functions.size()) functions.resize(owner);
}

// --- Groups and pending marks -----------------------------------------------

void ModelBuilder::openGroup(int kind) {
  // A pending repeat mark turns this group into a repeat group and is used up by it.
  const bool repeated = xTakeRepeat();
  if (repeated)
    nfaBuilder->openRepeatGroup(xTakeStore());
  else
    nfaBuilder->openGroup(xTakeStore());
  xBnfOpenGroup(kind, repeated);
}

void ModelBuilder::closeQuote() {
  nfaBuilder->closeSequence();
  xBnfCloseGroup(kQuoteGroup);
}

void ModelBuilder::closeOptional() {
  nfaBuilder->closeOptional();
  xBnfCloseGroup(kOptionalGroup);
}

void ModelBuilder::closeOr() {
  nfaBuilder->closeAlternative();
  xBnfCloseGroup(kAlternativesGroup);
}

void ModelBuilder::store() { storeNext = true; }

void ModelBuilder::repeat() {
  repeatNext = true;
  // A rule with a repetition gives no generated sentences: its generation stops at once.
  if (ModelRule* rule = xCurrentRule()) rule->setNoSentences();
}

bool ModelBuilder::xTakeStore() {
  // Take-and-clear: each mark applies to exactly one element or group.
  const bool pending = storeNext;
  storeNext = false;
  return pending;
}

bool ModelBuilder::xTakeRepeat() {
  const bool pending = repeatNext;
  repeatNext = false;
  return pending;
}

void ModelBuilder::xClearPending() {
  storeNext = false;
  repeatNext = false;
}

// --- Grammar text -----------------------------------------------------------

void ModelBuilder::xBnfOpenGroup(int kind, bool repeated) {
  // Groups, words and text are written only with no parameter open, so parameter contents stay out
  // of the rule's grammar.
  if (bnfBuilder && nfaBuilders.size() == 1) bnfBuilder->openGroup(kind, repeated);
}

void ModelBuilder::xBnfCloseGroup(int kind) {
  if (bnfBuilder && nfaBuilders.size() == 1) bnfBuilder->closeGroup(kind);
}

void ModelBuilder::xBnfAddWord(const QString& text) {
  if (bnfBuilder && nfaBuilders.size() == 1) bnfBuilder->addWord(text);
}

// Without a grammar writer every rule's text is empty.
QString ModelBuilder::xBnf() const { return bnfBuilder ? bnfBuilder->getBnf() : QString(); }

void ModelBuilder::xResetBnf() {
  if (bnfBuilder) bnfBuilder->restart();
}

// --- Recovery ---------------------------------------------------------------

void ModelBuilder::abortTopic() {
  // The parameter builders free their partial pieces as they go.
  while (nfaBuilders.size() > 1) nfaBuilders.removeLast();
  while (dfaBuilders.size() > 1) dfaBuilders.removeLast();
  // After the pops, the model's own builders become current again.
  if (!nfaBuilders.isEmpty()) nfaBuilder = nfaBuilders.first();
  if (!dfaBuilders.isEmpty()) dfaBuilder = dfaBuilders.first();
  if (!parameterOwners.isEmpty()) {
    const int outermost = parameterOwners.first();
    // The outermost open parameter's owner and all calls after it are dropped.
    if (outermost >= 0 && outermost < functions.size()) functions.resize(outermost);
    parameterOwners.clear();
  }
  xClearPending();
  wholeWords = false;
  inputMode = true;
  // The model builder drops its half-built automaton, and the grammar text restarts.
  if (nfaBuilder) nfaBuilder->reset();
  xResetBnf();
}

// --- Compiled automata ------------------------------------------------------

void ModelBuilder::buildDfaGroup(const QString& groupLanguage, DfaGroup* group) {
  // A null group is logged and nothing is compiled.
  if (!group) {
    XU_LOG_ERROR(kLog) << "No group to hold the automata of " << groupLanguage;
    return;
  }
  // Each listed model is compiled from this language's rules and stored in the group.
  for (int compiledModel : kCompiledModels)
    group->setDfa(compiledModel, xBuildDfa(&groupLanguage, compiledModel));
}

DFA ModelBuilder::buildDfa(int compiledModel, DfaGroup* group) {
  const DFA dfa = xBuildDfa(nullptr, compiledModel);
  if (group) group->setDfa(compiledModel, dfa);
  return dfa;
}

DFA ModelBuilder::xBuildDfa(const QString* ruleLanguage, int compiledModel) {
  // Without a rule manager or builders, an empty DFA.
  if (!ruleManager || dfaBuilders.isEmpty()) return DFA();
  QList<ModelRule*> candidates;
  if (ruleLanguage)
    ruleManager->getLanguageRules(*ruleLanguage, candidates);
  else
    candidates = ruleManager->getRules();
  QList<QPair<int, NfaNode*>> starts;
  for (ModelRule* rule : qAsConst(candidates)) {
    // Only loaded rules of this model that have an input automaton enter.
    if (!rule || rule->getModel() != compiledModel || !rule->isLoaded() || !rule->getInputNfa()) continue;
    // Concept rules are left out of model DFAs.
    if (rule->getType() == RuleType::Concept || rule->getType() == RuleType::DynamicConcept) continue;
    starts.append(qMakePair(rule->getId(), rule->getInputNfa()->getStart()));
  }
  // The model's own builder registers the states with their rules.
  const DFA dfa = dfaBuilders.first()->buildByRuleId(starts);
  // The empty-input check runs only for per-language builds.
  if (ruleLanguage) xCheckDfa(dfa);
  return dfa;
}

void ModelBuilder::xCheckDfa(const DFA& dfa) {
  // A start state carrying rule ids means those rules accept empty input; each is listed by
  // description.
  if (!dfa.getStart() || dfa.getStart()->getRuleIds().isEmpty()) return;
  QString message = QStringLiteral("The following rules can match empty strings: ");
  for (int id : dfa.getStart()->getRuleIds()) {
    if (ModelRule* rule = ruleManager->get(id)) message += QLatin1Char('\n') + rule->getDescription();
  }
  XU_LOG_ERROR(kLog) << message;
}

void ModelBuilder::releaseNfas() {
  if (!ruleManager) return;
  // Setting null frees each rule's input automaton, so later DFA builds find none.
  for (ModelRule* rule : ruleManager->getRules())
    if (rule) rule->setInputNfa(nullptr);
}

}  // namespace Dialog
}  // namespace ZE
