#pragma once
// FastMatcher: the exact matcher. Walks the automaton depth-first along the
// input: each link's element must consume the next input words (punctuation
// that follows is absorbed into them), concept links descend into the
// concept's own automaton, and the rules of the nodes reached with the whole
// input consumed are accepted, deeper matches first. The distance recorded is
// the state's score, so longer exact paths rank better.
//
// FastApproximateMatcher and EventMatcher share this walk (`xTraverse`,
// `xIsComplete`, `xPrepareInput` and `xMatchElement` are their hooks), and so
// does the phonetic matcher's walk, through the limits below.
//
// Bounded on any input and any model: a walk takes at most `stepBudget` steps
// (node visits) per call, goes at most `kMaxWalkDepth` steps deep and enters
// at most `kMaxConceptDepth` nested concept automata (a concept that contains
// itself). Past a limit the walk skips what is left, keeps what it found and
// logs one warning per call on "Dialog.FastMatcher".
//
// The heard words are shared by every state of a walk: a state holds the
// position of its first word still to match (elements consume words from the
// front only). Nodes with several links are read through their link index
// (DfaLinkIndex), and a concept automaton is entered only when its start can
// take the next word (or is more than plain words); both assume that a plain
// word link takes a word only through the word's own comparison
// (`DlgWord::takes`), which the walks here call directly.
//
// With the automaton's MatchTable (`setTable`, FastMatcher's own walk only),
// the nodes the start reaches through plain words are walked through the
// table: the words that take each heard word are found by the table (which
// remembers them per heard element), a node's plain word links by word
// number, and no walk state is made but for the node's other links (followed
// by the general walk from the state the path makes) or for rules accepted
// on a path that captures (a path without captures records its rules from
// its distance and element count, and its matched text as a `PathText`,
// written only when read). Whether a target is active and the rules
// it accepts are the table's answers, and a plain word or wildcard link is
// read only when a path through it that captures is accepted. Same steps in the same order, same answers: the
// table only changes how the links that take a word are found. When the
// automaton changed under the table (or during the call), or a heard word is
// not ASCII, the call takes the general walk.
//
// The heard sentence and the matched text are logged (level 4) only on the
// class's "personalData" category.
#include <boost/container/small_vector.hpp>
#include <memory>
#include <vector>

#include "matching/dfalinkindex.h"
#include "matching/matcher.h"
#include "matching/matchtable.h"
#include "matching/pathtext.h"

namespace ZE {
namespace Dialog {

class FastMatcher : public Matcher {
public:
  static constexpr int kDefaultStepBudget = 100000;
  static constexpr int kMaxConceptDepth = 32;
  static constexpr int kMaxWalkDepth = 512;

  FastMatcher(const DFA& automaton, const RuleManagerPtr& rules);
  ~FastMatcher() override;

  MatchingResultPtr match(const TokenizedInput& input) override;
  bool isExactMatcher() const override { return true; }

  // Node visits allowed per match call (<= 0: no budget).
  void setStepBudget(int steps) { stepBudget = steps; }
  // Reads nodes with several links through their index and enters a concept
  // only when its start may take the next word (on by default; off only to
  // compare with the walk that tries every link).
  void setLinkIndex(bool on) { linkIndex = on; }
  // True when the last call stopped at a limit.
  bool hitLimit() const { return limitHit || conceptCapped; }
  // The automaton's table (null: none); kept for the matcher's calls.
  void setTable(const MatchTablePtr& matchTable) { table = matchTable; }

protected:
  virtual void xTraverse(MatcherState& state, bool fromConcept);
  // True when a path that stops with `position` words matched may accept.
  virtual bool xIsComplete(int position) const { return position >= heardCount; }
  virtual void displayLog();
  virtual void xPrepareInput(const TokenizedInput& input);
  // Lets `element` take words from `position` on (moved past them), with
  // the punctuation that follows them.
  virtual bool xMatchElement(DlgElement* element, int& position, QString& words, float& cost);
  // The element's own consumption of the words from `position` on: a plain
  // word compares the next word in place, any other element consumes a list.
  bool xConsume(DlgElement* element, int& position, QString& words, float& cost);
  // True when the plain word `element` takes the word at `position` (kept
  // in `taken` for the consumption that follows).
  bool xPlainWordTakes(DlgElement* element, int position);

