/*
 * Sets up, per language code, either a Snowball stemmer with a lemma table (enu, frf) or a MeCab
 * tagger (jpj). stemSentence picks its splitting road by which of these exist. In stemSentence the
 * Snowball stemmer only serves as a flag: sentences are split and lemmatised, never stemmed.
 * Actual stemming happens only in stemFile, which takes its stemmer as an argument.
 */
#include "stemmerprivate.h"

#include <QFile>
#include <QTextStream>
#include <cctype>
#include <libstemmer.h>
#include <mecab.h>

#include "xu/bytepathfile.h"
#include "xu/logstream.h"
#include "xu/path.h"

namespace ZE {
namespace Dialog {
namespace {

xu::log::CategoryHandle kLog = xu::log::addCategory("LibStemmer");

const char* const kDictionaryFolder = "data/ipadic/";

}  // namespace

StemmerPrivate::StemmerPrivate(const std::string& language) {
  // If sb_stemmer_new fails, snowball stays null but kind is still set, which sends stemSentence
  // to its plain space split.
  if (language == "enu") {
    snowball = sb_stemmer_new("english", "UTF_8");
    lemmas = xLoadLemmas(language);
    kind = English;
  } else if (language == "frf") {
    snowball = sb_stemmer_new("french", "UTF_8");
    lemmas = xLoadLemmas(language);
    kind = French;
  } else if (language == "jpj") {
    tagger = xCreateTagger();
  } else {
    // kind stays NoLemmas and both pointers stay null, so stemSentence answers the whole sentence
    // as one word.
    XU_LOG_ERROR(kLog) << "Unsupported language";
  }
}

StemmerPrivate::~StemmerPrivate() {
  if (snowball) sb_stemmer_delete(snowball);
  delete tagger;
}

std::map<QString, QString> StemmerPrivate::xLoadLemmas(const std::string& language) {
  std::map<QString, QString> table;
  // Any language other than frf reads the English table; only enu and frf reach this point.
  const std::string name = language == "frf" ? "lemmatizer/frf/lemma" : "lemmatizer/enu/lemma";
  const std::string path = xu::path::findData("dialog", name, false);
  // A data folder's name need not be text: the table is opened by its bytes.
  QFile file;
  if (path.empty() || !xu::openForReading(file, path, QIODevice::Text)) return table;
  // Tables are UTF-8 whatever the locale; a byte-order mark still selects
  // its own encoding.
  QTextStream in(&file);
  in.setCodec("UTF-8");
  in.setAutoDetectUnicode(true);
  while (!in.atEnd()) {
    // Lines alternate between a word and its lemma, and a word listed twice keeps its later lemma.
    // An odd last word has no lemma line; readLine then answers a null string, and the word maps
    // to an empty lemma.
    QString word = in.readLine();
    QString lemma = in.readLine();
    table[word] = lemma.isNull() ? QString("") : lemma;
  }
  return table;
}

MeCab::Tagger* StemmerPrivate::xCreateTagger() {
  std::string folder = xu::path::findData("dialog", kDictionaryFolder, false);
  XU_LOG_INFO(kLog) << "[" << folder << "]";
  if (folder.empty()) {
    XU_LOG_ERROR(kLog) << "ModelImpl::open dictionary folder " << kDictionaryFolder << " not found";
    return nullptr;
  }
  // The argument-vector form keeps a folder name with spaces in one piece.
  std::string rcFile = folder + (folder.back() == '/' ? "" : "/") + "dicrc";
  std::vector<std::string> args = {"mecab", "-d", folder, "-r", rcFile};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(&arg[0]);
  MeCab::Tagger* created = MeCab::createTagger(static_cast<int>(argv.size()), argv.data());
  if (!created) {
    XU_LOG_ERROR(kLog) << "ModelImpl::open " << MeCab::getLastError();
  }
  return created;
}

void StemmerPrivate::lemmatize(QString& word, QString& out) const {
  // word is replaced in place, so the caller's string also holds the lemma afterwards.
  if (kind != NoLemmas) {
    auto found = lemmas.find(word);
    if (found != lemmas.end()) word = found->second;
  }
  out = word;
}

void StemmerPrivate::stemSentence(const std::string& sentence, std::vector<std::string>& words) {
  if (snowball) {
    // Split at every space and apostrophe, keeping empty parts.
    const QString text = QString::fromUtf8(sentence.data(), static_cast<int>(sentence.size()));
    int start = 0;
    // Running up to i == size treats the end of the text as a final separator, so the last part is
    // emitted too. Example: "it's  ok" gives it, s, an empty word, ok. An empty sentence gives one
    // empty word.
    for (int i = 0; i <= text.size(); ++i) {
      if (i < text.size() && text[i] != QLatin1Char(' ') && text[i] != QLatin1Char('\'')) continue;
      QString part = text.mid(start, i - start);
      QString lemma;
      lemmatize(part, lemma);
      words.push_back(lemma.toStdString());
      start = i + 1;
    }
    return;
  }
  if (kind != NoLemmas) {
    // The Snowball stemmer could not be created: plain split, no lemmas.
    size_t start = 0;
    // Unlike the lemma road, leading spaces and runs of spaces give no empty words here. Example:
    // " a  b" gives a, b.
    while (start <= sentence.size()) {
      size_t end = sentence.find(' ', start);
      if (end == std::string::npos) end = sentence.size();
      if (end > start) words.push_back(sentence.substr(start, end - start));
      start = end + 1;
    }
    return;
  }
  if (tagger) {
    xSplitWithTagger(sentence, words);
    return;
  }
  if (!sentence.empty()) words.push_back(sentence);
}

void StemmerPrivate::xSplitWithTagger(const std::string& sentence, std::vector<std::string>& words) const {
  for (const MeCab::Node* node = tagger->parseToNode(sentence.c_str(), sentence.size()); node; node = node->next) {
    // The begin-of-sentence and end-of-sentence nodes carry no word.
    if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE) continue;
    const std::string surface(node->surface, node->length);
    // Features: part of speech (several fields), conjugation, then the base
    // form in the seventh field; "*" there marks a word the dictionary lacks.
    const QStringList fields = QString::fromUtf8(node->feature ? node->feature : "").split(QLatin1Char(','));
    // Fewer than seven fields, or an empty base form, also fall back to the surface text.
    if (fields.size() > 6 && !fields[6].isEmpty() && fields[6] != QLatin1String("*"))
      words.push_back(fields[6].toStdString());
    else
      words.push_back(surface);
  }
}

void StemmerPrivate::stemFile(sb_stemmer* stemmer, FILE* file, QString& out) {
  if (!stemmer || !file) return;
  std::string line;
  auto flush = [&] {
    // Each whole line is stemmed as one input, and a null stem appends nothing.
    const sb_symbol* stem = sb_stemmer_stem(stemmer, reinterpret_cast<const sb_symbol*>(line.data()),
                                            static_cast<int>(line.size()));
    if (stem)
      out += QString::fromUtf8(reinterpret_cast<const char*>(stem), sb_stemmer_length(stemmer));
    line.clear();
  };
  int c;
  bool pending = false;
  while ((c = std::fgetc(file)) != EOF) {
    if (c == '\n') {
      flush();
      pending = false;
      continue;
    }
    line.push_back(std::isupper(c) ? static_cast<char>(std::tolower(c)) : static_cast<char>(c));
    pending = true;
  }
  // Flushes a last line that has no newline. An empty line in the middle is still flushed as an
  // empty string.
  if (pending) flush();
}

}  // namespace Dialog
}  // namespace ZE
