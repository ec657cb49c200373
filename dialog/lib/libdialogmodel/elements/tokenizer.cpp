#include "elements/tokenizer.h"

#include <QRegExp>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <boost/container/small_vector.hpp>
#include <cstring>

#include "elements/dlgelementmanager.h"
#include "elements/dlgopen.h"
#include "elements/dlgword.h"
#include "elements/hashslot.h"

namespace ZE {
namespace Dialog {

namespace {

QSet<QString>& languagesWithoutSpaces() {
  static QSet<QString> languages;
  return languages;
}

// Every code point of `text` as a piece of its own (a surrogate pair stays
// together).
void splitCodePoints(const QString& text, QStringList& pieces) {
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      pieces.append(text.mid(i, 2));
      ++i;
    } else {
      pieces.append(QString(c));
    }
  }
}

// Pieces of a text written without spaces: numbers whole, every other code
// point alone.
QStringList splitWithoutSpaces(const QString& text) {
  static const QRegExp number(QStringLiteral("(-?\\d+(\\.\\d+)?)"));
  QRegExp matcher(number);
  QStringList pieces;
  int p = 0;
  while (true) {
    const int d = matcher.indexIn(text, p);
    splitCodePoints(d < 0 ? text.mid(p) : text.mid(p, d - p), pieces);
    if (d < 0)
      break;
    pieces.append(matcher.cap(1));
    p = d + matcher.matchedLength();
  }
  return pieces;
}

// A word character as the "\b" of Qt's regular expressions sees it: a
// letter, a digit, a mark or '_' (a surrogate half is none of these).
struct AsciiWordCharacters {
  bool table[0x80] = {};
  AsciiWordCharacters() {
    for (int u = 0; u < 0x80; ++u)
      table[u] = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
  }
};
const AsciiWordCharacters kAsciiWord;

inline bool isWordCharacter(QChar c) {
  const ushort u = c.unicode();
  if (u < 0x80)
    return kAsciiWord.table[u];
  return c.isLetterOrNumber() || c.isMark();
}

inline uint hashStep(uint hash, QChar c) { return (hash ^ c.unicode()) * 16777619u; }
constexpr uint kHashStart = 2166136261u;

inline bool isAsciiDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

// The end of the run of word characters from `at` when it is ASCII digits
// only; -1 otherwise.
int digitRunEnd(const QChar* chars, int size, int at) {
  int end = at;
  while (end < size && isAsciiDigit(chars[end]))
    ++end;
  if (end == at || (end < size && isWordCharacter(chars[end])))
    return -1;
  return end;
}

// The end of the number written from `at`: an optional "-", then digits with
// an optional "." and digits, or "." and digits (each run of digits a whole
// run of word characters); -1 when there is none. A point with no digit
// after it is not the number's: it is a mark of its own, as at a sentence's
// end.
int numberEnd(const QChar* chars, int size, int at) {
  const int from = at < size && chars[at] == QLatin1Char('-') ? at + 1 : at;
  int end = from;
  if (end < size && isAsciiDigit(chars[end])) {
    end = digitRunEnd(chars, size, end);
    if (end < 0)
      return -1;
  }
  if (end + 1 < size && chars[end] == QLatin1Char('.') && isAsciiDigit(chars[end + 1]))
    return digitRunEnd(chars, size, end + 1);
  return end > from ? end : -1;
}

inline bool mayStartNumber(QChar c) {
  return isAsciiDigit(c) || c == QLatin1Char('-') || c == QLatin1Char('.');
}

// Calls `piece(from, to, hash)` for every piece of `text` cut at its word
// boundaries (runs of word characters and runs of other characters), with
// blanks trimmed from both ends of a piece and blank pieces left out, and the
// FNV-1a hash of its UTF-16 units. The same pieces as splitting at "\b"
// and trimming each, without the regular expression and the intermediate
// list; a run of word characters is hashed as it is read. A number is one
// piece: digits, with "." and digits after them or without the digits
// before the point, and a "-" before it; one that starts with "-" or "."
// starts the text or follows a blank. Rule words and heard sentences are cut
// alike, so a rule holds a number as the word a heard sentence gives for it.
template <class Piece>
void forEachWordRun(const QString& text, Piece piece) {
  const QChar* chars = text.constData();
  const int size = text.size();
  int start = 0;
  while (start < size) {
    int end = start;
    int number = -1;
    if (mayStartNumber(chars[start]) &&
        (isAsciiDigit(chars[start]) || start == 0 || chars[start - 1].isSpace()))
      number = numberEnd(chars, size, start);
    if (number > 0) {
      uint hash = kHashStart;
      for (; end < number; ++end)
        hash = hashStep(hash, chars[end]);
      piece(start, end, hash);
    } else if (isWordCharacter(chars[start])) {
      uint hash = kHashStart;
      for (; end < size && isWordCharacter(chars[end]); ++end)
        hash = hashStep(hash, chars[end]);
      piece(start, end, hash);
    } else {
      while (end < size && !isWordCharacter(chars[end]))
        ++end;
      // A "-" or "." after a blank that starts the number after the run ends
      // the run.
      for (int cut = std::max(start + 1, end - 2); cut < end && end < size; ++cut)
        if (chars[cut - 1].isSpace() && mayStartNumber(chars[cut]) && numberEnd(chars, size, cut) > 0) {
          end = cut;
          break;
        }
      int from = start;
      int to = end;
      while (from < to && chars[from].isSpace())
        ++from;
      while (to > from && chars[to - 1].isSpace())
        --to;
      if (from < to) {
        uint hash = kHashStart;
        for (int i = from; i < to; ++i)
          hash = hashStep(hash, chars[i]);
        piece(from, to, hash);
      }
    }
    start = end;
  }
}

inline bool isAsciiSpace(ushort u) { return u == ' ' || (u >= 9 && u <= 13); }

// U+FF10..U+FF19, which normalising makes ASCII digits.
inline bool isFullWidthDigit(ushort u) { return u >= 0xFF10 && u <= 0xFF19; }

// Whether `text` is ASCII with nothing for `Tokenizer::normalize` to change
// (no blank at its ends, no '<' to open a wildcard): most words of rules and
// most heard sentences, which then skip it.
bool isPlainAsciiText(const QString& text) {
  const int size = text.size();
  if (size == 0)
    return false;
  const QChar* chars = text.constData();
  if (isAsciiSpace(chars[0].unicode()) || isAsciiSpace(chars[size - 1].unicode()) || chars[0] == QLatin1Char('<'))
    return false;
  // Four characters at a time: every bit seen.
  quint64 seen = 0;
  int i = 0;
  for (; i + 4 <= size; i += 4) {
    quint64 four;
    std::memcpy(&four, chars + i, sizeof four);
    seen |= four;
  }
  for (; i < size; ++i)
    seen |= chars[i].unicode();
  return (seen & 0xFF80FF80FF80FF80ull) == 0;
}

}  // namespace

