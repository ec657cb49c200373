#pragma once
// RuleGrammarWriter: the grammar text of one rule body, written step by step
// as the model builder walks the rule's structure (the same groups as the
// rule's automaton). The speech recogniser's grammar writer implements it
// above the compiler (generation/bnfbuilder); the builder sees only this.
//
// Contract:
// - Group kinds: 0 a quoted group, 1 alternatives, 2 optional alternatives,
//   3 a plain sequence (the body's top level, open from the start). Every
//   `openGroup` is matched by a `closeGroup` of the same kind.
// - `getBnf` hands over the body so far; `restart` forgets it, so the next
//   body starts at the top level with nothing written.
#include <QString>

namespace ZE {
namespace Dialog {

class RuleGrammarWriter {
public:
  // Whether `name` can name a rule or group of the grammar: a ";" ends a
  // statement there, and the format has no escape for it.
  static bool fitsName(const QString& name) { return !name.contains(QLatin1Char(';')); }

  enum GroupKind : int { Quoted = 0, Alternatives = 1, Optional = 2, Sequence = 3 };

  virtual ~RuleGrammarWriter();

  virtual void openGroup(int kind, bool repeat) = 0;
  // One item; an empty word is ignored.
  virtual void addWord(const QString& word) = 0;
  virtual void closeGroup(int kind) = 0;
  // The body so far.
  virtual const QString& getBnf() = 0;
  // Back to the top level with nothing written.
  virtual void restart() = 0;
};

}  // namespace Dialog
}  // namespace ZE
