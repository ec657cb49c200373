/*
 * Builds the two phonetic keys of one word by walking it from left to right. A fresh Encoding
 * upper-cases and pads the word, looks each character up in the encoder's letter index and hands
 * it to the rule for its letter. That rule appends to the primary key, the alternate key or both,
 * and returns the position of the next character to read, so digraphs such as CH, TH and SCH and
 * doubled letters are consumed together. The French flag changes final letters, nasal M and
 * sibilants, and the index is the only state the encodings share, read only. For example "SMITH"
 * gives "SM0" and "XMT".
 */
#include "elements/phoneticencoder.h"

#include <cstring>
#include <initializer_list>

namespace ZE {
namespace Dialog {

namespace {

// Letter index values that are not letters of A to Z.
constexpr int kCedilla = 26;
constexpr int kNTilde = 27;
constexpr int kDigit = 28;

// Tests look up to five positions past the end of the word.
const QString kPadding = QStringLiteral("     ");

// Returned by `at` outside the padded word; it equals no letter, so `is` and `isOneOf` answer
// false there.
const QChar kNone(0);

// The state of one encoding: the working word (upper case, padded), the
// length of the word as given, and the two keys being built.
class Encoding {
public:
  // The five padding spaces let rules test up to p + 5 without bounds checks, while `length_`
  // keeps the loop in `run` on the real letters; `last_` is the index of the last real letter,
  // which the final-letter rules compare with p.
  Encoding(const QString& word, bool french)
      : w_(word.toUpper() + kPadding), length_(word.size()), last_(word.size() - 1),
        french_(french) {
    // Computed on the padded upper-case word; when set it removes several alternates in the G, J,
    // R and S rules and adds one in the Z rule.
    wk_ = w_.contains(QLatin1Char('W')) || w_.contains(QLatin1Char('K')) ||
          w_.contains(QLatin1String("CZ")) || w_.contains(QLatin1String("WITZ"));
  }

  const QString& primary() const { return primary_; }
  const QString& alternate() const { return alternate_; }

  void run(const QHash<QChar, int>& index);

private:
  // The letter at i; kNone outside the padded word.
  QChar at(int i) const { return (i < 0 || i >= w_.size()) ? kNone : w_.at(i); }
  bool is(int i, char letter) const { return at(i) == QLatin1Char(letter); }
  // The letter at i is one of `letters` (a space counts as a letter here).
  bool isOneOf(int i, const char* letters) const {
    const QChar c = at(i);
    if (c == kNone)
      return false;
    for (const char* l = letters; *l; ++l) {
      if (c == QLatin1Char(*l))
        return true;
    }
    return false;
  }
  bool vowel(int i) const { return isOneOf(i, "AEIOUY"); }
  // The text at i is one of `texts`.
  bool textAt(int i, std::initializer_list<const char*> texts) const {
    // Negative positions (rules test p - 2 near the start) answer false; a text running past the
    // padded end compares shorter and so never matches.
    if (i < 0 || i >= w_.size())
      return false;
    for (const char* text : texts) {
      const int n = static_cast<int>(std::strlen(text));
      if (w_.midRef(i, n) == QLatin1String(text))
        return true;
    }
    return false;
  }
  void add(const QString& both) {
    primary_ += both;
    alternate_ += both;
  }
  void add(const char* both) { add(QLatin1String(both)); }
  // An empty main or alternate leaves that key unchanged, which is how a letter silent in only one
  // key is written.
  void add(const char* main, const char* alt) {
    primary_ += QLatin1String(main);
    alternate_ += QLatin1String(alt);
  }
  // The loop goes on while either key is short, so the other can grow past the limit; `run`
  // truncates both at the end.
  bool keysOpen() const {
    return primary_.size() < PhoneticEncoder::kMaxKeyLength ||
           alternate_.size() < PhoneticEncoder::kMaxKeyLength;
  }

  int vowelRule(int p);
  int letterB(int p);
  int letterC(int p);
  int letterD(int p);
  int letterF(int p);
  int letterG(int p);
  int letterH(int p);
  int letterJ(int p);
  int letterL(int p);
  int letterM(int p);
  int letterR(int p);
  int letterS(int p);
  int letterT(int p);
  int letterW(int p);
  int letterX(int p);
  int letterZ(int p);
  // A letter written with one sound, doubled or not.
  int simple(int p, const char* sound, char doubled) {
    add(sound);
    return is(p + 1, doubled) ? p + 2 : p + 1;
  }

