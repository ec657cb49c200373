#pragma once
// Lexicon probes: whether an automaton has any word at all, as its lexicon
// (`NFA::getLexicon`, `DFA::getLexicon`) would tell, but stopping at the
// first word found instead of collecting every one. Concepts count with the
// words of their compiled automaton; each concept is looked into once, so
// concepts that lead back to themselves end.
namespace ZE {
namespace Dialog {

class DFA;
class NFA;

bool hasLexicon(const NFA* nfa);
bool hasLexicon(const DFA& dfa);

}  // namespace Dialog
}  // namespace ZE
