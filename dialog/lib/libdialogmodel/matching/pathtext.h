#pragma once
// PathText: the matched text of a path of the fast matcher's table walk,
// kept as the path's steps and written when a reader asks for it (most
// callers never do).
//
// Contract:
// - Filled by `restart` and the `add...` steps, then read through `write`; the text
//   is what the general walk's trace prints (`Matcher::xGetMatchedText`):
//   every step a match at no cost, a wildcard step right after another
//   left out.
// - A plain word step names its word by the table's number (the table
//   spells it); every other name the step needs (a wildcard's own name,
//   the heard word it took, the punctuation a step absorbed) is copied in.
//   It holds the table, so a result that keeps it may outlive the matcher,
//   its call and the heard input.
// - Changed only by its filler while nobody else holds it; read on one
//   thread at a time.
#include <QString>
#include <boost/container/small_vector.hpp>
#include <vector>

#include "matching/matchingresult.h"
#include "matching/matchtable.h"

namespace ZE {
namespace Dialog {

class PathText : public MatchedTextWriter {
public:
  // Empties the steps; the words are numbers of `table`'s.
  void restart(const MatchTablePtr& table);
  // Adds a step: the table's word `word`, or (-1) a wildcard named `name`
  // that took the heard word `heardWord`; then the heard words the step
  // absorbed after it (`addAbsorbed`).
  void addWordStep(int word);
  void addWildcardStep(const QString& name, const QString& heardWord);
  void addAbsorbed(const QString& heardWord);

  QString write() const override;

private:
  // One step: its word (-1: a wildcard, whose name and heard word are
  // `texts[first]` and `texts[first + 1]`), then `absorbed` heard words.
  struct Step {
    int word;
    int first;
    int absorbed;
  };
  MatchTablePtr table;
  boost::container::small_vector<Step, 16> steps;
  std::vector<QString> texts;
};

}  // namespace Dialog
}  // namespace ZE