Tokenizer::Tokenizer(boost::shared_ptr<DlgElementManager> manager)
    : manager_(std::move(manager)) {}

Tokenizer::~Tokenizer() = default;

// For a heard sentence, makes room in the manager's heard-word cache first,
// so no word of the sentence is freed while it is tokenized or matched; the
// source is back to kept words however tokenizing ends.
struct Tokenizer::PassingText {
  PassingText(Tokenizer& tokenizer, Source source) : tokenizer(tokenizer) {
    if (source == Source::Heard && tokenizer.manager_)
      tokenizer.manager_->makeRoomForHeardWords();
    tokenizer.source_ = source;
  }
  ~PassingText() { tokenizer.source_ = Source::Kept; }
  PassingText(const PassingText&) = delete;
  PassingText& operator=(const PassingText&) = delete;
  Tokenizer& tokenizer;
};

TokenizedInput Tokenizer::tokenizeHeard(const QString& text, const QString& language) {
  const PassingText sentence(*this, Source::Heard);
  return tokenize(text, language);
}

void Tokenizer::tokenizeHeard(const QString& text, const QString& language, TokenizedInput& into) {
  const PassingText sentence(*this, Source::Heard);
  tokenize(text, language, into);
}

TokenizedInput Tokenizer::tokenizeContent(const QString& text, const QString& language) {
  const PassingText content(*this, Source::Content);
  return tokenize(text, language);
}

void Tokenizer::xInsert(std::vector<Known>& table, const Known& word) {
  const size_t mask = table.size() - 1;
  size_t slot = firstHashSlot(word.hash, mask);
  while (table[slot].word)
    slot = (slot + 1) & mask;
  table[slot] = word;
}

Tokenizer::KnownWords& Tokenizer::xKnownWords(const QString& language) {
  if (knownManager_ != manager_.get()) {
    known_.clear();
    knownManager_ = manager_.get();
  }
  // Heard words may have been freed since: their addresses and names are
  // not read again.
  const unsigned freed = DlgElementManager::wordsFreed();
  if (freed != heardFreedSeen_) {
    for (KnownWords& each : known_) {
      each.heard.clear();
      each.heardCount = 0;
    }
    heardFreedSeen_ = freed;
  }
  // The caller's language is most often the very text met before; an equal
  // text is kept in its place, so that a caller that holds its language
  // text is told by identity from its next call on.
  for (KnownWords& each : known_) {
    if (each.language.isSharedWith(language))
      return each;
    if (each.language == language) {
      each.language = language;
      return each;
    }
  }
  // Made whole before it is listed: an entry without its table would be
  // looked up as if it had one.
  KnownWords made;
  made.language = language;
  made.table.assign(64, Known{nullptr, 0, 0, nullptr, {}});
  known_.push_back(std::move(made));
  return known_.back();
}

