#pragma once
// ApproximateMatcher: matches an input against a whole automaton with an edit
// distance. One breadth-first pass over the automaton aligns the input words
// with the element sequences of its paths: each node gets a column of n + 1
// states, entry i being the best alignment of the first i words with a path
// to the node; deleted input words, skipped elements and mismatching pairs
// cost (process-wide values handed over by the model), wildcards pair with any
// word. A node is accepted when its full-input alignment, divided by the number
// of matched elements, is below 1 - threshold; that quotient is the distance
// recorded.
//
// Contract:
// - A node's column is final when the node is visited; improvements that
//   reach a node already visited would change nothing, so they are not made,
//   and a visited node's column is dropped: memory is the columns of the
//   nodes reached but not yet visited.
// - A self-loop is relaxed in place, so a trailing wildcard loop absorbs any
//   number of words.
// - An updated entry takes the whole state of the entry it comes from (trace,
//   captures, count, markers, context), then the step.
// - Time is O(links x words); nothing throws. The result text is logged only on
//   "Dialog.ApproximateMatcher.personalData".
#include <QList>
#include <QSet>
#include <QVector>
#include <unordered_map>

#include "compiler/dfavisitor.h"
#include "matching/matcher.h"

namespace ZE {
namespace Dialog {

class DlgElement;

class ApproximateMatcher : public Matcher, public DfaVisitor {
public:
  struct Costs {
    float deletion = 1.0f;
    float insertion = 1.0f;
    float substitution = 1.0f;
    float wildcard = 0.0f;
  };

  ApproximateMatcher(const DFA& automaton, const RuleManagerPtr& rules, float threshold);
  ~ApproximateMatcher() override;

  MatchingResultPtr match(const TokenizedInput& input) override;
  void visit(DfaNode* node) override;

  void setCosts(const Costs& values) { costs = values; }
  const Costs& getCosts() const { return costs; }

  float deletionCost(DlgElement* word) const;
  float insertionCost(DlgElement* element) const;
  float substitutionCost(DlgElement* element, DlgElement* word) const;

private:
  using Column = QVector<MatcherState>;

  void xInit(const QList<DlgElement*>& words);
  void xStartColumn();
  void xRelaxSelfLoops(DfaNode* node, Column& column);
  void xAcceptNode(DfaNode* node, const Column& column);
  void xRelaxLinks(DfaNode* node, Column& column);
  void xRelax(Column& source, Column& target, const DfaLink& link);
  void xUpdate(const MatcherState& from, MatcherState& to, const DfaLink& link, float candidate,
               const MatchStep& step, bool counting);

  QList<DlgElement*> words;
  float wordCount = 0.0f;
  std::unordered_map<DfaNode*, Column> columns;
  QSet<DfaNode*> visited;
  float threshold;
  MatchingResultPtr result;
  Costs costs;
};

}  // namespace Dialog
}  // namespace ZE