  const QString w_;
  const int length_;
  const int last_;
  const bool french_;
  bool wk_ = false;
  QString primary_;
  QString alternate_;
};

void Encoding::run(const QHash<QChar, int>& index) {
  int p = 0;
  // A silent first letter of GN, KN, PN, WR or PS is skipped, so "KNIGHT" starts at the N.
  if (textAt(0, {"GN", "KN", "PN", "WR", "PS"}))
    p = 1;
  // An initial X is written as S here and skipped, so the X rule never sees it.
  if (is(0, 'X')) {
    add("S");
    p = p + 1;
  }
  while (p < length_ && keysOpen()) {
    const QChar c = at(p);
    // Characters without an index entry get 0, the index of A, and so fall into the default branch
    // with the vowels.
    switch (index.value(c, 0)) {
      case 'B' - 'A': p = letterB(p); break;
      case 'C' - 'A': p = letterC(p); break;
      case 'D' - 'A': p = letterD(p); break;
      case 'F' - 'A': p = letterF(p); break;
      case 'G' - 'A': p = letterG(p); break;
      case 'H' - 'A': p = letterH(p); break;
      case 'J' - 'A': p = letterJ(p); break;
      case 'K' - 'A': p = simple(p, "K", 'K'); break;
      case 'L' - 'A': p = letterL(p); break;
      case 'M' - 'A': p = letterM(p); break;
      case 'N' - 'A': p = simple(p, "N", 'N'); break;
      case 'P' - 'A':
        if (is(p + 1, 'H')) {
          add("F");
          p += 2;
        } else {
          add("P");
          p += isOneOf(p + 1, "PB") ? 2 : 1;
        }
        break;
      case 'Q' - 'A': p = simple(p, "K", 'Q'); break;
      case 'R' - 'A': p = letterR(p); break;
      case 'S' - 'A': p = letterS(p); break;
      case 'T' - 'A': p = letterT(p); break;
      case 'V' - 'A': p = simple(p, "F", 'V'); break;
      case 'W' - 'A': p = letterW(p); break;
      case 'X' - 'A': p = letterX(p); break;
      case 'Z' - 'A': p = letterZ(p); break;
      case kCedilla:
        add("S");
        p += 1;
        break;
      case kNTilde:
        add("N");
        p += 1;
        break;
      case kDigit:
        add(QString(c));
        p += 1;
        break;
      default:  // vowels and every character without an index entry
        p = vowelRule(p);
        break;
    }
  }
  // A last step can add two characters, and the open key can run past the full one, so both are
  // cut to the limit here.
  primary_.truncate(PhoneticEncoder::kMaxKeyLength);
  alternate_.truncate(PhoneticEncoder::kMaxKeyLength);
}

// A vowel counts only as the first letter, written A in both keys; later vowels add nothing.
int Encoding::vowelRule(int p) {
  if (p == 0)
    add("A");
  return p + 1;
}

int Encoding::letterB(int p) {
  if (french_ && p == last_)
    return p + 1;
  return simple(p, "P", 'B');
}

int Encoding::letterC(int p) {
  // A final C is silent in French except after SA or MA.
  if (french_ && p == last_ && !textAt(p - 2, {"SAC", "MAC"}))
    return p + 1;
  // Germanic "ACH" as in "bacher", "macher".
  if (p > 1 && !vowel(p - 2) && textAt(p - 1, {"ACH"}) && !is(p + 2, 'I') &&
      (!is(p + 2, 'E') || textAt(p - 2, {"BACHER", "MACHER"}))) {
    add("K");
    return p + 2;
  }
  if (p == 0 && textAt(p, {"CAESAR"})) {
    add("S");
    return p + 2;
  }
  if (textAt(p, {"CHIA"})) {
    add("K");
    return p + 2;
  }
  // Every CH branch consumes both letters; the branches, tested in order, pick K, X or a K/X pair
  // from the letters around, and French reads the third group as X.
  if (textAt(p, {"CH"})) {
    if (p > 0 && textAt(p, {"CHAE"})) {
      add("K", "X");
    } else if (p == 0 &&
               (textAt(p + 1, {"HARAC", "HARIS"}) || textAt(p + 1, {"HOR", "HYM", "HIA", "HEM"})) &&
               !textAt(0, {"CHORE"})) {
      add("K");
    } else if (textAt(0, {"VAN ", "VON "}) || textAt(0, {"SCH"}) ||
               textAt(p - 2, {"ORCHES", "ARCHIT", "ORCHID"}) || isOneOf(p + 2, "TS") ||
               ((isOneOf(p - 1, "AOUE") || p == 0) && isOneOf(p + 2, "LRNMBHFVW "))) {
      add(french_ ? "X" : "K");
    } else if (p > 0) {
      if (textAt(0, {"MC"}))
        add("K");
      else
        add("X", "K");
    } else {
      add("X");
    }
    return p + 2;
  }
  if (textAt(p, {"CZ"}) && !textAt(p - 2, {"WICZ"})) {
    add("S", "X");
    return p + 2;
  }
  if (textAt(p + 1, {"CIA"})) {
    if (french_)
      add("S", "X");
    else
      add("X");
    return p + 3;
  }
  // CC before I, E or H (but not HU) is one sound and consumes three letters; otherwise it is K
  // and both letters go.
  if (textAt(p, {"CC"}) && !(p == 1 && is(0, 'M'))) {
    if (isOneOf(p + 2, "IEH") && !textAt(p + 2, {"HU"})) {
      if ((p == 1 && is(p - 1, 'A')) || textAt(p - 1, {"UCCEE", "UCCES"}))
        add("KS");
      else if (french_)
        add("S", "X");
      else
        add("X");
      return p + 3;
    }
    add("K");
    return p + 2;
  }
  if (textAt(p, {"CK", "CG", "CQ"})) {
    add("K");
    return p + 2;
  }
  if (textAt(p, {"CI", "CE", "CY"})) {
    if (textAt(p, {"CIO", "CIE", "CIA"}))
      add("S", "X");
    else
      add("S");
    return p + 2;
  }
  // Plain C is K; a following C, K or Q, or one after a blank, is consumed with it unless it
  // begins CE or CI.
  add("K");
  if (textAt(p + 1, {" C", " Q", " G"}))
    return p + 3;
  if (isOneOf(p + 1, "CKQ") && !textAt(p + 1, {"CE", "CI"}))
    return p + 2;
  return p + 1;
}

int Encoding::letterD(int p) {
  // A French final D is silent in the primary and T in the alternate.
  if (french_ && p == last_) {
    add("", "T");
    return p + 1;
  }
  if (textAt(p, {"DG"})) {
    if (isOneOf(p + 2, "IEY")) {
      add("J");
      return p + 3;
    }
    add("TK");
    return p + 2;
  }
  if (textAt(p, {"DT", "DD"})) {
    add("T");
    return p + 2;
  }
  add("T");
  return p + 1;
}

int Encoding::letterF(int p) {
  if (french_ && ((p == last_ && textAt(p - 2, {"LEF", "ERF"})) || textAt(p - 1, {"UFS"})))
    return p + 1;
  return simple(p, "F", 'F');
}

int Encoding::letterG(int p) {
  if (is(p + 1, 'H')) {
    if (p > 0 && !vowel(p - 1)) {
      add("K");
    } else if (p == 0) {
      add(is(p + 2, 'I') ? "J" : "K");
    } else if ((p > 1 && isOneOf(p - 2, "BHD")) || (p > 2 && isOneOf(p - 3, "BHD")) ||
               (p > 3 && isOneOf(p - 4, "BH"))) {
      // silent, as in "bough", "broughton"
    } else if (p > 2 && is(p - 1, 'U') && isOneOf(p - 3, "CGLRT")) {
      add("F");
    } else if (p > 0 && !is(p - 1, 'I')) {
      add("K");
    }
    return p + 2;
  }
  // GN puts KN in one key and N in the other; both keys get KN when wk_ is set or, past the second
  // letter, when EY follows.
  if (is(p + 1, 'N')) {
    if (p == 1 && vowel(0) && !wk_)
      add("KN", "N");
    else if (!textAt(p + 2, {"EY"}) && !wk_)
      add("N", "KN");
    else
      add("KN");
    return p + 2;
  }
  if (textAt(p + 1, {"LI"}) && !wk_) {
    add("KL", "L");
    return p + 2;
  }
  if (p == 0 && (is(p + 1, 'Y') || textAt(p + 1, {"ES", "EP", "EB", "EL", "EY", "IB", "IL", "IN",
                                                  "IE", "EI", "ER"}))) {
    add("K", "J");
    return p + 2;
  }
  if ((textAt(p + 1, {"ER"}) || is(p + 1, 'Y')) && !textAt(0, {"DANGER", "RANGER", "MANGER"}) &&
      !isOneOf(p - 1, "EI") && !textAt(p - 1, {"RGY", "OGY"})) {
    add("K", "J");
    return p + 2;
  }
  if (isOneOf(p + 1, "EIY") || textAt(p - 1, {"AGGI", "OGGI"})) {
    if (textAt(0, {"VAN ", "VON "}) || textAt(0, {"SCH"}) || textAt(p + 1, {"ET"}))
      add("K");
    else if (textAt(p + 1, {"IER "}))
      add("J");
    else
      add("J", "K");
    return p + 2;
  }
  return simple(p, "K", 'G');
}

int Encoding::letterH(int p) {
  // H sounds only at the start or after a vowel, and only before a vowel, which it then consumes
  // too; elsewhere it is silent.
  if ((p == 0 || vowel(p - 1)) && vowel(p + 1)) {
    add("H");
    return p + 2;
  }
  return p + 1;
}

int Encoding::letterJ(int p) {
  // Around JOSE or after a SAN start, J reads as H; this branch moves on by one letter only.
  if (textAt(p, {"JOSE"}) || textAt(0, {"SAN "})) {
    if ((p == 0 && is(p + 4, ' ')) || textAt(0, {"SAN "}))
      add("H");
    else
      add("J", "H");
    return p + 1;
  }
  if (p == 0)
    add("J", "A");
  else if (vowel(p - 1) && !wk_ && isOneOf(p + 1, "AO"))
    add("J", "H");
  else if (p == last_)
    add("J", "");
  else if (!isOneOf(p + 1, "LTKSNMBZ") && !isOneOf(p - 1, "SKL"))
    add("J");
  return is(p + 1, 'J') ? p + 2 : p + 1;
}

int Encoding::letterL(int p) {
  if (is(p + 1, 'L')) {
    // Spanish double L, as in "cabrillo", "gallegos".
    if ((p == length_ - 3 && textAt(p - 1, {"ILLO", "ILLA", "ALLE"})) ||
        ((textAt(last_ - 1, {"AS", "OS"}) || isOneOf(last_, "AO")) && textAt(p - 1, {"ALLE"})))
      add("L", "");
    else
      add("L");
    return p + 2;
  }
  add("L");
  return p + 1;
}

int Encoding::letterM(int p) {
  if (french_ && isOneOf(p + 1, "PB")) {
    // Nasal M, as in "temps", "nombre".
    add("N", "");
    return p + 1;
  }
  add("M");
  // An M in UMB at the end or before ER also consumes the B.
  if ((textAt(p - 1, {"UMB"}) && (p + 1 == last_ || textAt(p + 2, {"ER"}))) || is(p + 1, 'M'))
    return p + 2;
  return p + 1;
}

int Encoding::letterR(int p) {
  if (french_) {
    // The primary gets nothing for this final R; only the alternate is written.
    if (p == last_ && !wk_ && is(p - 1, 'E')) {
      alternate_ += QChar(0x00C9);  // final -er, as in "parler"
    } else {
      add("R");
    }
  } else if (p == last_ && !wk_ && textAt(p - 2, {"IE"}) && !textAt(p - 4, {"ME", "MA"})) {
    add("", "R");
  } else {
    add("R");
  }
  return is(p + 1, 'R') ? p + 2 : p + 1;
}

int Encoding::letterS(int p) {
  if (!french_) {
    if (textAt(p - 1, {"ISL", "YSL"}))
      return p + 1;
    if (p == 0 && textAt(p, {"SUGAR"})) {
      add("X", "S");
      return p + 1;
    }
  }
  if (textAt(p, {"SH"})) {
    if (textAt(p + 1, {"HEIM", "HOEK", "HOLM", "HOLZ"}))
      add("S");
    else if (french_)
      add("S", "X");
    else
      add("X");
    return p + 2;
  }
  if (textAt(p, {"SIO", "SIA"}) || textAt(p, {"SIAN"})) {
    if (!wk_)
      add("S", "X");
    else
      add("S");
    return p + 3;
  }
  if ((p == 0 && isOneOf(p + 1, "MNLW")) || is(p + 1, 'Z')) {
    add("S", "X");
    return is(p + 1, 'Z') ? p + 2 : p + 1;
  }
  if (textAt(p, {"SC"})) {
    if (is(p + 2, 'H')) {
      if (textAt(p + 3, {"OO", "ER", "EN", "UY", "ED", "EM"})) {
        if (textAt(p + 3, {"ER", "EN"}))
          add("X", "SK");
        else
          add("SK");
      } else {
        // SCH at the very start followed by a consonant other than W; it puts S into a key instead
        // of, or besides, X.
        const bool anglicised = p == 0 && !vowel(3) && !is(3, 'W');
        if (french_)
          anglicised ? add("S") : add("S", "X");
        else
          anglicised ? add("X", "S") : add("X");
      }
      return p + 3;
    }
    add(isOneOf(p + 2, "IEY") ? "S" : "SK");
    return p + 3;
  }
  if (french_) {
    if (p == last_) {
      // A final S is silent but in "ours" and "nounours".
      if (textAt(0, {"OUR"}) || textAt(p - 4, {"NOUR"}))
        add("S");
      else
        add("", "S");
    } else {
      add("S");
    }
  } else if (p == last_ && textAt(p - 2, {"AI", "OI"})) {
    add("", "S");
  } else {
    add("S");
  }
  return isOneOf(p + 1, "SZ") ? p + 2 : p + 1;
}

int Encoding::letterT(int p) {
  if (french_ && p == last_) {
    add("", "T");
    return p + 1;
  }
  if (textAt(p, {"TION"})) {
    // TION consumes TIO; the N is read on the next step.
    add(french_ ? "S" : "X");
    return p + 3;
  }
  if (textAt(p, {"TIA", "TCH"})) {
    if (french_)
      add("S", "X");
    else
      add("X");
    return p + 3;
  }
  // TH is 0 in the primary and T in the alternate, T in both before OM or AM or after a VAN, VON
  // or SCH start.
  if (textAt(p, {"TH"}) || textAt(p, {"TTH"})) {
    if (textAt(p + 2, {"OM", "AM"}) || textAt(0, {"VAN ", "VON "}) || textAt(0, {"SCH"}))
      add("T");
    else
      add("0", "T");
    return p + 2;
  }
  add("T");
  return isOneOf(p + 1, "TD") ? p + 2 : p + 1;
}

int Encoding::letterW(int p) {
  if (textAt(p, {"WR"})) {
    add("R");
    return p + 2;
  }
  // A first W before a vowel or H adds A (F as alternate before a vowel) and then still goes
  // through the tests below.
  if (p == 0 && (vowel(p + 1) || textAt(p, {"WH"}))) {
    if (vowel(p + 1))
      add("A", "F");
    else
      add("A");
  }
  // A W after a vowel at the end, in the listed -SKI and -SKY endings or after a SCH start is
  // silent in the primary and F in the alternate.
  if ((p == last_ && vowel(p - 1)) || textAt(p - 1, {"EWSKI", "EWSKY", "OWSKI", "OWSKY"}) ||
      textAt(0, {"SCH"})) {
    add("", "F");
    return p + 1;
  }
  if (textAt(p, {"WICZ", "WITZ"})) {
    add("TS", "FX");
    return p + 4;
  }
  return p + 1;
}

int Encoding::letterX(int p) {
  // In French a final X is silent in both keys; in English only after the listed endings; a
  // following C or X is consumed with it.
  if (french_) {
    if (p != last_)
      add("KS");
  } else if (!(p == last_ && (textAt(p - 3, {"IAU", "EAU"}) || textAt(p - 2, {"AU", "OU"})))) {
    add("KS");
  }
  return isOneOf(p + 1, "CX") ? p + 2 : p + 1;
}

int Encoding::letterZ(int p) {
  // ZH is J; ZZ is read once.
  if (is(p + 1, 'H')) {
    add("J");
    return p + 2;
  }
  if (textAt(p + 1, {"ZO", "ZI", "ZA"}) || (wk_ && p > 0 && !is(p - 1, 'T')))
    add("S", "TS");
  else
    add("S");
  return is(p + 1, 'Z') ? p + 2 : p + 1;
}

}  // namespace

// Keys are upper case only because words are upper-cased before lookup: A to Z map to 0 to 25, the
// two accented capitals to kCedilla and kNTilde, digits to kDigit.
PhoneticEncoder::PhoneticEncoder() : letterIndex_(new QHash<QChar, int>()) {
  for (int letter = 0; letter < 26; ++letter)
    letterIndex_->insert(QChar('A' + letter), letter);
  letterIndex_->insert(QChar(0x00C7), kCedilla);
  letterIndex_->insert(QChar(0x00D1), kNTilde);
  for (int digit = 0; digit < 10; ++digit)
    letterIndex_->insert(QChar('0' + digit), kDigit);
}

PhoneticEncoder::~PhoneticEncoder() { delete letterIndex_; }

void PhoneticEncoder::encodeEnglish(const QString& word, QStringList& keys) const {
  xEncode(word, keys, false);
}

void PhoneticEncoder::encodeFrench(const QString& word, QStringList& keys) const {
  xEncode(word, keys, true);
}

// A new Encoding per call keeps the method const; the index is only read.
void PhoneticEncoder::xEncode(const QString& word, QStringList& keys, bool french) const {
  Encoding encoding(word, french);
  encoding.run(*letterIndex_);
  keys.append(encoding.primary());
  keys.append(encoding.alternate());
}

}  // namespace Dialog
}  // namespace ZE