  // Starts a call: an empty result (the last one again once its caller let
  // go of it), the counters at zero, `heard` the words.
  // The words are read in place: `words` must outlive the call.
  void xStartCall(const QList<DlgElement*>& words);
  void xStartCall();
  // Counts one node visit at `depth`; false (and a warning, once) past a limit.
  bool xEnterNode(int depth) {
    if (limitHit || (stepBudget > 0 && steps >= stepBudget) || depth > kMaxWalkDepth)
      return xStopAtLimit(depth);
    ++steps;
    return true;
  }
  // False; the first time in a call, the limit is told.
  bool xStopAtLimit(int depth);
  // False (and a warning, once) when a concept may not be entered any deeper.
  bool xMayEnterConcept(const MatcherState& state);
  // For a concept link (type 5 or 6): walks the concept's automaton, when it
  // has one and the nesting allows, coming back to the link's target; false
  // for any other link.
  bool xFollowConcept(MatcherState& state, const DfaLink& link);
  // Follows one link of the state's node: its element takes words (or a
  // concept's automaton is walked), the walk goes on from its target and the
  // target's rules are accepted when the path is complete.
  void xFollowLink(MatcherState& state, const DfaLink& link, size_t linkCount);
  // Sets the state a link's element leaves: low priority, exact or context.
  static void xApplyMarker(MatcherState& state, DlgElement* element);

  // Counts the depth of the walk for the length of one node visit.
  class DepthGuard {
  public:
    explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }

  private:
    int& depth_;
  };

  // Holds the steps of this matcher's walks: every state of a walk is gone
  // before `match` returns.
  TracePool tracePool;
  MatchingResultPtr result;
  bool skipWildcardAlternatives = false;
  bool noRetryAfterWildcard = false;

  // The heard words of the call, the index keys of the word at each position
  // (made on first use) and the list of the words from a position on that
  // elements other than plain words consume (`xWordsFrom`).
  struct Position {
    bool keysMade = false;
    DfaLinkIndex::Keys keys;
    // The table's words that take the word here: the table's takers
    // `first` to `first + count - 1` (table road only).
    int takersFirst = 0;
    int takersCount = 0;
    // The position after the word here and the punctuation that follows it
    // (table road only).
    int next = 0;
  };
  const DfaLinkIndex::Keys& xKeysAt(int position);
  QList<DlgElement*>& xWordsFrom(int position);
  const QList<DlgElement*>* heard = nullptr;
  int heardCount = 0;
  QList<DlgElement*> rest;
  bool restMade = false;
  // True while walking the heard words (not the phonetic text).
  bool walkingWords = false;
  // Room for the usual short inputs inside the matcher: a call asks the heap
  // for none of these.
  boost::container::small_vector<Position, 16> positions;

  // The table road: true when every heard word is one the table can look
  // up; the takers of each position found.
  bool xTableTakes();
  // Visits table node `index` at `position`, as `xTraverse` visits its node
  // with the path walked so far.
  void xTableVisit(int index, int position);
  struct TableCandidate;
  // Follows one plain word or wildcard link of table node `index` at
  // `position`: the path goes on from its target, whose rules are accepted
  // when the path is complete.
  void xTableStep(int index, int position, const TableCandidate& candidate);
  // The walk state at `node` after the path walked so far (its trace only
  // `withTrace`).
  MatcherState xStateOfPath(DfaNode* node, int position, bool withTrace);
  // Records the rules `node` accepts at the end of the path walked so far.
  void xAcceptPath(int index, int position);

  // One step of the table walk: the table node and the place of the link
  // among its links (the link, its element and capture table read only when
  // a path that captures is accepted), the table's number of its word (-1
  // for a wildcard), the heard words it took and the absorbed punctuation
  // [from, to), its cost, whether its element is the wildcard, whether its
  // link captures.
  struct PathStep {
    int node;
    int link;
    int word;
    int from;
    int to;
    float cost;
    bool wildcard;
    bool captures;
  };
  const DfaLink& xStepLink(const PathStep& step) const;
  // The words a step took: the word's name and the punctuation after it.
  QString xPathStepWords(const PathStep& step) const;
  // Records the path walked so far into `text`.
  void xRecordPath(PathText& text) const;
  // The matched text of the path walked so far.
  QString xPathText();
  // The path walked so far as a text written when read (`pendingText`,
  // again once no result holds it).
  const MatchedTextWriterPtr& xPendingPathText();
  MatchTablePtr table;
  boost::container::small_vector<PathStep, 16> path;
  PathText ownPathText;
  MatchedTextWriterPtr pendingText;
  PathText* pendingPath = nullptr;
  // The links of the visits under way that take the next word, a stack: the
  // link, the taker it was found by (or what else it is), its target's
  // number, whether it captures.
  struct TableCandidate {
    static constexpr int kWildcard = -1;
    static constexpr int kOther = -2;
    int link;
    int taker;
    int target;
    bool captures;
  };
  boost::container::small_vector<TableCandidate, 32> tableScratch;
  // The automaton changed under the table: the call starts again without it.
  bool tableGaveUp = false;

  bool linkIndex = true;
  // The candidate links of the visits under way, a stack (one run per visit).
  std::vector<int> scratch;
  // The last plain word that took a word, where, and at what cost.
  struct Taken {
    const DlgElement* element = nullptr;
    int position = -1;
    float cost = 0.0f;
  };
  Taken taken;
  int stepBudget = kDefaultStepBudget;
  int steps = 0;
  int depth = 0;
  bool limitHit = false;
  bool conceptCapped = false;
};

}  // namespace Dialog
}  // namespace ZE
