/*
 * Reads a rule corpus: each line that is neither blank nor starts with '#' gives an integer rule
 * id and a sentence, stored under that id with its line number beside it.
 */
#include "corpus.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <locale>
#include <sstream>

#include "matching/classiclocale.h"

namespace {

// The model's files are read in the classic locale: its white space is the
// one that separates words.
bool isWhiteSpace(char c) { return std::isspace(c, std::locale::classic()); }

// Reads the words left after the id and joins them with single spaces, so "a\tb  c\r" becomes "a b
// c".
std::string joinedWords(std::istream& fields) {
  std::string sentence, word;
  while (fields >> word) {
    if (!sentence.empty()) sentence += ' ';
    sentence += word;
  }
  return sentence;
}

}  // namespace

bool holdsWhiteSpace(const std::string& word) { return std::any_of(word.begin(), word.end(), isWhiteSpace); }

bool readCorpus(const std::string& path, Corpus& corpus) {
  std::ifstream in(path);
  if (!in) {
    std::cerr << "cannot read the corpus " << path << "\n";
    return false;
  }
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    // An empty line passes all_of, so line[0] is read only on a non-empty line.
    if (std::all_of(line.begin(), line.end(), isWhiteSpace) || line[0] == '#') continue;
    std::istringstream fields(line);
    ZE::Dialog::inClassicLocale(fields);
    int id;
    if (!(fields >> id)) {
      std::cerr << path << ":" << lineNumber << ": a line starts with a rule id\n";
      return false;
    }
    // A repeated id appends, which keeps rules and lines in step index by index.
    corpus.rules[id].push_back(joinedWords(fields));
    corpus.lines[id].push_back(lineNumber);
  }
  if (corpus.rules.empty()) {
    std::cerr << path << ": the corpus holds no rule\n";
    return false;
  }
  return true;
}
