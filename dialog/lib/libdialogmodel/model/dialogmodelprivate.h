#pragma once
// DialogModelPrivate: the components of one dialog model, wired together, and
// the operations of the facade that need more than one of them.
//
// Contract:
// - Its components are its `ModelComponents` base, made by
//   `ModelComponents::wire`. `clear` wires a new set, so no component keeps
//   feeding a replaced one.
// - Components are shared (boost::shared_ptr) with whoever else holds them;
//   copies of the private part share them too, with their services and the
//   compiled groups, whose nodes are freed when their last holder lets go.
//   New services given to one copy are every sharing copy's.
// - `reset` lets go of this part's compiled groups; a group is freed with its
//   last holder, the rules first dropping the states they registered in it.
//   When no copy holds a group built over these components any more, the
//   builder and the concepts let go of their compiled state too (dynamic
//   concepts lose their content; the plain concepts' automata stay, and
//   their rules' activation keeps reaching them). Destroying a part, or
//   clearing it, releases its holds only: another copy answers as before.
// - Used from one thread.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "elements/dlgelement.h"
#include "elements/outputcommand.h"
#include "elements/tokenizedinput.h"
#include "generation/markovgenerator.h"
#include "matching/matchingresult.h"
#include "matching/matchtable.h"
#include "model/modelcomponents.h"
#include "model/translation.h"

namespace ZE {
namespace Dialog {

class DFA;
class DfaBuilder;
class DfaGroup;
class DfaNode;
class DlgElementManager;
class ModelBuilder;
class ModelRule;
class NfaBuilder;
class ParsedCommand;
class RuleManager;
class RuleTree;
class StatisticalSim;
class Tokenizer;

class FastMatcher;

class DialogModelPrivate : public ModelComponents {
public:
  DialogModelPrivate(const DataManagerPtr& dataManager, const ServicePtr& knowledgeService,
                     const ServicePtr& userInfoService);
  // No components: the archive fills them.
  DialogModelPrivate();
  // Shares the components and the compiled groups of `other`.
  DialogModelPrivate(const DialogModelPrivate& other) = default;
  DialogModelPrivate& operator=(const DialogModelPrivate&) = delete;
  virtual ~DialogModelPrivate();

  // Runs the records through the keyword table; the current topic.
  boost::shared_ptr<RuleTree> execute(const QList<ParsedCommand>& commands);
  // Fresh components (same services), no longer shared with the copies;
  // this part's compiled groups are let go.
  void clear();
  // Releases the compiled state (see the contract for the order).
  void reset();
  void setServices(const DataManagerPtr& dataManager, const ServicePtr& knowledgeService,
                   const ServicePtr& userInfoService);
  void resetActivation();

  // Writes the sentence file of `topic` at `path` (a limit of 0 or less: every
  // sentence); the number of sentences written, or -1 when the file could
  // not be opened or written (logged; nothing else is claimed).
  qint64 generateSentences(const QString& path, const boost::shared_ptr<RuleTree>& topic, int limit);
  QStringList generateSubRuleSentences(int limit) const;

  // Export files (dialogmodelexports.cpp). Each writes its text whole (a
  // failed write leaves an earlier file as it was) and answers true once
  // the file is written; an empty text, a model with nothing to show or a
  // file that cannot be written (logged at level 2) answer false. The views
  // show the standard automaton of each compiled group in turn, each over
  // the same file; an empty one stops them. `generateBNF` and `generateDOT`
  // make `name` the model's name.
  bool generateBNF(const QString& name, const QString& path, const QList<boost::shared_ptr<RuleTree>>& topics);
  bool generateDOT(const QString& name, const QString& path);
  bool generateJSON(const QString& path);
  std::string getStandardDfaText() const;
  bool generatePot(const QString& path, const QList<boost::shared_ptr<RuleTree>>& topics);
  // One Markov generator per language, trained on its rules' example
  // sentences (concept rules aside); activation is reset afterwards.
  void initMarkovGenerators();
  // `MarkovGenerator::generate` of the language's generator (an empty one is
  // made for a language without); throws as that does.
  QStringList generateMarkovSentence(const QString& language, int length);

  // Compilation (dialogmodelcompile.cpp): one group of automata per language
  // of the rule manager and, under the semantic-model switch, one statistical
  // model per language. A compiled model is reset first, so loading more
  // topics and compiling again is allowed.
  void compile();
  // Replaces the statistical models: one per language, from the directory
  // configured for it (else the installed model), indexing the words of the
  // language's rules (concept rules aside) and seeded with the rules active
  // now. Always true.
  bool compileSemanticModel(const std::map<std::string, std::string>& modelDirectories,
                            const QStringList& languages);