inline DlgWord* Tokenizer::xFind(const std::vector<Known>& table, const QChar* chars, int size, uint hash) {
  const size_t mask = table.size() - 1;
  for (size_t slot = firstHashSlot(hash, mask); table[slot].word; slot = (slot + 1) & mask) {
    const Known& met = table[slot];
    if (met.hash != hash || met.size != size)
      continue;
    const ushort* name = size <= kShortName ? met.shortName : reinterpret_cast<const ushort*>(met.chars);
    int i = 0;
    while (i < size && chars[i].unicode() == name[i])
      ++i;
    if (i == size)
      return met.word;
  }
  return nullptr;
}

DlgWord* Tokenizer::xWord(KnownWords* known, const QChar* chars, int size, uint hash, const QString& language) {
  if (DlgWord* met = xFind(known->table, chars, size, hash))
    return met;
  if (source_ != Source::Kept)
    return xPassingWord(known, chars, size, hash, language);
  DlgWord* word = manager_->getWord(QString(chars, size), language);
  xRemember(known->table, known->count, word, hash);
  return word;
}

DlgWord* Tokenizer::xPassingWord(KnownWords* known, const QChar* chars, int size, uint hash,
                                 const QString& language) {
  bool kept = false;
  DlgWord* word = nullptr;
  if (source_ == Source::Heard) {
    if (!known->heard.empty())
      if (DlgWord* met = xFind(known->heard, chars, size, hash))
        return met;
    word = manager_->getHeardWord(QString(chars, size), language, kept);
  } else {
    // Asked of the manager every time: a heard word met must become a
    // content word, which the content then holds.
    word = manager_->getContentWord(QString(chars, size), language, kept);
    if (!kept && !known->heard.empty() && xFind(known->heard, chars, size, hash))
      return word;
  }
  if (kept)
    xRemember(known->table, known->count, word, hash);
  else
    xRemember(known->heard, known->heardCount, word, hash);
  return word;
}

void Tokenizer::xRemember(std::vector<Known>& table, size_t& count, DlgWord* word, uint hash) {
  if (table.empty())
    table.assign(64, Known{nullptr, 0, 0, nullptr, {}});
  if (2 * (count + 1) > table.size()) {
    // Half full at most: grown by rehashing every word met so far.
    std::vector<Known> grown(2 * table.size(), Known{nullptr, 0, 0, nullptr, {}});
    for (const Known& met : table)
      if (met.word)
        xInsert(grown, met);
    table.swap(grown);
  }
  const QString& name = word->getName();
  Known met{name.constData(), name.size(), hash, word, {}};
  if (name.size() <= kShortName)
    std::memcpy(met.shortName, name.constData(), sizeof(QChar) * size_t(name.size()));
  xInsert(table, met);
  ++count;
}

QString Tokenizer::normalize(const QString& text) {
  // Most texts have nothing to trim: told from their ends, without the call.
  QString normalized = !text.isEmpty() && !text.at(0).isSpace() && !text.at(text.size() - 1).isSpace()
                           ? text
                           : text.trimmed();
  // Full-width digits U+FF10..U+FF19 become ASCII (the text is copied only
  // when it holds one).
  const QChar* chars = normalized.constData();
  const int size = normalized.size();
  for (int i = 0; i < size; ++i)
    if (isFullWidthDigit(chars[i].unicode())) {
      for (; i < normalized.size(); ++i) {
        const ushort c = normalized.at(i).unicode();
        if (isFullWidthDigit(c))
          normalized[i] = QChar('0' + (c - 0xFF10));
      }
      break;
    }
  const QString& wildcard = DlgOpen::wildcardText();
  if (normalized.size() > wildcard.size() && normalized.at(0) == wildcard.at(0) && normalized.startsWith(wildcard) &&
      normalized.endsWith(wildcard))
    normalized = normalized.mid(wildcard.size(), normalized.size() - 2 * wildcard.size());
  return normalized;
}

bool Tokenizer::xSplitsAsItIs(const QString& text, const QString& language) const {
  return mode_ != WholeTextMode && manager_ && isPlainAsciiText(text) && !isLanguageWithoutSpaces(language);
}

void Tokenizer::tokenize(const QString& text, const QString& language, TokenizedInput& into) {
  if (xSplitsAsItIs(text, language)) {
    into.text = text;
    xAddWordRuns(into.text, into.words, language);
    return;
  }
  into = tokenize(text, language);
}

