/*
 * Checks base64 encoding and decoding on ZEValue byte payloads through two helpers. encode wraps a
 * string's bytes in a binary ZEValue and returns its toBase64 text, and decode runs fromBase64 and
 * insists on a binary result. The tests cover the standard short vectors, a line feed after each
 * 72 characters, lenient decoding of noisy or unpadded text, a round trip of all 256 byte values,
 * and which value types may be source or target, including decoding a value's own string in place.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zeerror.h"
#include "zevalue.h"

using ZE::ZEValue;

namespace {

std::string encode(const std::string& bytes) {
  std::string out;
  // encode starts from an empty string, so only the base64 text comes back; toBase64 appends to
  // out, as the prefix check below shows.
  ZEValue(std::vector<char>(bytes.begin(), bytes.end())).toBase64(out);
  return out;
}

std::string decode(const char* text) {
  ZEValue value;
  // fromBase64 must return true even for the junk, unpadded and null inputs in DecodingIsLenient,
  // so a false return fails every such case here.
  EXPECT_TRUE(value.fromBase64(text));
  EXPECT_TRUE(value.isBinary());
  const std::vector<char>& bytes = value;
  return std::string(bytes.begin(), bytes.end());
}

std::string sequence(std::size_t count) {
  std::string bytes;
  // Gives deterministic, varied bytes: each step adds 37 modulo 256, so neighbouring bytes differ
  // and a dropped or shifted group changes the decoded result.
  for (std::size_t i = 0; i < count; ++i) bytes += static_cast<char>((i * 37 + 11) & 0xFF);
  return bytes;
}

}  // namespace

TEST(ZEValueBase64, Rfc4648Vectors) {
  struct Case { const char* bytes; const char* text; };
  const Case cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encode(c.bytes), c.text);
    EXPECT_EQ(decode(c.text), c.bytes);
  }
  // "+/+/" uses both non-alphanumeric alphabet characters, which the word vectors above never
  // produce.
  EXPECT_EQ(encode("\xfb\xff\xbf"), "+/+/");
  EXPECT_EQ(decode("+/+/"), "\xfb\xff\xbf");
}

TEST(ZEValueBase64, LineFeedAfterEvery72Characters) {
  struct Case { std::size_t bytes; std::size_t length; std::vector<std::size_t> lineFeeds; };
  // Worked: 54 bytes make 18 full groups, that is 72 characters, then a feed at index 72, for 73
  // in all. 55 bytes add a one-byte group of four characters: 72+1+4=77. 53 bytes end in a partial
  // two-byte group, so 72 characters get no feed. 108 bytes make 144 characters plus feeds at 72
  // and 145.
  const Case cases[] = {
      {53, 72, {}},
      {54, 73, {72}},             // also after the last group
      {55, 77, {72}},             // the final partial group gets none
      {108, 146, {72, 145}},
      {110, 150, {72, 145}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::string bytes = sequence(c.bytes);
    const std::string text = encode(bytes);
    EXPECT_EQ(text.size(), c.length);
    std::vector<std::size_t> lineFeeds;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') lineFeeds.push_back(i);
    }
    EXPECT_EQ(lineFeeds, c.lineFeeds);
    // Decoding the wrapped text must skip the inserted line feeds.
    EXPECT_EQ(decode(text.c_str()), bytes);
  }
  const std::string text55 = encode(sequence(55));
  // 55 is 18*3+1, so the last group carries one byte and two pad characters.
  EXPECT_EQ(text55.substr(text55.size() - 2), "==");

  // Appends to what out already holds.
  std::string out = "prefix:";
  ZEValue(std::vector<char>{'f'}).toBase64(out);
  EXPECT_EQ(out, "prefix:Zg==");
}

TEST(ZEValueBase64, DecodingIsLenient) {
  struct Case { const char* text; std::string bytes; };
  const Case cases[] = {
      {"Zm9v\nYmFy", "foobar"},
      {" Z m 9 v\r\n\tYg = = ", "foob"},
      {"Zm9v*Ym!Fy", "foobar"},
      {"Zg==Zm9v", "f"},        // text after the first "=" is ignored
      {"Zm9v=Zm9v", "foo"},
      {"=Zm9v", ""},
      // Unpadded final groups decode as if padded.
      {"Zm9vYg", "foob"},
      {"Zm9vYmE", "fooba"},
      {"Zg", "f"},
      {"Zm9vY", "foo"},         // a lone final character holds no byte
      {"", ""},
      {"!!!", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.text), c.bytes) << c.text;
  // A null pointer decodes as empty text rather than failing.
  EXPECT_EQ(decode(nullptr), "");
}

TEST(ZEValueBase64, EveryByteValueRoundTrips) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  // Bytes 128 to 255 are negative as char and must still split into the right six-bit groups.
  EXPECT_EQ(decode(encode(bytes).c_str()), bytes);
}

TEST(ZEValueBase64, TypesOfSourceAndTarget) {
  // Only byte payloads have a base64 form.
  std::string out;
  try {
    ZEValue(5).toBase64(out);
    ADD_FAILURE() << "no error";
  } catch (const ZE::ZEError& error) {
    EXPECT_STREQ(error.what(),
                 "\tZEValue::xAssertType: type error\n\tExpected a Binary but received a Int (zevalue contents: 5 )");
  }
  EXPECT_THROW(ZEValue("text").toBase64(out), ZE::ZEError);
  EXPECT_THROW(ZEValue().toBase64(out), ZE::ZEError);
  // None of the three rejected calls appended anything to out.
  EXPECT_EQ(out, "");

  ZEValue object;
  object.SetObject("foo", 3);
  // An Object payload is encoded from its raw bytes, just like a binary one.
  object.toBase64(out);
  EXPECT_EQ(out, "Zm9v");

  ZEValue target(std::vector<int>{1, 2});
  // fromBase64Object replaces the Array target outright with an Object holding the decoded bytes.
  EXPECT_TRUE(target.fromBase64Object("Zm9vYg=="));
  EXPECT_TRUE(target.isObject());
  EXPECT_EQ(target.toString(), "foob");

  ZEValue binary(std::vector<char>{'o', 'l', 'd'});
  // The old three bytes are discarded, not kept in front of the decoded one.
  binary.fromBase64("Zg==");
  EXPECT_EQ(binary, ZEValue("f", 1));

  // The text may be the value's own string (base64 kept as text, decoded in place).
  ZEValue text("Zm9vYmFy");
  // The pointer points into the string being replaced, so the decoder has to finish reading before
  // it overwrites the value.
  EXPECT_TRUE(text.fromBase64(static_cast<const std::string&>(text).c_str()));
  EXPECT_EQ(text, ZEValue("foobar", 6));
  ZEValue again("Zm9v");
  EXPECT_TRUE(again.fromBase64Object(static_cast<const std::string&>(again).c_str()));
  EXPECT_TRUE(again.isObject());
  EXPECT_EQ(again.toString(), "foo");
}
