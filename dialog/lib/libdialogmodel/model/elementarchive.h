#pragma once
// Archive bodies of the element manager, the tokenizer, every element class
// and the output command.
//
// Contract:
// - One `serialize` per class, both directions, members in archive order;
//   each element class registers its direct base and writes the inherited
//   members itself (the name for every element, the function members for
//   every function element).
// - Beyond the fixed order, the element manager writes its table of defined
//   functions and the definitions a redefinition replaced, and a call of a
//   defined function writes its arguments, its definition and its data
//   manager, so a loaded model keeps its defined functions working.
// - A loaded dynamic concept claims no automata (they are not archived).
// - Members that own what they point to (the manager's tables, a concept's
//   automaton, function walkers, shared data and rule managers, a command's
//   children) go through `ArchiveOwnership::owned` (archiveownership.h).
// Include only from the archive's translation unit.
#include <algorithm>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/void_cast.hpp>

#include "elements/dlgaffectation.h"
#include "elements/dlganimatedspeech.h"
#include "elements/dlgconcept.h"
#include "elements/dlgcondition.h"
#include "elements/dlgcontext.h"
#include "elements/dlgelement.h"
#include "elements/dlgelementmanager.h"
#include "elements/dlgempty.h"
#include "elements/dlgenumerate.h"
#include "elements/dlgevent.h"
#include "elements/dlgexact.h"
#include "elements/dlgfunction.h"
#include "elements/dlgfunctor.h"
#include "elements/dlggetuserinfo.h"
#include "elements/dlggoto.h"
#include "elements/dlgin.h"
#include "elements/dlgnumber.h"
#include "elements/dlgopen.h"
#include "elements/dlgpreference.h"
#include "elements/dlgpriority.h"
#include "elements/dlgproperty.h"
#include "elements/dlgpunctuation.h"
#include "elements/dlgquery.h"
#include "elements/dlgsparql.h"
#include "elements/dlgtag.h"
#include "elements/dlgvariable.h"
#include "elements/wiki/wikifunction.h"
#include "elements/dlgword.h"
#include "elements/outputcommand.h"
#include "elements/tokenizer.h"
#include "model/archiveownership.h"
#include "model/compilerarchive.h"
#include "model/qtarchive.h"
#include "runtime/datamanager.h"

