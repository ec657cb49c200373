/*
 * Tests the Stemmer, which splits a sentence into words and maps each through a per-language lemma
 * table found in the data folder. Most tests write tables into a TemporaryDataFolder and stem
 * through the helper below. Others cover the fallbacks for an unsupported language and for
 * Japanese without an installed dictionary, and stemFile, which runs libstemmer over a file.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTextCodec>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <libstemmer.h>

#include "datafolder.h"
#include "stemmer.h"
#include "stemmerprivate.h"
#include "xu/log.h"

using ZE::Dialog::Stemmer;
using Words = std::vector<std::string>;

namespace {

// A fresh Stemmer per call, so each case sees only the tables written before it.
Words stem(const std::string& language, const std::string& sentence) {
  Stemmer stemmer(language);
  Words words;
  stemmer.stemSentence(sentence, words);
  return words;
}

}  // namespace

TEST(Stemmer, SplitsAndLemmatisesSentences) {
  TemporaryDataFolder data;
  // Table lines pair up as word then lemma; "ran" appears twice, and the second case shows the
  // later pair wins.
  data.write("lemmatizer/enu/lemma", "mice\nmouse\nran\nrun\nran\nrace\n");
  data.write("lemmatizer/frf/lemma", "hommes\nhomme\n");
  struct Case { const char* language; const char* sentence; Words expected; };
  // Spaces and apostrophes both end a word, so doubled or trailing separators yield empty words
  // and an empty sentence yields one empty word.
  const Case cases[] = {
      {"enu", "two mice", {"two", "mouse"}},
      {"enu", "it ran", {"it", "race"}},  // a later pair replaces an earlier one
      {"enu", "two  mice", {"two", "", "mouse"}},
      {"enu", "", {""}},
      {"enu", "Mice", {"Mice"}},  // no case folding
      {"frf", "l'hommes", {"l", "homme"}},
      {"frf", "l''a ", {"l", "", "a", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(stem(c.language, c.sentence), c.expected) << c.sentence;
}

TEST(Stemmer, OddTableMapsItsLastWordToNothing) {
  TemporaryDataFolder data;
  // An odd line count leaves "c" without a partner, so it lemmatises to the empty string both in a
  // sentence and alone.
  data.write("lemmatizer/enu/lemma", "a\nb\nc");
  EXPECT_EQ(stem("enu", "a c d"), (Words{"b", "", "d"}));
  std::string lemma;
  Stemmer("enu").lemmatizeWord("c", lemma);
  EXPECT_EQ(lemma, "");
}

TEST(Stemmer, MissingTableLeavesWordsUnchanged) {
  TemporaryDataFolder data;
  // No table was written, so every word passes through as it stands.
  EXPECT_EQ(stem("enu", "two mice"), (Words{"two", "mice"}));
  std::string lemma;
  Stemmer("frf").lemmatizeWord("chevaux", lemma);
  EXPECT_EQ(lemma, "chevaux");
}

TEST(Stemmer, TablesAreUtf8WhateverTheLocale) {
  TemporaryDataFolder data;
  data.write("lemmatizer/frf/lemma", "été\nêtre\nchâteaux\nchâteau\n");
  data.write("lemmatizer/enu/lemma", "\xEF\xBB\xBF" "naïve\nnaive\n");
  // A C locale decodes 8-bit text as Latin-1; the tables must not care.
  QTextCodec* previous = QTextCodec::codecForLocale();
  // The Latin-1 locale covers only the stemming calls and is restored before the expectations, so
  // later tests see the original codec.
  QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
  Words french = stem("frf", "été châteaux");
  Words english = stem("enu", "naïve");
  QTextCodec::setCodecForLocale(previous);
  EXPECT_EQ(french, (Words{"être", "château"}));
  EXPECT_EQ(english, (Words{"naive"})) << "a byte-order mark is skipped";
}

TEST(Stemmer, UnsupportedLanguageTakesTheWholeSentence) {
  TemporaryDataFolder data;
  xu::log::CapturingSink sink;
  // The whole sentence comes back as one word, yet an empty sentence gives no words at all, unlike
  // "enu", which gives one empty word.
  EXPECT_EQ(stem("xxx", "two mice"), (Words{"two mice"}));
  EXPECT_EQ(stem("xxx", ""), Words{});
  bool logged = false;
  for (const auto& record : sink.records())
    logged |= record.category == "LibStemmer" && record.level == 2 && record.text == "Unsupported language";
  EXPECT_TRUE(logged);
}

TEST(Stemmer, JapaneseWordsComeFromTheAnalyser) {
  const QString dictionary = "/var/lib/mecab/dic/ipadic-utf8";
  // Skipped rather than failed when the system dictionary is absent; link exposes it under
  // data/ipadic.
  if (!QFileInfo(dictionary + "/sys.dic").exists()) GTEST_SKIP() << "no ipadic dictionary installed";
  TemporaryDataFolder data;
  ASSERT_TRUE(data.link("data/ipadic", dictionary));
  // 食べた: verb 食べ (base form 食べる) then auxiliary た (base form た).
  EXPECT_EQ(stem("jpj", "猫が魚を食べた"), (Words{"猫", "が", "魚", "を", "食べる", "た"}));
  // A word the dictionary lacks keeps its surface form.
  Words unknown = stem("jpj", "ヴァントレックス");
  ASSERT_FALSE(unknown.empty());
  EXPECT_EQ(unknown[0], "ヴァントレックス");
}

TEST(Stemmer, JapaneseWithoutDictionaryTakesTheWholeSentence) {
  TemporaryDataFolder data;
  xu::log::CapturingSink sink;
  EXPECT_EQ(stem("jpj", "猫が魚を食べた"), (Words{"猫が魚を食べた"}));
  bool logged = false;
  // find == 0 accepts any message that begins with that prefix.
  for (const auto& record : sink.records()) logged |= record.level == 2 && record.text.find("ModelImpl::open") == 0;
  EXPECT_TRUE(logged);
}

TEST(Stemmer, FileStemmingLowersAndJoinsTheStems) {
  sb_stemmer* english = sb_stemmer_new("english", "UTF_8");
  ASSERT_NE(english, nullptr);
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/words";
  // The last word has no trailing newline; the expected output shows stems lowercased and
  // concatenated with no separator.
  std::ofstream(path) << "Running\nJUMPS\nconnection";
  FILE* file = std::fopen(path.c_str(), "r");
  ASSERT_NE(file, nullptr);
  QString out;
  ZE::Dialog::StemmerPrivate::stemFile(english, file, out);
  std::fclose(file);
  sb_stemmer_delete(english);
  EXPECT_EQ(out, QString("runjumpconnect"));
}

// A data folder whose name is bytes of no encoding still gives its table.
TEST(Stemmer, ATableIsReadFromAFolderNamedByItsBytes) {
  QTemporaryDir user, parent;
  // The root's name carries raw bytes after "data", so the lookup must work on byte paths.
  const std::string root = parent.path().toStdString() + "/data\xff\xfe";
  const std::string folder = root + "/dialog/lemmatizer/enu";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/lemma") << "mice\nmouse\n";
  xu::path::setUserDataFolder(user.path().toStdString());
  xu::path::setDataFolders({root});
  EXPECT_EQ(stem("enu", "two mice"), (Words{"two", "mouse"}));
  // Folders are reset before removal so no later lookup reaches the deleted root.
  xu::path::resetFolders();
  // Qt, which names files by text, could not remove it.
  std::filesystem::remove_all(root);
}