TokenizedInput Tokenizer::tokenize(const QString& text, const QString& language) {
  TokenizedInput result;
  if (xSplitsAsItIs(text, language)) {
    result.text = text;
    xAddWordRuns(text, words_, language);
    result.words = words_;
    return result;
  }
  const QString normalized = normalize(text);
  if (normalized.isEmpty() || !manager_)
    return result;
  result.text = normalized;

  // Through the known words too: answers are read whole, and their texts
  // repeat as much as the words of triggers do.
  KnownWords* known = nullptr;
  auto add = [&](const QString& piece) {
    if (!known)
      known = &xKnownWords(language);
    uint hash = kHashStart;
    for (const QChar c : piece)
      hash = hashStep(hash, c);
    DlgWord* word = xWord(known, piece.constData(), piece.size(), hash, language);
    word->incrementFrequency();
    result.words.append(word);
  };
  auto addTrimmed = [&](const QString& piece) {
    const QString trimmed = piece.trimmed();
    if (!trimmed.isEmpty())
      add(trimmed);
  };

  if (mode_ == WholeTextMode) {
    addTrimmed(normalized);
  } else if (isLanguageWithoutSpaces(language)) {
    for (const QString& piece : splitWithoutSpaces(normalized))
      addTrimmed(piece);
  } else {
    xAddWordRuns(result.text, words_, language);
    result.words = words_;
  }
  return result;
}

const QList<DlgElement*>& Tokenizer::tokenizeWords(const QString& text, const QString& language) {
  if (xSplitsAsItIs(text, language)) {
    xAddWordRuns(text, words_, language);
    return words_;
  }
  if (mode_ == WholeTextMode && manager_ && xAddWholeText(text, language))
    return words_;
  // Every other text takes the general road; once its result is gone, the
  // list is the tokenizer's alone again.
  words_ = tokenize(text, language).words;
  return words_;
}

bool Tokenizer::xAddWholeText(const QString& text, const QString& language) {
  const QChar* chars = text.constData();
  int from = 0;
  int to = text.size();
  while (from < to && chars[from].isSpace())
    ++from;
  while (to > from && chars[to - 1].isSpace())
    --to;
  // Left to `normalize`: nothing to keep, a wildcard at the start, a
  // full-width digit anywhere.
  if (from == to || chars[from] == DlgOpen::wildcardText().at(0))
    return false;
  uint hash = kHashStart;
  for (int i = from; i < to; ++i) {
    if (isFullWidthDigit(chars[i].unicode()))
      return false;
    hash = hashStep(hash, chars[i]);
  }
  DlgWord* word = xWord(&xKnownWords(language), chars + from, to - from, hash, language);
  word->incrementFrequency();
  xResize(words_, 1);
  words_[0] = word;
  return true;
}

void Tokenizer::xResize(QList<DlgElement*>& words, int count) {
  // The list of the last call serves again once nobody else holds it: its
  // places are written over, and only the difference in length is added or
  // taken away.
  if (!words.isDetached())
    words = QList<DlgElement*>();
  if (words.size() > count)
    words.erase(words.begin() + count, words.end());
  words.reserve(count);
  while (words.size() < count)
    words.append(nullptr);
}

void Tokenizer::xAddWordRuns(const QString& text, QList<DlgElement*>& words, const QString& language) {
  // The pieces first, so that the list is made once at its size.
  struct Piece {
    int from;
    int to;
    uint hash;
  };
  boost::container::small_vector<Piece, 32> pieces;
  forEachWordRun(text, [&](int from, int to, uint hash) { pieces.push_back(Piece{from, to, hash}); });
  const int count = static_cast<int>(pieces.size());
  xResize(words, count);
  const QChar* chars = text.constData();
  KnownWords* known = &xKnownWords(language);
  // The words first, then their counts: the words' own storage is read
  // only for the counts, and those reads then overlap.
  for (int i = 0; i < count; ++i) {
    const Piece& piece = pieces[static_cast<size_t>(i)];
    words[i] = xWord(known, chars + piece.from, piece.to - piece.from, piece.hash, language);
  }
  for (DlgElement* word : qAsConst(words))
    static_cast<DlgWord*>(word)->incrementFrequency();
}

void Tokenizer::addLanguageWithoutSpaces(const QString& language) {
  languagesWithoutSpaces().insert(language);
}

void Tokenizer::removeLanguageWithoutSpaces(const QString& language) {
  languagesWithoutSpaces().remove(language);
}

bool Tokenizer::isLanguageWithoutSpaces(const QString& language) {
  const QSet<QString>& languages = languagesWithoutSpaces();
  return !languages.isEmpty() && languages.contains(language);
}

}  // namespace Dialog
}  // namespace ZE
