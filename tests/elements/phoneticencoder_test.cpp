// Phonetic keys: the worked examples and edge cases of both rule sets, and a
// run over the system's large word lists whose keys must never change (they
// are stored in model archives).
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTextStream>

#include "elements/phoneticencoder.h"

using namespace ZE::Dialog;

namespace {

struct KeyCase {
  const char* word;
  const char* primary;
  const char* alternate;
};

QStringList encode(const PhoneticEncoder& encoder, const QString& word, bool french) {
  QStringList keys;
  if (french)
    encoder.encodeFrench(word, keys);
  else
    encoder.encodeEnglish(word, keys);
  return keys;
}

void checkTable(const std::vector<KeyCase>& cases, bool french) {
  PhoneticEncoder encoder;
  for (const KeyCase& c : cases) {
    const QStringList keys = encode(encoder, QString::fromUtf8(c.word), french);
    ASSERT_EQ(keys.size(), 2) << c.word;
    EXPECT_EQ(keys[0], QString::fromUtf8(c.primary)) << c.word;
    EXPECT_EQ(keys[1], QString::fromUtf8(c.alternate)) << c.word;
  }
}

TEST(PhoneticEncoderTest, English) {
  checkTable(
      {
          // The worked examples.
          {"SMITH", "SM0", "XMT"},
          {"SCHMIDT", "XMT", "SMT"},
          {"THUMB", "0M", "TM"},
          {"MICHAEL", "MKL", "MXL"},
          {"XAVIER", "SF", "SFR"},
          {"TAGLIARO", "TKLR", "TLR"},
          {"EDGE", "AJ", "AJ"},
          {"42", "42", "42"},
          // Edge cases.
          {"", "", ""},
          {"smith", "SM0", "XMT"},  // lower case as upper case
          {"R2D2", "R2T2", "R2T2"},
          {"\xC3\x89T\xC3\x89", "AT", "AT"},  // accented vowels: A first, nothing after
          {"-X", "AKS", "AKS"},               // any unknown character counts as a vowel
          {"JOSE", "HS", "HS"},
          {"JOHN", "JN", "AN"},
          {"RAJ", "RJ", "R"},  // final J: nothing in the alternate
          {"CABRILLO", "KPRL", "KPR"},
          {"GNOME", "NM", "NM"},
          {"KNIGHT", "NT", "NT"},
          {"WRIGHT", "RT", "RT"},
          {"PSYCHO", "SX", "SK"},
          {"CAESAR", "SSR", "SSR"},
          {"CHIANTI", "KNT", "KNT"},
          {"CHARACTER", "KRKTR", "KRKTR"},
          {"ORCHESTRA", "ARKSTR", "ARKSTR"},
          {"MCHUGH", "MK", "MK"},
          {"CZERNY", "SRN", "XRN"},
          {"FOCACCIA", "FKX", "FKX"},
          {"BACCI", "PX", "PX"},
          {"ACCEPT", "AKSPT", "AKSPT"},
          {"BACHER", "PKR", "PKR"},
          {"HUGH", "H", "H"},
          {"LAUGH", "LF", "LF"},
          {"GHISLANE", "JLN", "JLN"},
          {"GNEISS", "NS", "NS"},
          {"SIGN", "SN", "SKN"},
          {"TAGLIONI", "TKLN", "TLN"},
          {"GEORGE", "JRJ", "KRK"},
          {"GIER", "K", "JR"},
          {"ROGIER", "RJ", "RJR"},
          {"BIGGIE", "PK", "PK"},
          {"HAUGH", "H", "H"},
          {"SUGAR", "XKR", "SKR"},
          {"ISLAND", "ALNT", "ALNT"},
          {"SHOLZ", "SLS", "SLS"},
          {"SIAN", "SN", "XN"},
          {"SNIDER", "SNTR", "XNTR"},
          {"SCHOOL", "SKL", "SKL"},
          {"SCHENKER", "XNKR", "SKNKR"},
          {"SCHLESINGER", "XLSNKR", "SLSNJR"},
          {"SCIENCE", "SNS", "SNS"},
          {"NATION", "NXN", "NXN"},
          {"THOMAS", "TMS", "TMS"},
          {"WASSER", "ASR", "FSR"},
          {"WHITE", "AT", "AT"},
          {"FILIPOWICZ", "FLPTS", "FLPFX"},
          {"ARNOW", "ARN", "ARNF"},
          {"BREAUX", "PR", "PR"},
          {"ZHAO", "J", "J"},
          {"ZIZZI", "SS", "STS"},
          {"PHONE", "FN", "FN"},
          {"CUMBER", "KMR", "KMR"},
          {"GALLEGOS", "KLKS", "KKS"},
      },
      false);
}

TEST(PhoneticEncoderTest, French) {
  checkTable(
      {
          // The worked examples.
          {"PARLER", "PRL", "PRL\xC3\x89"},
          {"TEMPS", "TNP", "TPS"},
          {"NOUNOURS", "NNRS", "NNRS"},
          {"CHEVAUX", "XF", "XF"},
          {"TAXI", "TKS", "TKS"},
          {"PIED", "P", "PT"},
          {"NATION", "NSN", "NSN"},
          {"\xC3\x89" "COLE", "AKL", "AKL"},
          // Final letters.
          {"ours", "ARS", "ARS"},
          {"clef", "KL", "KL"},
          {"plomb", "PLN", "PL"},
          {"sac", "SK", "SK"},
          {"tabac", "TP", "TP"},
          {"chat", "X", "XT"},
          {"boeufs", "P", "PS"},
          {"nombre", "NNPR", "NPR"},
          {"chien", "XN", "XN"},
          {"shampooing", "SNPNK", "XPNK"},
          {"schema", "SKM", "SKM"},
          {"tchao", "S", "X"},
          {"maison", "MSN", "MSN"},
      },
      true);
}

TEST(PhoneticEncoderTest, AppendsTwoKeysWithoutClearing) {
  PhoneticEncoder encoder;
  QStringList keys{QStringLiteral("kept")};
  encoder.encodeEnglish(QString(), keys);
  EXPECT_EQ(keys, (QStringList{"kept", "", ""}));
  encoder.encodeFrench(QStringLiteral("TAXI"), keys);
  EXPECT_EQ(keys.size(), 5);
}

TEST(PhoneticEncoderTest, KeysStopAtThirtyTwoCharacters) {
  PhoneticEncoder encoder;
  const QString longWord = QString(QStringLiteral("BDFKLMNPRT")).repeated(6);
  for (bool french : {false, true}) {
    const QStringList keys = encode(encoder, longWord, french);
    EXPECT_EQ(keys[0].size(), 32);
    EXPECT_EQ(keys[1].size(), 32);
  }
  // The alternate runs ahead of the primary: the loop goes on while the
  // primary is short, and the alternate is cut to 32 afterwards.
  const QStringList keys = encode(encoder, QString(QStringLiteral("SCHWA")).repeated(20), false);
  EXPECT_EQ(keys[0], QString(QStringLiteral("X")).repeated(20));
  EXPECT_EQ(keys[1], QString(QStringLiteral("XF")).repeated(16));
}

TEST(PhoneticEncoderTest, LengthIsThatOfTheWordAsGiven) {
  PhoneticEncoder encoder;
  // "ß" upper-cases to "SS": the loop still stops after the given length.
  const QStringList keys = encode(encoder, QString::fromUtf8("stra\xC3\x9F" "e"), false);
  EXPECT_EQ(keys.size(), 2);
  EXPECT_EQ(keys[0], QStringLiteral("STRS"));
}

// Every key of every word of a list, one line per word, hashed: the keys are
// stored in archives, so the hash must never change.
QByteArray hashWordList(const QString& path, bool french, int* words) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return QByteArray();
  PhoneticEncoder encoder;
  QCryptographicHash hash(QCryptographicHash::Sha1);
  QTextStream in(&file);
  in.setCodec("UTF-8");
  *words = 0;
  QStringList keys;
  while (!in.atEnd()) {
    const QString word = in.readLine();
    keys.clear();
    if (french)
      encoder.encodeFrench(word, keys);
    else
      encoder.encodeEnglish(word, keys);
    EXPECT_LE(keys[0].size(), 32);
    EXPECT_LE(keys[1].size(), 32);
    hash.addData((keys.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8());
    ++*words;
  }
  return hash.result().toHex();
}

TEST(PhoneticEncoderTest, WordListsGiveStableKeys) {
  // The key hashes were recorded with these exact lists (Debian 12's
  // wamerican 2020.12.07-2 and wfrench 1.2.7-2); another version of a list
  // is still encoded, for robustness, but its hash cannot be compared.
  const struct {
    const char* path;
    bool french;
    const char* listSha1;
    const char* keysSha1;
  } lists[] = {
      {"/usr/share/dict/american-english", false, "9d54fe74b984e4ba6c2339449fb832e46642b45d",
       "344053e7bc2f497069e4fd07dd90ae410bcaf841"},
      {"/usr/share/dict/french", true, "f9d111f63f9d5ba128bb882f72b62b9fbbf9e20e",
       "d60572a964e538bc99c0fe8bff6f1b444b9acc2c"},
  };
  int encoded = 0;
  for (const auto& list : lists) {
    QFile file(QString::fromUtf8(list.path));
    if (!file.open(QIODevice::ReadOnly))
      continue;
    const QByteArray listSha1 = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
    int words = 0;
    const QByteArray keysSha1 = hashWordList(QString::fromUtf8(list.path), list.french, &words);
    EXPECT_GT(words, 1000) << list.path;
    ++encoded;
    if (listSha1 == list.listSha1)
      EXPECT_EQ(keysSha1, QByteArray(list.keysSha1)) << list.path;
    else
      std::cout << "note: " << list.path << " differs from the recorded list; hash not compared\n";
  }
  if (encoded == 0)
    GTEST_SKIP() << "no word list installed";
}

}  // namespace
