#pragma once
// Matcher: the abstract base of the input matchers.
//
// Contract:
// - One matcher serves one `match` call over one automaton (not owned) and
//   the model's rule manager; the shared result it returns outlives it.
// - What every automaton-walking matcher shares lives here: the acceptance of
//   the rules at an accepting node (active, not concept rules, outside any
//   concept automaton, exact paths only for exact matchers), the captured
//   variables of a path, its matched text and the printed summary of a result.
// - Captures under "Dialog/ConceptName" get numbered keys from a process-wide
//   counter; every match call starts it again at 1 (so the keys do not depend
//   on earlier calls or on the log level), as does `resultToString`.
// - Nothing here throws or logs. Single-threaded: match calls of the process
//   run one at a time.
#include <QString>
#include <string>

#include "compiler/dfa.h"
#include "compiler/rulemanager.h"
#include "elements/tokenizedinput.h"
#include "matching/matcherstate.h"
#include "matching/matchingresult.h"

namespace ZE {
namespace Dialog {

class DfaLink;
class DfaNode;
class ModelRule;

class Matcher {
public:
  Matcher(const DFA& automaton, const RuleManagerPtr& rules);
  virtual ~Matcher();
  Matcher(const Matcher&) = delete;
  Matcher& operator=(const Matcher&) = delete;

  virtual MatchingResultPtr match(const TokenizedInput& input) = 0;
  // "Matching result: (<1 - best distance>) <matched text>", in UTF-8.
  virtual std::string resultToString(const MatchingResultPtr& result);
  virtual bool isExactMatcher() const { return false; }

  // Captured words are joined without spaces (languages written without them).
  void setWithoutSpaces(bool withoutSpaces) { this->withoutSpaces = withoutSpaces; }
  static void resetConceptCounter();

  // The capture name whose every capture gets a numbered key of its own.
  static const QString& conceptNameVariable();

protected:
  // Records the rules `node` accepts for the path `state` ends; the matched
  // text is `matchedText` when given (a walk that knows it without the
  // state's trace), else made from the trace.
  void xAddNodeRules(const MatchingResultPtr& result, DfaNode* node, const MatcherState& state, float distance,
                     const QString* matchedText = nullptr);
  QList<ModelRule*> xGetNodeRules(DfaNode* node) const;
  // The rule `id` when a path may be accepted for it: held by the manager,
  // active, not a concept's rule; else null.
  ModelRule* xAcceptedRule(int id) const;
  bool xCanAccept(const MatcherState& state) const;
  QString xGetMatchedText(const MatcherState& state) const;
  // The variables of `ruleId` in `captured` (the path's captures replayed),
  // with those of the concepts the path completed.
  Variables xGetVariables(const Captures& captured, const MatcherState& state, int ruleId) const;
  // The captures of walking `link` with `text`: its capture table (inside a
  // concept, the one `MatcherState::capturesOf` gives), its assignment.
  void xCaptureVariables(MatcherState& state, const DfaLink& link, const QString& text);
  void xCaptureEdgeVariables(MatcherState& state, const CaptureTable& table, const QString& text);
  void xCaptureAffectation(MatcherState& state, const DfaLink& link);
  void xAddCapture(MatcherState& state, int ruleId, const QString& name, const QString& words);

  DFA automaton;
  bool withoutSpaces = false;
  RuleManagerPtr rules;

  static int conceptNameCounter;
};

}  // namespace Dialog
}  // namespace ZE
