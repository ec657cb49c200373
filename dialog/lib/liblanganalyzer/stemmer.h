#pragma once
// Stemmer: turns a sentence of one language into the words the statistical
// similarity model counts.
//
// "enu" and "frf": the sentence is split at every space and apostrophe
// (empty parts kept) and each part is replaced by its lemma from the
// language's lemma table ("lemmatizer/<lang>/lemma" in the data paths; a word
// the table lacks stays as it is). "jpj": the morphological analyser splits
// the sentence and each word becomes its base form. Any other language: the
// whole sentence is one word (nothing for an empty sentence).
//
// The lemma table is read once, at construction. A missing table or a missing
// analyser dictionary leaves the stemmer working with words unchanged. Words
// are compared as they are: nothing is case-folded. One thread at a time; not
// copyable.
#include <memory>
#include <string>
#include <vector>

namespace ZE {
namespace Dialog {

class StemmerPrivate;

class Stemmer {
public:
  explicit Stemmer(std::string language);
  ~Stemmer();
  Stemmer(const Stemmer&) = delete;
  Stemmer& operator=(const Stemmer&) = delete;

  // Appends the words of the UTF-8 sentence to `words` (not cleared).
  void stemSentence(const std::string& sentence, std::vector<std::string>& words);
  // The lemma of one UTF-8 word (the word itself when the table lacks it).
  void lemmatizeWord(const std::string& word, std::string& out);

  const std::string& language() const { return language_; }

private:
  std::string language_;
  std::unique_ptr<StemmerPrivate> d;
};

}  // namespace Dialog
}  // namespace ZE
