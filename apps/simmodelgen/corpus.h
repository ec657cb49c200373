#pragma once
// The generator's corpus: "<rule id> <sentence>" lines; a line whose first
// character is '#' is a comment and a line of white space only is skipped.
// A rule may have several sentences.
//
// A sentence's words are separated by any white space the model's files are
// read back with (blanks, tabs, the CR of a CR LF line end): it is kept with
// its words joined by single spaces, so no word the stemmer makes of it holds
// white space.
#include <map>
#include <string>
#include <vector>

struct Corpus {
  std::map<int, std::vector<std::string>> rules;  // rule id → its sentences, in file order
  std::map<int, std::vector<int>> lines;          // rule id → the line number of each sentence
};

// False, with a message on standard error naming the file (and the line),
// when the file cannot be read, a line does not start with a rule id, or the
// file holds no rule.
bool readCorpus(const std::string& path, Corpus& corpus);

// True when the model's readers would split `word` (it holds white space).
bool holdsWhiteSpace(const std::string& word);
