#pragma once
// The working part of Stemmer: the lemma table, the language kind, and the
// Snowball stemmer and morphological analyser it owns (both released with it).
#include <QString>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

struct sb_stemmer;
namespace MeCab {
class Tagger;
}

namespace ZE {
namespace Dialog {

class StemmerPrivate {
public:
  enum Kind { NoLemmas = 0, English = 1, French = 2 };

  explicit StemmerPrivate(const std::string& language);
  ~StemmerPrivate();
  StemmerPrivate(const StemmerPrivate&) = delete;
  StemmerPrivate& operator=(const StemmerPrivate&) = delete;

  void stemSentence(const std::string& sentence, std::vector<std::string>& words);
  void lemmatize(QString& word, QString& out) const;

  // Stems a file line by line (lower-cased bytes) with `stemmer` and appends
  // the stems, without separator, to `out`.
  static void stemFile(sb_stemmer* stemmer, FILE* file, QString& out);

  std::map<QString, QString> lemmas;
  int kind = NoLemmas;
  sb_stemmer* snowball = nullptr;
  MeCab::Tagger* tagger = nullptr;

private:
  static std::map<QString, QString> xLoadLemmas(const std::string& language);
  static MeCab::Tagger* xCreateTagger();
  void xSplitWithTagger(const std::string& sentence, std::vector<std::string>& words) const;
};

}  // namespace Dialog
}  // namespace ZE
