// The front end normalises a topic's bytes in one pass; the result must be
// exactly the UTF-8 of the text-level normalisation of the decoded content
// (leading byte-order marks dropped), whatever the bytes: invalid UTF-8 is
// read as the decoder reads it.
#include <gtest/gtest.h>

#include <random>

#include "parser/dialogparserprivate.h"

using ZE::Dialog::DialogParserPrivate;

namespace {

// What reading a topic meant before normalising bytes: decode, drop a leading
// byte-order mark, normalise the text, encode.
QByteArray throughText(const QByteArray& content) {
  QString text = QString::fromUtf8(content.constData(), content.size());
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  return DialogParserPrivate::normalise(text).toUtf8();
}

}  // namespace

TEST(ContentNormalisation, MatchesTheTextNormalisation) {
  const QByteArray cases[] = {
      "",
      "a,b,,c",
      "a\r\nb\rc\r\r\nd\r",
      "a\xE3\x80\x80" "b\xE3\x80" "c\xE3",
      "\xEF\xBB\xBFtopic",
      "\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBFtopic",
      "a\xEF\xBB\xBF" "b",
      QByteArray("a\0b,\0", 6),
      "caf\xC3\xA9 \xE3\x81\x82 \xF0\x9F\x98\x80",
      "bad \xFF\xFE \xC0\x80 \xED\xA0\x80 \xF4\x90\x80\x80 \x80\xBF \xC3 end \xE3\x80",
      "\xEF\xBB\xBF\xFF\xEF\xBB\xBF,x",
      "nonchar \xEF\xBF\xBF \xEF\xBF\xBE \xEF\xB7\x90 \xF4\x8F\xBF\xBF \xF0\x9F\xBF\xBE",
      "overlong \xE0\x80\x80 \xF0\x80\x80\x80 \xE0\x9F\xBF",
  };
  for (const QByteArray& content : cases)
    EXPECT_EQ(DialogParserPrivate::normaliseContent(content), throughText(content)) << content.toHex().toStdString();
}

TEST(ContentNormalisation, MatchesTheTextNormalisationOnRandomBytes) {
  // Bytes drawn mostly from the ones normalisation and decoding care about.
  const char pieces[] = {',', '\r', '\n', 'a', ' ', '\0', '\xE3', '\x80', '\xEF', '\xBB', '\xBF',
                         '\xC3', '\xA9', '\xF0', '\x9F', '\xED', '\xA0', '\xFF', '\xC0', '\xF4'};
  std::mt19937 random(20260101);
  for (int round = 0; round < 3000; ++round) {
    QByteArray content;
    const int length = static_cast<int>(random() % 24);
    for (int i = 0; i < length; ++i) content += pieces[random() % sizeof pieces];
    ASSERT_EQ(DialogParserPrivate::normaliseContent(content), throughText(content))
        << content.toHex().toStdString();
  }
}
