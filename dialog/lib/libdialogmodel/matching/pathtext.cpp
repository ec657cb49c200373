/*
 * Records one path of the table walk as compact steps and renders it on demand as "names [MATCH
 * heard, name (0.0); ...]". restart and the add calls fill `steps` and `texts` in walk order.
 * write measures the exact length first, then allocates once and writes in place. A word step
 * keeps only a table number and takes its spelling from the table when written; wildcard names,
 * heard words and absorbed words are stored in `texts` from the step's `first` onward.
 */
#include "matching/pathtext.h"

#include <algorithm>
#include <cstring>

namespace ZE {
namespace Dialog {

namespace {
// A borrowed view of a step's name, pointing into the table's spelling or into `texts`; it lives
// only for one write call.
struct Spelled {
  const QChar* chars;
  int size;
};

// Writes `size` characters from `chars` at `out` and moves past them. Most
// are words of four to eight letters: two overlapping 8-byte moves copy
// them without a call.
inline void putChars(QChar*& out, const QChar* chars, int size) {
  // Example for size 6: head copies characters 0–3 and tail copies 2–5, so the overlap rewrites
  // 2–3 with equal values. Below 4 the tail would start before `chars`.
  if (size >= 4 && size <= 8) {
    quint64 head;
    quint64 tail;
    std::memcpy(&head, chars, sizeof head);
    std::memcpy(&tail, chars + size - 4, sizeof tail);
    std::memcpy(static_cast<void*>(out), &head, sizeof head);
    std::memcpy(static_cast<void*>(out + size - 4), &tail, sizeof tail);
  } else {
    std::copy(chars, chars + size, out);
  }
  out += size;
}
inline void put(QChar*& out, const Spelled& name) { putChars(out, name.chars, name.size); }
inline void put(QChar*& out, const QString& text) { putChars(out, text.constData(), text.size()); }
template <size_t N>
inline void put(QChar*& out, const char (&text)[N]) {
  // Copies N − 1 characters, so the literal's terminating zero is never written.
  for (size_t i = 0; i + 1 < N; ++i)
    *out++ = QLatin1Char(text[i]);
}
inline bool isWildcardName(const Spelled& name) { return name.size == 1 && name.chars[0] == QLatin1Char('*'); }
}  // namespace

void PathText::restart(const MatchTablePtr& matchTable) {
  if (table != matchTable)
    table = matchTable;
  steps.clear();
  texts.clear();
}

void PathText::addWordStep(int word) { steps.push_back(Step{word, static_cast<int>(texts.size()), 0}); }

void PathText::addWildcardStep(const QString& name, const QString& heardWord) {
  // The name and heard word fill texts[first] and texts[first + 1], so this step's absorbed words
  // start at first + 2.
  steps.push_back(Step{-1, static_cast<int>(texts.size()), 0});
  texts.push_back(name);
  texts.push_back(heardWord);
}

void PathText::addAbsorbed(const QString& heardWord) {
  texts.push_back(heardWord);
  // Counts against the last step, so it must follow addWordStep or addWildcardStep. The word's
  // position is given only by its order in `texts`.
  ++steps.back().absorbed;
}

QString PathText::write() const {
  // Measured first, then written in place.
  boost::container::small_vector<Spelled, 16> names;
  for (const Step& step : steps) {
    Spelled name;
    if (step.word >= 0) {
      name.chars = table->spelling(step.word, name.size);
    } else {
      const QString& own = texts[static_cast<size_t>(step.first)];
      name = Spelled{own.constData(), own.size()};
    }
    names.push_back(name);
  }
  // Compares with the previous name even when that step was itself left out, so a run of steps
  // named "*" keeps only its first.
  const auto leftOut = [&](size_t i) { return i > 0 && isWildcardName(names[i]) && isWildcardName(names[i - 1]); };
  // A step's heard words: the wildcard's word or the step's own name, then
  // what it absorbed.
  const auto absorbedOf = [&](const Step& step) {
    const QString* from = texts.data() + step.first + (step.word < 0 ? 2 : 0);
    return std::make_pair(from, from + step.absorbed);
  };
  // Starts at 2 for the brackets. Each kept step adds its name and a space, "MATCH " (6), its
  // heard words, ", " (2), the name again and " (0.0)" (6). Example: one word step "hi" gives
  // 2+2+1+6+2+2+2+6 = 23, the length of "hi [MATCH hi, hi (0.0)]".
  int size = 2;
  int kept = 0;
  for (size_t i = 0; i < steps.size(); ++i) {
    if (leftOut(i))
      continue;
    const Step& step = steps[i];
    const int name = names[i].size;
    int words = step.word < 0 ? texts[static_cast<size_t>(step.first) + 1].size() : name;
    const auto absorbed = absorbedOf(step);
    for (const QString* word = absorbed.first; word != absorbed.second; ++word)
      words += 1 + word->size();
    size += name + 1 + 6 + words + 2 + name + 6;
    ++kept;
  }
  // Adds one "; " between kept steps. The writing loops must skip exactly the steps skipped here,
  // or the output would not fill `size`.
  if (kept > 1)
    size += 2 * (kept - 1);
  QString text(size, Qt::Uninitialized);
  QChar* out = text.data();
  for (size_t i = 0; i < steps.size(); ++i) {
    if (leftOut(i))
      continue;
    put(out, names[i]);
    *out++ = QLatin1Char(' ');
  }
  *out++ = QLatin1Char('[');
  bool first = true;
  for (size_t i = 0; i < steps.size(); ++i) {
    if (leftOut(i))
      continue;
    if (!first)
      put(out, "; ");
    first = false;
    const Step& step = steps[i];
    put(out, "MATCH ");
    if (step.word < 0)
      put(out, texts[static_cast<size_t>(step.first) + 1]);
    else
      put(out, names[i]);
    const auto absorbed = absorbedOf(step);
    for (const QString* word = absorbed.first; word != absorbed.second; ++word) {
      *out++ = QLatin1Char(' ');
      put(out, *word);
    }
    put(out, ", ");
    put(out, names[i]);
    put(out, " (0.0)");
  }
  *out++ = QLatin1Char(']');
  return text;
}

}  // namespace Dialog
}  // namespace ZE