  // Matching (dialogmodelmatching.cpp). A language without compiled automata,
  // an automaton with no active rule, a matcher kind the switches exclude or
  // a language without statistical model answer an empty result. Each
  // result carries the number of these components' rules (`Shared::rules`).
  MatchingResultPtr match(const QString& input, const QString& language, int category, int kind, float threshold);
  MatchingResultPtr matchIn(const QString& label, const QString& topic, const QString& language);
  MatchingResultPtr matchTag(const QString& tag, const QString& topic, const QString& language);
  MatchingResultPtr matchEvent(const QString& event, int category, const QString& language, const QString& topic);
  // Appends the chosen rule's output (assignments of the named captures, the
  // topic, the output walk) with the captures bound as memory variables for
  // the walk and dropped afterwards, however the walk ends; an empty result,
  // or one of other rules than these components' (see `Shared::rules`), is
  // logged and changes nothing.
  void getOutput(const MatchingResultPtr& result, QList<OutputCommand>& out);
  // The same for rule `ruleId` with the captures the result holds for it;
  // nothing for an unknown id or a result of other rules.
  void getOutput(const MatchingResultPtr& result, int ruleId, QList<OutputCommand>& out);
  // Gives a dynamic concept of a compiled model new content, one alternative
  // per value; throws ZEError (model unchanged) when the model is not
  // compiled, the concept is unknown or not dynamic. The replaced automata
  // are freed at once.
  void setConcept(const QString& name, const QString& language, const QStringList& values);

  // The components are the inherited `ModelComponents`; `reset` and the
  // destructor also cope with absent ones.
  QString name;
  // What the copies sharing the components share besides them (a new one
  // comes with new components): the services the elements were given, so
  // that every such copy binds its captures where its elements read them,
  // how many groups built over the components are held, by any copy, and
  // the number the results of their rules carry (`MatchingResult::setSource`;
  // no other set of components of the process gets it).
  struct Shared {
    DataManagerPtr dataManager;
    ServicePtr knowledgeService;
    ServicePtr userInfoService;
    int heldGroups = 0;
    std::uint64_t rules = newRulesNumber();
    static std::uint64_t newRulesNumber();
  };
  boost::shared_ptr<Shared> shared{new Shared()};
  // Compiled automata per language; a group's nodes are freed with its last
  // holder (groups are made by `makeGroup`).
  QHash<QString, boost::shared_ptr<DfaGroup>> dfaGroups;
  // The group of the last match call's language, so that a call in the same
  // language makes no look-up in `dfaGroups`. The language is a copy of its
  // own (a caller's text may be raw data it rewrites), compared as text. Let
  // go with the groups (`reset`).
  struct LastGroup {
    QString language;
    boost::shared_ptr<DfaGroup> group;
  };
  LastGroup lastGroup;
  // The fast matcher of one compiled automaton: its table and a matcher kept
  // for the calls (set up once instead of at every call; a call made while it
  // is busy makes one of its own). A copy of the model shares the table and
  // makes its own matcher.
  struct FastMatching {
    FastMatching() = default;
    FastMatching(const FastMatching& other) : table(other.table) {}
    FastMatching& operator=(const FastMatching& other) {
      table = other.table;
      matcher.reset();
      return *this;
    }
    MatchTablePtr table;
    std::shared_ptr<FastMatcher> matcher;
    // The matcher's input, its word list filled again at every call.
    TokenizedInput heard;
    bool busy = false;
  };
  // By start node: made on first use, let go with the groups (`reset`),
  // never archived.
  std::map<const DfaNode*, FastMatching> matchTables;
  Translation translation;
  QHash<QString, MarkovGenerator> markovGenerators;
  // Statistical models per language (see `compileSemanticModel`); shared with
  // the copies of the model, freed with their last holder.
  QHash<QString, boost::shared_ptr<StatisticalSim>> statisticalSims;
  bool phoneticMatching = false;
  bool compiled = false;
  bool loaded = false;
  // The process-wide switches an archive held, applied once its load succeeds.
  bool archivedSemanticModel = false;
  bool archivedMatchingOnly = false;

  // A shared group that frees its automata when the last holder lets go,
  // the rules first forgetting the states they registered in it; counted in
  // `shared` while held.
  boost::shared_ptr<DfaGroup> makeGroup();
  // The same for a group built elsewhere (an archive) over these components.
  boost::shared_ptr<DfaGroup> adoptGroup(DfaGroup* group);

private:
  void xBuildComponents();
  // Lets go of this part's groups and what it keeps of them.
  void xReleaseGroups();
  MatchingResultPtr xMatch(const QString& input, const QString& language, float threshold, const DFA& dfa, int kind,
                           int category);
  void xLogMatchingResult(const MatchingResultPtr& result, qint64 milliseconds, const QString& input);
  // The fast matching of `dfa`, its table built when missing.
  FastMatching& xFastMatching(const DFA& dfa);
  MatchingResultPtr xFilterByTopic(const MatchingResultPtr& result, const QString& topic);
  // The result with the facade's stamp of these rules (taken and handed on
  // by value: moved, no count changes on the match path).
  MatchingResultPtr xStamped(MatchingResultPtr result) const;
  // Whether the result names these rules (or does not tell); logged when not.
  bool xNamesOwnRules(const MatchingResult& result) const;
  void xOutput(ModelRule* rule, const Variables& variables, QList<OutputCommand>& out);
  void xBindVariables(const Variables& variables, QList<OutputCommand>& out);
  // The rule with that id; null, without the manager's error log, otherwise.
  ModelRule* xKnownRule(int id) const;
};

}  // namespace Dialog
}  // namespace ZE
