#pragma once
// The walk state of the automaton matchers.
//
// MatchStep: one step of an alignment (insertion, deletion, substitution or
// match of an element with input words) and its printed forms.
//
// MatchTrace: the steps of one path, kept as a shared chain from the last step
// back to the first, so a state that appends a step shares everything before
// it with the state it was copied from: copying a state and extending its
// trace costs one step, whatever the length of the path.
//
// MatcherState: one partial match: distance, captures, matched-element
// count, the input still to match (for the word walks the position of the
// first heard word left, the words staying with the matcher; the phonetic
// matcher keeps its remaining phonetic text in the input's text), the rules a
// wildcard bound, the concept rules
// completed so far, the trace, the current node and the stack of the concept
// automata entered (where to go back to, and the capture table of the link
// that entered). A value type: all members are shared copy-on-write, so
// copies are cheap.
//
// The words a concept takes are captured exactly as the link entering it
// captures: that link's table travels with the walk and stands for the
// tables of every link inside the concept (nested concepts included); a
// concept entered through a link without captures keeps its links' own
// tables. The walk never writes a table into the shared automaton, so no
// call leaves anything for the next one.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVector>
#include <memory>
#include <vector>

#include "compiler/capturetable.h"
#include "elements/tokenizedinput.h"
#include "matching/matchingresult.h"

namespace ZE {
namespace Dialog {

class DfaNode;
class DlgElement;

class MatchStep {
public:
  enum Operation : int { Insertion = 0, Deletion = 1, Substitution = 2, Match = 3 };

  MatchStep() = default;
  MatchStep(int operation, DlgElement* element, const QString& words, float cost)
      : operation(operation), element(element), words(words), cost(cost) {}

  // "INS e", "DEL w", "SUB w, e" or "MATCH w, e", then " (cost)" with one decimal.
  QString toString() const;
  // Appends the same text to `out`.
  void appendTo(QString& out) const;
  // At least the length of that text (exact when the cost is zero).
  int textSizeBound() const;
  // What the step binds to a variable: the input words for a wildcard, nothing
  // for a dynamic concept or without element, the element's name otherwise.
  QString captureText() const;

  int operation = Match;
  DlgElement* element = nullptr;
  QString words;
  float cost = 0.0f;
};

// TracePool: the storage of the trace steps of one walk, each step's room
// given back when no trace holds it any more and taken again by the next
// step, so a walk that makes and drops many steps asks the heap for blocks
// only. Must outlive every trace that used it; one thread.
class TracePool {
public:
  TracePool() = default;
  ~TracePool();
  TracePool(const TracePool&) = delete;
  TracePool& operator=(const TracePool&) = delete;

  void* take(size_t size);
  void give(void* room, size_t size);

private:
  static constexpr size_t kSlotsPerBlock = 16;
  // `size` rounded up to the alignment every slot keeps.
  static size_t xRounded(size_t size);
  struct Free {
    Free* next;
  };
  size_t slotSize = 0;
  Free* free = nullptr;
  std::vector<char*> blocks;
  size_t usedInLast = kSlotsPerBlock;
};

class MatchTrace {
public:
  void append(const MatchStep& step);
  // The same, the step stored in `pool`.
  void append(const MatchStep& step, TracePool& pool);
  int size() const { return tail ? tail->size : 0; }
  bool isEmpty() const { return !tail; }
  // The last step; null for an empty trace.
  const MatchStep* last() const { return tail ? &tail->step : nullptr; }
  // The steps, first to last.
  QList<MatchStep> toList() const;
  // The same without copying them (valid while the trace lives).
  std::vector<const MatchStep*> steps() const;
  // The same into `out`, which has room for `size()` steps.
  void copySteps(const MatchStep** out) const;

private:
  struct Link {
    MatchStep step;
    std::shared_ptr<const Link> previous;
    int size;
  };
  std::shared_ptr<const Link> tail;
};

// The variables captured per rule id.
using Captures = QHash<int, Variables>;

// CaptureLog: the captures of one path as a shared chain of capture events,
// last first (as the trace): a state that captures shares every earlier event
// with the state it was copied from, so a capture costs one event whatever
// the number of rules and captures before it. The variables of a rule are
// made only when a match needs them (`replay`).
class CaptureLog {
public:
  // Every rule of `table` captures `words` under the decimal text of its mark.
  void addTable(const CaptureTable& table, const QString& words);
  // Rule `ruleId` captures `words` under `name`; the value is stored under
  // `key` (a numbered key replaces `name` when they differ).
  void addOne(int ruleId, const QString& name, const QString& key, const QString& words);
  bool isEmpty() const { return !tail; }
  // The variables of the rules `ruleIds` after every event in order: a value
  // captured again is extended (with a space unless `withoutSpaces`).
  Captures replay(const QSet<int>& ruleIds, bool withoutSpaces) const;

private:
  struct Event {
    CaptureTable table;
    int ruleId;
    QString name;
    QString key;
    QString words;
    std::shared_ptr<const Event> previous;
  };
  std::shared_ptr<const Event> tail;
};

class MatcherState {
public:
  // (distance + 2) * 0.1 / (element count + 0.1), in single precision.
  float score() const { return score(distance, elementCount); }
  static float score(float distance, int elementCount) {
    return (distance + 2.0f) * 0.1f / (static_cast<float>(elementCount) + 0.1f);
  }
  // Enters a concept automaton at `start` through a link whose capture table
  // (as `capturesOf` reads it) is `entering`; the walk goes on at
  // `returnNode` when it leaves it.
  void pushConcept(DfaNode* start, DfaNode* returnNode, const CaptureTable& entering);
  // Leaves the innermost concept automaton: the rules accepted at the current
  // node count as completed concepts. Nothing outside a concept.
  void popConcept();
  bool isInConcept() const { return !returnStack.isEmpty(); }
  // The capture table of a link walked now whose own table is `own`: the
  // entering link's inside a concept entered through a capturing link.
  const CaptureTable& capturesOf(const CaptureTable& own) const {
    return returnStack.isEmpty() || returnStack.constLast().captures.isEmpty() ? own : returnStack.constLast().captures;
  }
  int conceptDepth() const { return returnStack.size(); }
  // True when the last step's element is a wildcard.
  bool lastStepIsWildcard() const;

  // A walk starts below zero: a cost-free path over k elements scores
  // 0.1 / (k + 0.1).
  static constexpr float kStartDistance = -1.0f;
  float distance = kStartDistance;
  CaptureLog captures;
  int elementCount = 0;
  TokenizedInput input;
  // The first heard word still to match (word walks).
  int position = 0;
  QSet<int> wildcardRules;
  QSet<int> completedConcepts;
  MatchTrace trace;
  DfaNode* node = nullptr;
  bool lowPriority = false;
  bool exact = false;
  QString context;
  struct ConceptEntry {
    DfaNode* returnNode;
    CaptureTable captures;
  };
  QVector<ConceptEntry> returnStack;
};

}  // namespace Dialog
}  // namespace ZE
