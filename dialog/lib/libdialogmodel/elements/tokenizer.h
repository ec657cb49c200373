#pragma once
// Tokenizer: turns a text and a language code into the word elements it
// contains (TokenizedInput), taken from the model's element manager so that
// inputs and automata share elements; every token adds one to its element's
// occurrence count.
//
// Modes: 0 split (the default), 1 whole text (the trimmed text is one token),
// 2 compile (split, like 0). Split mode cuts at word boundaries but keeps a
// number whole: ASCII digits, with "." and digits after them or without the
// digits before the point, and a "-" before it, each run of digits a whole
// run of word characters; one that starts with "-" or "." starts the text or
// follows a blank ("it is -2" gives "it", "is", "-2"; "x-3.5" gives "x",
// "-", "3.5"; "to 3." gives "to", "3", "."; "v3.5", "3.5a", "+2" and "1e-5"
// are cut at the point or sign as any text). Rule words and heard sentences
// go through the same reading, so a rule holds a number as the word a heard
// sentence gives for it. For a language written without spaces, every code
// point is a token except numbers, which stay whole. The set of languages
// without spaces is process-wide and starts empty. Not thread-safe.
//
// The elements of the texts already met are kept by the tokenizer, per
// language, under their texts (the manager never drops a word it keeps), so a
// known word costs no copy of its text and no look-up in the manager's tables.
//
// A heard sentence (`tokenizeHeard`, what the model matches) takes the words
// that no rule, concept or dynamic content brought from the manager's
// heard-word cache (`DlgElementManager::getHeardWord`): they are not kept for
// good and never archived. Its elements stay valid until the next heard
// sentence of the same manager is tokenized. Dynamic content
// (`tokenizeContent`) takes the words that no rule or concept brought as the
// manager's content words (`DlgElementManager::getContentWord`), which live
// while some content holds them. The heard and content words met are kept
// apart and forgotten whenever any manager frees such words.
#include <QString>
#include <boost/shared_ptr.hpp>
#include <vector>

#include "elements/tokenizedinput.h"

namespace ZE {
namespace Dialog {

class DlgElementManager;
class DlgWord;

class Tokenizer {
public:
  enum Mode : int { SplitMode = 0, WholeTextMode = 1, CompileMode = 2 };

  Tokenizer() = default;
  explicit Tokenizer(boost::shared_ptr<DlgElementManager> manager);
  ~Tokenizer();

  void resetMode() { mode_ = SplitMode; }
  void setWholeTextMode() { mode_ = WholeTextMode; }
  void setCompileMode() { mode_ = CompileMode; }
  int getMode() const { return mode_; }

  // An empty result when there is no element manager.
  TokenizedInput tokenize(const QString& text, const QString& language);
  // The same, into `into`: its word list is emptied and filled again in
  // place when nobody else holds it, so a caller that keeps one input for
  // its calls costs no list per call.
  void tokenize(const QString& text, const QString& language, TokenizedInput& into);
  // The same for a heard sentence (see above).
  TokenizedInput tokenizeHeard(const QString& text, const QString& language);
  void tokenizeHeard(const QString& text, const QString& language, TokenizedInput& into);
  // The same for a value of dynamic content (see above).
  TokenizedInput tokenizeContent(const QString& text, const QString& language);

  // The words `tokenize` gives for `text`, in a list the tokenizer keeps:
  // valid until its next call. For a caller that only reads the words (the
  // executor, for every word record of every topic): no result is built and
  // no count is taken on the text or the list.
  const QList<DlgElement*>& tokenizeWords(const QString& text, const QString& language);

  // The text as tokenizing normalises it: trimmed, full-width digits made
  // ASCII, a "<...>" at both ends of a longer text removed.
  static QString normalize(const QString& text);

  static void addLanguageWithoutSpaces(const QString& language);
  static void removeLanguageWithoutSpaces(const QString& language);
  static bool isLanguageWithoutSpaces(const QString& language);

  template <class Archive>
  friend void serialize(Archive& ar, Tokenizer& tokenizer, const unsigned int version);

private:
  // One word met: its name's characters (held by the word, whose name never
  // changes; a short name's also here) and their hash, so a look-up reads
  // the word only once found.
  static constexpr int kShortName = 8;
  struct Known {
    const QChar* chars;
    int size;
    uint hash;
    DlgWord* word;
    ushort shortName[kShortName];
  };
  // The words met in one language, open-addressed by the hash of their texts:
  // the kept ones, and apart the heard and content ones (no table until one
  // is met).
  struct KnownWords {
    QString language;
    std::vector<Known> table;
    size_t count = 0;
    std::vector<Known> heard;
    size_t heardCount = 0;
  };
  // Where the words of the text being tokenized come from: kept for good,
  // a heard sentence's, dynamic content's.
  enum class Source : quint8 { Kept, Heard, Content };
  // Tokenizing a heard sentence or a value of content while it lives.
  struct PassingText;
  // The words met in `language` (none yet the first time).
  KnownWords& xKnownWords(const QString& language);
  // The manager's word for the text `chars[0, size)` (of hash `hash`) in
  // `language`, whose known words are `known`.
  DlgWord* xWord(KnownWords* known, const QChar* chars, int size, uint hash, const QString& language);
  // The same for a text of a heard sentence or content that no kept word met
  // has.
  DlgWord* xPassingWord(KnownWords* known, const QChar* chars, int size, uint hash, const QString& language);
  // The word met of that text in `table`; null when there is none (inline:
  // every word looked up passes here).
  static DlgWord* xFind(const std::vector<Known>& table, const QChar* chars, int size, uint hash);
  // Adds `word` to `table`, which holds `count` words.
  static void xRemember(std::vector<Known>& table, size_t& count, DlgWord* word, uint hash);
  static void xInsert(std::vector<Known>& table, const Known& word);
  // True when `text` is split as it is: split mode, plain ASCII that
  // normalising would leave alone, in a language written with spaces.
  bool xSplitsAsItIs(const QString& text, const QString& language) const;
  // Splits `text` (normalised) at its word boundaries into `words` (emptied
  // first; in place when nobody else holds it), counting each.
  void xAddWordRuns(const QString& text, QList<DlgElement*>& words, const QString& language);
  // Whole-text mode for a text that normalising only trims (the common
  // case): its one word into `words_`, in place. False, with nothing done,
  // for any other text.
  bool xAddWholeText(const QString& text, const QString& language);
  // `words` holding `count` places, in place when nobody else holds it.
  static void xResize(QList<DlgElement*>& words, int count);

  boost::shared_ptr<DlgElementManager> manager_;
  int mode_ = SplitMode;
  // Made for `knownManager`: dropped when the tokenizer gets another manager.
  const DlgElementManager* knownManager_ = nullptr;
  std::vector<KnownWords> known_;
  // `DlgElementManager::wordsFreed` when the heard and content words met
  // were last forgotten.
  unsigned heardFreedSeen_ = 0;
  Source source_ = Source::Kept;
  // The word list of the last split text, shared with its result: emptied
  // and filled again by the next one once the result is gone, so a caller
  // that drops each result costs no list of its own per call.
  QList<DlgElement*> words_;
};

}  // namespace Dialog
}  // namespace ZE
