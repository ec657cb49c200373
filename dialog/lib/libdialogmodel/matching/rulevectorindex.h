#pragma once
// The rule vector index: rule word sets, the vector index each distinct set
// gets, and the snapshot file of rule vectors.
//
// Snapshot ("index", "newindex"): records of four lines, in ascending vector
// index: the index; the ids of the rules sharing the vector, ascending; the
// sorted distinct words of those rules; the vector's values (six significant
// digits). Values are separated by single spaces; no line ends with a space.
// A reader keys each record by its word set (later records win) and stops at
// the first record whose first line is not a number, or that is incomplete.
// The loaders read through the checking variant, which refuses such a stop
// unless only blank lines are left.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace ZE {
namespace Dialog {

using WordSet = std::vector<std::string>;
using RuleWordTable = std::map<int, WordSet>;
using SnapshotTable = std::map<WordSet, std::vector<double>>;

// Word → number of rules whose word list holds it.
std::map<std::string, int> count_rule_words(const RuleWordTable& rules);

// Gives each distinct set of kept words (words the counts lack or count above
// `threshold`) a vector index, numbered by first appearance in ascending rule
// id; sets the rule's entry of `ruleIndex` and records the first rule of each
// set with its kept words in `representatives`. Empty word lists get nothing.
void assign_vector_indices(const std::map<std::string, int>& counts, const RuleWordTable& rules, int threshold,
                           std::map<int, int>& ruleIndex, RuleWordTable& representatives);

SnapshotTable read_snapshot(const std::string& path);
// The same, refusing (false, with a level-2 log naming the file and line, and
// `snapshot` untouched) a file holding a vector of another length than
// `length`, or one whose reading stops with lines left that are not blank
// (a blank line before a record, a record cut short, a line that is no index).
bool read_snapshot(const std::string& path, size_t length, SnapshotTable& snapshot);

// Writes one record per vector index that `ruleIndex` uses and that is a
// position of `vectors`; the words are those of the group's first rule that
// `ruleWords` holds. False (with a level-2 log) when the file cannot be written.
bool save_index(const std::vector<std::vector<double>>& vectors, const RuleWordTable& ruleWords,
                const std::map<int, int>& ruleIndex, const std::string& path);

}  // namespace Dialog
}  // namespace ZE
