/*
 * Forwards each call to a StemmerPrivate built for the language at construction. lemmatizeWord
 * converts the word to QString and back because the lemma table is keyed by QString.
 */
#include "stemmer.h"

#include <QString>

#include "stemmerprivate.h"

namespace ZE {
namespace Dialog {

Stemmer::Stemmer(std::string language)
    : language_(std::move(language)), d(new StemmerPrivate(language_)) {}

Stemmer::~Stemmer() = default;

void Stemmer::stemSentence(const std::string& sentence, std::vector<std::string>& words) {
  d->stemSentence(sentence, words);
}

void Stemmer::lemmatizeWord(const std::string& word, std::string& out) {
  QString in = QString::fromStdString(word);
  QString lemma;
  d->lemmatize(in, lemma);
  out = lemma.toStdString();
}

}  // namespace Dialog
}  // namespace ZE
