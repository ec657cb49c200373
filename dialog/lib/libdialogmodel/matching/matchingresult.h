#pragma once
// MatchingResult: the outcome of one match call.
//
// Contract:
// - Holds every accepted (priority, distance, rule) triple, ranked by priority
//   (higher first), then distance (lower first), then insertion order, with
//   per rule the captured variables, the matched text, the number of matched
//   elements and whether a wildcard bound its variables. A matched text may
//   be recorded as a writer (`MatchedTextWriter`), which writes it each time
//   it is read; the result holds the writer.
// - A rule is recorded again only at a strictly better distance; the older
//   entry stays, so a rule may be listed more than once.
// - `getRule` picks once, at random (Qt's process-wide generator), among the
//   rules of the best (priority, distance) and keeps that pick for good.
// - Rules are not owned. Reading an empty result gives neutral values (null,
//   -1, -1.0, empty, 0, false); nothing throws or logs.
// - A result may carry the number of the rules it names (`setSource`, which
//   the model facade stamps on each result it answers), so that a reader can
//   tell it from a result of other rules without reading them; 0 when the
//   caller filled it. A merge with a result of other rules names none.
// - Held through a shared pointer; filled and read on one thread.
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <boost/container/small_vector.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <memory>
#include <vector>

namespace ZE {
namespace Dialog {

class Rule;
class MatchingResult;

using MatchingResultPtr = boost::shared_ptr<MatchingResult>;
using Variables = QHash<QString, QString>;

// Writes a matched text when a reader asks for it: a matcher records what it
// needs to spell the text and leaves the writing to readers, which most
// callers never are. Must not change while a result holds it.
class MatchedTextWriter {
public:
  virtual ~MatchedTextWriter() = default;
  virtual QString write() const = 0;
};
using MatchedTextWriterPtr = std::shared_ptr<const MatchedTextWriter>;

class MatchingResult {
public:
  // -priority -> distance -> rules in insertion order.
  using Ranking = QMap<int, QMap<float, QList<Rule*>>>;

  MatchingResult() = default;
  // Back to what a new result holds (every member below).
  void clear();

  // The rules this result names, by the number their holder gave (0: not
  // told; `kMixedSource`: rules of more than one holder).
  static constexpr std::uint64_t kMixedSource = ~std::uint64_t(0);
  void setSource(std::uint64_t rules) { source = rules; }
  std::uint64_t getSource() const { return source; }

  // Records one candidate unless the rule already holds a distance that is not
  // greater than `distance`. Empty `variables` keep the stored ones.
  void addResult(int priority, float distance, Rule* rule, const Variables& variables, bool wildcardBound,
                 int elementCount, const QString& text, const QString& context);
  // The same without variables, wildcard or context, the text written by
  // `text` when read.
  void addResult(int priority, float distance, Rule* rule, int elementCount, const MatchedTextWriterPtr& text);
  // Appends the rule under (priority, distance) and nothing else.
  void xAddRule(int priority, float distance, Rule* rule);
  // True (and the distance stored) when the rule has no distance yet or a
  // greater one.
  bool xIsBetterDistance(Rule* rule, float distance);
  // Takes the other result's lists per (priority, distance) and the data of
  // their rules; the best distances and the chosen rule stay.
  void merge(const MatchingResultPtr& other);

  bool isEmpty() const { return entries.empty(); }
  Rule* getRule();
  int getRuleId();
  float getBestDistance() const;
  QString getText();
  int getElementCount();
  bool hasWildcardVariables();
  Variables getVariables();
  Variables getRuleVariables(Rule* rule) const;
  QString getContext() const { return context; }
  Ranking getResults() const;
  // Every rule in ranking order, duplicates included.
  QList<Rule*> getRules() const;
  int count() const { return getRules().size(); }
  bool contains(Rule* rule) const { return getRules().contains(rule); }
  // The rules of the highest priority, with their matched texts.
  QList<QPair<Rule*, QString>> getRuleTexts() const;
  // False when empty or when a value of the chosen rule contains "<...>".
  bool hasResolvedVariables();

private:
  // One recorded candidate: the negated priority, the distance, the rule.
  struct Entry {
    int key;
    float distance;
    Rule* rule;
  };
  // What is known of one rule, kept together so that recording a candidate
  // touches one record.
  struct RuleData {
    Rule* rule = nullptr;
    float bestDistance = 0.0f;
    bool hasDistance = false;
    bool wildcardBound = false;
    int elementCount = 0;
    // The matched text: `textWriter`'s when there is one.
    QString text;
    MatchedTextWriterPtr textWriter;
    Variables variables;
  };
  static QString xTextOf(const RuleData& data) { return data.textWriter ? data.textWriter->write() : data.text; }
  // Most results hold a rule or two: records are found by a plain search
  // until there are this many, then through an index.
  static constexpr size_t kIndexedFrom = 16;

  const RuleData* xData(Rule* rule) const;
  RuleData& xDataFor(Rule* rule);
  // The entries in ranking order: by key, then distance, then as recorded
  // (the order of the ranking's maps and lists).
  std::vector<Entry> xRanked() const;
  // True when the two distances are one key of the ranking's distance map.
  static bool xSameDistance(float a, float b) { return !(a < b) && !(b < a); }

  Rule* chosen = nullptr;
  std::uint64_t source = 0;
  // Every candidate as recorded; the ranking is made from them when read.
  // Room for the usual one or two inside the result.
  boost::container::small_vector<Entry, 4> entries;
  boost::container::small_vector<RuleData, 2> ruleData;
  QHash<Rule*, int> ruleIndex;
  QString context;
};

}  // namespace Dialog
}  // namespace ZE