namespace ZE {
namespace Dialog {

// The element's name: the member every element class writes itself.
template <class Archive>
void serialize(Archive& ar, DlgElement& element, const unsigned int) {
  ar& element.name_;
}

template <class Derived, class Base, class Archive>
void serializeElementName(Archive& ar, Derived& element) {
  boost::serialization::void_cast_register<Derived, Base>();
  serialize(ar, static_cast<DlgElement&>(element), 0);
}

template <class Archive>
void serialize(Archive& ar, OutputCommand& command, const unsigned int) {
  ar& command.type_;
  ar& command.arguments_;
  ar& command.sourceText_;
  ar& command.auxText_;
  if constexpr (Archive::is_saving::value) {
    ar& command.children_;
  } else {
    // A command cannot be its own child, however deep: a child still being
    // read is one of its ancestors, and holding it would keep both alive for
    // ever. Such children are let go, also when the read fails.
    const auto dropUnfinished = [&] {
      const int before = command.children_.size();
      command.children_.erase(std::remove_if(command.children_.begin(), command.children_.end(),
                                             [&](const boost::shared_ptr<OutputCommand>& child) {
                                               return child && !ar.ledger().isComplete(child.get());
                                             }),
                              command.children_.end());
      return command.children_.size() != before;
    };
    try {
      ArchiveOwnership::owned(ar, command.children_);
    } catch (...) {
      dropUnfinished();
      throw;
    }
    if (dropUnfinished()) ModelIArchive::refuse("an output command among its own children");
  }
}

template <class Archive>
void serialize(Archive& ar, DlgWord& word, const unsigned int) {
  serializeElementName<DlgWord, DlgElement>(ar, word);
  ar& word.frequency_;
  // A key not asked for yet is made now: archives hold the keys themselves.
  if (Archive::is_saving::value) word.getPhonetic();
  ar& word.phonetic_;
}

template <class Archive>
void serialize(Archive& ar, DlgNumber& number, const unsigned int) {
  boost::serialization::void_cast_register<DlgNumber, DlgWord>();
  serialize(ar, static_cast<DlgWord&>(number), 0);
}

template <class Archive>
void serialize(Archive& ar, DlgPunctuation& punctuation, const unsigned int) {
  boost::serialization::void_cast_register<DlgPunctuation, DlgWord>();
  serialize(ar, static_cast<DlgWord&>(punctuation), 0);
}

template <class Archive>
void serialize(Archive& ar, DlgConcept& concept, const unsigned int) {
  serializeElementName<DlgConcept, DlgElement>(ar, concept);
  ar& concept.ruleId_;
  ArchiveOwnership::owned(ar, concept.dfa_);
  ar& concept.nfa_;
}

template <class Archive>
void serialize(Archive& ar, DlgDynamic& concept, const unsigned int) {
  serializeElementName<DlgDynamic, DlgConcept>(ar, concept);
  ar& concept.ruleId_;
  ar& concept.hasDfa_;
  ar& concept.hasNfa_;
  if constexpr (Archive::is_loading::value) concept.dropArchivedState();
}

template <class Archive>
void serialize(Archive& ar, DlgTag& tag, const unsigned int) {
  boost::serialization::void_cast_register<DlgTag, DlgElement>();
  ar& tag.active_;
  ar& tag.ruleIds_;
  serialize(ar, static_cast<DlgElement&>(tag), 0);
}

template <class Archive>
void serialize(Archive& ar, DlgIn& in, const unsigned int) {
  serializeElementName<DlgIn, DlgElement>(ar, in);
  ar& in.ruleIds_;
}

template <class Archive>
void serialize(Archive& ar, DlgProperty& property, const unsigned int) {
  boost::serialization::void_cast_register<DlgProperty, DlgElement>();
  ar& property.kind_;
  serialize(ar, static_cast<DlgElement&>(property), 0);
}

template <class Archive>
void serialize(Archive& ar, DlgPriority& element, const unsigned int) {
  serializeElementName<DlgPriority, DlgElement>(ar, element);
}

template <class Archive>
void serialize(Archive& ar, DlgExact& element, const unsigned int) {
  serializeElementName<DlgExact, DlgElement>(ar, element);
}

template <class Archive>
void serialize(Archive& ar, DlgAnimatedSpeech& element, const unsigned int) {
  serializeElementName<DlgAnimatedSpeech, DlgElement>(ar, element);
}

template <class Archive>
void serialize(Archive& ar, DlgOpen& element, const unsigned int) {
  serializeElementName<DlgOpen, DlgElement>(ar, element);
}

template <class Archive>
void serialize(Archive& ar, DlgEmpty& element, const unsigned int) {
  serializeElementName<DlgEmpty, DlgElement>(ar, element);
}

template <class Archive>
void serialize(Archive& ar, DlgVariable& variable, const unsigned int) {
  serializeElementName<DlgVariable, DlgElement>(ar, variable);
  ArchiveOwnership::owned(ar, variable.dataManager_);
}

template <class Archive>
void serialize(Archive& ar, DlgPreference& preference, const unsigned int) {
  serializeElementName<DlgPreference, DlgElement>(ar, preference);
  ArchiveOwnership::owned(ar, preference.dataManager_);
  ar& preference.domain_;
}

template <class Archive>
void serialize(Archive& ar, DlgEvent& event, const unsigned int) {
  serializeElementName<DlgEvent, DlgElement>(ar, event);
  ArchiveOwnership::owned(ar, event.dataManager_);
  ar& event.raised_;
  ar& event.timeout_;
  ar& event.raiseTime_;
}

// The function members: every function element writes them first (the
// defined-function and enumerate elements write part of them, in their own
// order).
template <class Archive>
void serialize(Archive& ar, DlgFunction& function, const unsigned int) {
  boost::serialization::void_cast_register<DlgFunction, DlgElement>();
  serialize(ar, static_cast<DlgElement&>(function), 0);
  ar& function.functionId_;
  ar& function.text_;
  ArchiveOwnership::owned(ar, function.argumentInstantiators_);
}

template <class Derived, class Archive>
void serializeFunctionMembers(Archive& ar, Derived& function) {
  boost::serialization::void_cast_register<Derived, DlgFunction>();
  serialize(ar, static_cast<DlgFunction&>(function), 0);
}

template <class Archive>
void serialize(Archive& ar, DlgQuery& query, const unsigned int) {
  serializeFunctionMembers(ar, query);
}

template <class Archive>
void serialize(Archive& ar, DlgContext& context, const unsigned int) {
  serializeFunctionMembers(ar, context);
}

template <class Archive>
void serialize(Archive& ar, DlgGetUserInfo& info, const unsigned int) {
  serializeFunctionMembers(ar, info);
}

template <class Archive>
void serialize(Archive& ar, DlgAffectation& affectation, const unsigned int) {
  serializeFunctionMembers(ar, affectation);
  ArchiveOwnership::owned(ar, affectation.dataManager_);
  ar& affectation.ruleId_;
  ar& affectation.key_;
}

template <class Archive>
void serialize(Archive& ar, DlgCondition& condition, const unsigned int) {
  serializeFunctionMembers(ar, condition);
  ArchiveOwnership::owned(ar, condition.dataManager_);
  ar& condition.key_;
}

template <class Archive>
void serialize(Archive& ar, DlgSparql& sparql, const unsigned int) {
  serializeFunctionMembers(ar, sparql);
  ArchiveOwnership::owned(ar, sparql.dataManager_);
}

template <class Archive>
void serialize(Archive& ar, DlgGoto& jump, const unsigned int) {
  serializeFunctionMembers(ar, jump);
  ar& jump.language_;
  serializeRuleManager(ar, jump.ruleManager_);
}

template <class Archive>
void serialize(Archive& ar, DlgWiki& wiki, const unsigned int) {
  serializeFunctionMembers(ar, wiki);
  ar& wiki.focus_;
  ar& wiki.language_;
}

template <class Archive>
void serialize(Archive& ar, DlgFunctor& functor, const unsigned int) {
  boost::serialization::void_cast_register<DlgFunctor, DlgFunction>();
  ar& functor.parameterNames_;
  ar& functor.body_;
  ar& functor.name_;
  ar& functor.functionId_;
  ar& functor.text_;
  ArchiveOwnership::owned(ar, functor.argumentInstantiators_);
  ar& functor.definition_;
  ArchiveOwnership::owned(ar, functor.dataManager_);
  if constexpr (Archive::is_loading::value) functor.activeCalls_ = 0;
}

template <class Archive>
void serialize(Archive& ar, DlgEnumerate& enumerate, const unsigned int) {
  boost::serialization::void_cast_register<DlgEnumerate, DlgFunction>();
  ar& enumerate.name_;
  ar& enumerate.functionId_;
  ar& enumerate.text_;
  ArchiveOwnership::owned(ar, enumerate.instantiators_);
}

template <class Archive>
void serialize(Archive& ar, DlgElementManager& manager, const unsigned int) {
  if constexpr (Archive::is_loading::value) {
    // The default constructor made the two markers; the archive holds them.
    delete manager.priority_;
    manager.priority_ = nullptr;
    delete manager.exact_;
    manager.exact_ = nullptr;
  }
  ArchiveOwnership::owned(ar, manager.dataManager_);
  serializeRuleManager(ar, manager.ruleManager_);
  ArchiveOwnership::owned(ar, manager.elements_);
  if constexpr (Archive::is_saving::value) {
    if (manager.contentWordCount_ > 0) {
      // The rule of a dynamic concept lists the states of its current
      // content, which an archive keeps: their words are saved among the
      // others, so each has an owner once read (a loaded model keeps them).
      DlgElementManager::WordTable words = manager.words_;
      for (auto language = manager.contentWords_.cbegin(); language != manager.contentWords_.cend(); ++language)
        for (auto entry = language.value().cbegin(); entry != language.value().cend(); ++entry)
          words[language.key()].insert(entry.key(), entry.value().word);
      ArchiveOwnership::owned(ar, words);
    } else {
      ArchiveOwnership::owned(ar, manager.words_);
    }
  } else {
    ArchiveOwnership::owned(ar, manager.words_);
  }
  ArchiveOwnership::owned(ar, manager.concepts_);
  ArchiveOwnership::owned(ar, manager.tags_);
  ArchiveOwnership::owned(ar, manager.ins_);
  ArchiveOwnership::owned(ar, manager.properties_);
  ArchiveOwnership::owned(ar, manager.priority_);
  ArchiveOwnership::owned(ar, manager.exact_);
  ArchiveOwnership::owned(ar, manager.functions_);
  ar& manager.elementCount_;
  ArchiveOwnership::owned(ar, manager.functors_);
  ArchiveOwnership::owned(ar, manager.retiredFunctors_);
}

template <class Archive>
void serialize(Archive& ar, Tokenizer& tokenizer, const unsigned int) {
  ArchiveOwnership::owned(ar, tokenizer.manager_);
  ar& tokenizer.mode_;
}

template <class Archive>
void serialize(Archive&, DataManager&, const unsigned int) {}

}  // namespace Dialog
}  // namespace ZE
