/*
 * Checks ZEValue's text forms: the compact writer, the verbose and tagged dumps, and the reader
 * behind unSerializeFromText and deduceType, along with hexaAsciiToInt and binaryToString. read
 * starts from a nonempty value and returns the result, readError turns a thrown ZEError into its
 * message, and withoutAddresses masks pointer values so that dumps can be compared. The reading
 * tests trace type deduction, the maxChars bound, array nesting limits, integer range errors,
 * partial results left after a throw, reading from the value's own string, and independence from
 * both the C and the C++ global locale.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <limits>
#include <locale>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "zeerror.h"
#include "zevalue.h"

using ZE::ZEValue;

namespace {

ZEValue read(const char* text, int maxChars = std::numeric_limits<int>::max()) {
  // Starting from 12345 shows up any reader that keeps part of the old content.
  ZEValue value(12345);  // the reader replaces whatever was there
  value.unSerializeFromText(text, maxChars);
  return value;
}

std::string readError(const std::string& text, int maxChars = std::numeric_limits<int>::max()) {
  ZEValue value;
  try {
    value.unSerializeFromText(text.c_str(), maxChars);
  } catch (const ZE::ZEError& error) {
    return error.what();
  }
  // Returning a sentinel string instead of throwing makes an unexpected success show up as a plain
  // mismatch in the assertion message.
  return "no error";
}

// Addresses change from run to run; the layout around them does not.
std::string withoutAddresses(const std::string& text) {
  // Hex dumps print pointers as 8 to 16 uppercase digits; only pointers beside a heap-backed type
  // label, and the value's own address, are masked, so numeric Int and Float payloads stay
  // checked.
  static const std::regex address("0x[0-9A-F]{8,16}, Type: (Array|String|Binary|Object), Value: 0x[0-9A-F]{8,16}");
  static const std::regex self("ZeValue at 0x[0-9A-F]{8,16}");
  return std::regex_replace(std::regex_replace(text, address, "@, Type: $1, Value: @"), self, "ZeValue at @");
}

std::string hex(const void* pointer) {
  char buffer[32];
  // %08llX matches the dump's uppercase, zero-padded address layout so the Int line can be
  // compared exactly without masking.
  std::snprintf(buffer, sizeof buffer, "%08llX",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(pointer)));
  return buffer;
}

ZEValue sampleArray() {
  ZEValue v;
  v.appendElement(ZEValue(1));
  v.appendElement(ZEValue("a"));
  v.appendElement(ZEValue(true));
  v.appendElement(ZEValue(2.5f));
  return v;
}

std::string nested(int levels) {
  // For example, nested(2) gives "[[1]]".
  return std::string(static_cast<std::size_t>(levels), '[') + "1" + std::string(static_cast<std::size_t>(levels), ']');
}

}  // namespace

TEST(ZEValueText, CompactForm) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case { ZEValue value; std::string text; };
  const Case cases[] = {
      {sampleArray(), "[1, \"a\", true, 2.5]"},
      {ZEValue(), ""},
      {ZEValue(false), "false"},
      {ZEValue(-42), "-42"},
      {ZEValue(std::numeric_limits<int>::min()), "-2147483648"},
      {ZEValue(3.0f), "3"},
      {ZEValue(0.1f), "0.1"},
      {ZEValue(18.1654f), "18.1654"},
      {ZEValue(-0.5f), "-0.5"},
      {ZEValue(1e-7f), "1e-07"},
      {ZEValue(100000.0f), "100000"},
      {ZEValue(1e6f), "1e+06"},
      {ZEValue(123456789.0f), "1.23457e+08"},
      {ZEValue(inf), "inf"},
      {ZEValue("say \"hi\""), "\"say \"hi\"\""},  // strings are not escaped
      {ZEValue(std::vector<char>{0, 'A', static_cast<char>(255)}), "\\0\\65\\255"},
      {ZEValue(std::vector<int>{}), "[]"},
  };
  for (const Case& c : cases) {
    // Verbosity 1 and the default both give the compact form, verbosity 0 gives nothing, and
    // operator<< writes the compact form too.
    EXPECT_EQ(c.value.toString(1), c.text);
    EXPECT_EQ(c.value.toString(), c.text);
    EXPECT_EQ(c.value.toString(0), "");
    std::ostringstream stream;
    stream << c.value;
    EXPECT_EQ(stream.str(), c.text);
  }
  ZEValue object;
  object.SetObject("raw", 3);
  // An Object is written as its raw bytes, with no quotes.
  EXPECT_EQ(object.toString(), "raw");
}

TEST(ZEValueText, VerboseForms) {
  const ZEValue number(42);
  EXPECT_EQ(number.toString(2),
            "ZeValue at 0x" + hex(&number) + ", Type: Int, Value: 0x0000002A, Int: 0x0000002A (42)");
  // Cutting at ", Type:" drops the address, leaving the sign-extended 32-bit payload in hex and
  // then in decimal.
  EXPECT_EQ(ZEValue(-1).toString(2).substr(ZEValue(-1).toString(2).find(", Type:")),
            ", Type: Int, Value: 0xFFFFFFFF, Int: 0xFFFFFFFF (-1)");

  struct Case { ZEValue value; int verbosity; std::string text; };
  const Case cases[] = {
      {ZEValue(), 2, "ZeValue at @, Type: Invalid, Value: 0x00000000, "},
      {ZEValue(true), 2, "ZeValue at @, Type: Bool, Value: 0x00000001, Bool:true"},
      {ZEValue(1.5f), 2, "ZeValue at @, Type: Float, Value: 0x3FC00000, Float: 1.5"},
      {ZEValue("ab"), 2, "ZeValue at @, Type: String, Value: @, String of size 2: \"ab\""},
      {ZEValue(std::vector<int>{7}), 2,
       "ZeValue at @, Type: Array, Value: @, [Vector of 1 elem(s):"
       "ZeValue at @, Type: Int, Value: 0x00000007, Int: 0x00000007 (7)]"},
      {ZEValue(7), 3,
       "\n<ZeValue>ZeValue at @, Type: Int, Value: 0x00000007, Int: 0x00000007 (7)\n\n</ZeValue>\n"},
      {ZEValue(2.5f), 3, "\n<ZeValue>ZeValue at @, Type: Float, Value: 0x40200000, Float: 2.5\n\n</ZeValue>\n"},
      {ZEValue("s"), 3,
       "\n<ZeValue>ZeValue at @, Type: String, Value: @, String of size 1: \"s\"\n\n</ZeValue>\n"},
      {ZEValue(std::vector<char>{1, static_cast<char>(200)}), 3,
       "\n<ZeValue>ZeValue at @, Type: Binary, Value: @, \n<Binary>Binary: 2 bytes(s):\n\\1\\200</Binary>\n"
       "\n</ZeValue>\n"},
      {ZEValue(std::vector<int>{7, 8}), 3,
       "\n<ZeValue>ZeValue at @, Type: Array, Value: @, \n<Vector>Vector of 2 elem(s):"
       "\n<elem>\n\n<ZeValue>ZeValue at @, Type: Int, Value: 0x00000007, Int: 0x00000007 (7)\n\n</ZeValue>\n\n</elem>"
       "\n<elem>\n\n<ZeValue>ZeValue at @, Type: Int, Value: 0x00000008, Int: 0x00000008 (8)\n\n</ZeValue>\n\n</elem>"
       "\n</Vector>\n</ZeValue>\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(withoutAddresses(c.value.toString(c.verbosity)), c.text);
  // Every verbosity above 3 is the tagged form.
  const ZEValue tagged(std::vector<int>{7});
  // Every verbosity above 3 gives the same output as 3.
  EXPECT_EQ(tagged.toString(9), tagged.toString(3));
}

TEST(ZEValueText, Reading) {
  struct Case { const char* text; int maxChars; ZEValue::Type type; std::string compact; int size; };
  // all stands for an unbounded maxChars.
  const int all = std::numeric_limits<int>::max();
  const Case cases[] = {
      {"", all, ZEValue::TypeInvalid, "", 0},
      {" \t\r\n", all, ZEValue::TypeInvalid, "", 0},
      {"NONE", all, ZEValue::TypeInvalid, "", 0},
      {"  none", all, ZEValue::TypeInvalid, "", 0},
      {"'a'", all, ZEValue::TypeString, "\"a\"", 1},
      {" \"toto\" ", all, ZEValue::TypeString, "\"toto\"", 4},
      {"'it''s'", all, ZEValue::TypeString, "\"it\"", 2},
      {"'unterminated", all, ZEValue::TypeString, "\"unterminated\"", 12},
      {"'a\"b'", all, ZEValue::TypeString, "\"a\"b\"", 3},
      {" 15", all, ZEValue::TypeInt, "15", 0},
      {"   25 ", all, ZEValue::TypeInt, "25", 0},
      {"-18", all, ZEValue::TypeInt, "-18", 0},
      {"-2147483648", all, ZEValue::TypeInt, "-2147483648", 0},
      {"2147483647", all, ZEValue::TypeInt, "2147483647", 0},
      {"abc", all, ZEValue::TypeInt, "0", 0},
      {"1e5", all, ZEValue::TypeInt, "1", 0},
      {" 0x1F ", all, ZEValue::TypeInt, "31", 0},
      {" 0x1FF ", all, ZEValue::TypeInt, "511", 0},
      {"0x1239aFF", all, ZEValue::TypeInt, "19110655", 0},
      {"0xFFFFFFFF", all, ZEValue::TypeInt, "-1", 0},
      {"0x123456789", all, ZEValue::TypeInt, "591751049", 0},  // wraps in 32 bits
      {"-0x10", all, ZEValue::TypeInt, "16", 0},                // the sign is ignored
      {"0x1 F", all, ZEValue::TypeInt, "31", 0},
      {" 18.1654", all, ZEValue::TypeFloat, "18.1654", 0},
      {"-19.0", all, ZEValue::TypeFloat, "-19", 0},
      {".5", all, ZEValue::TypeFloat, "0.5", 0},
      {"1.5abc", all, ZEValue::TypeFloat, "1.5", 0},
      {"-.", all, ZEValue::TypeFloat, "0", 0},
      {"true", all, ZEValue::TypeBool, "true", 0},
      {" TRUE", all, ZEValue::TypeBool, "true", 0},
      {"False", all, ZEValue::TypeBool, "false", 0},
      {"1true", all, ZEValue::TypeBool, "false", 0},
      {"[1,[2,[3,4]],5]", all, ZEValue::TypeArray, "[1, [2, [3, 4]], 5]", 3},
      {"[1,,2]", all, ZEValue::TypeArray, "[1, , 2]", 3},
      {"[]", all, ZEValue::TypeArray, "[]", 1},
      {"['a',\"b\"]", all, ZEValue::TypeArray, "[\"a\", \"b\"]", 2},
      {" [ 1 , 'b' , true, -2.5, 0x10 ] ", all, ZEValue::TypeArray, "[1, \"b\", true, -2.5, 16, ]", 6},
      {"[1]x", all, ZEValue::TypeArray, "[1, 0]", 2},
      // Characters before the first "[" are not part of the array.
      {"z[1]", all, ZEValue::TypeArray, "[1]", 1},
      {"12[3]", all, ZEValue::TypeArray, "[3]", 1},
      {" -[1, 2]", all, ZEValue::TypeArray, "[1, 2]", 2},
      {"[36,3,'toto',3.5,[1,2,3 ], , [1,'a'],0, 1432, -123.0, 0x1239aFF]", all, ZEValue::TypeArray,
       "[36, 3, \"toto\", 3.5, [1, 2, 3], , [1, \"a\"], 0, 1432, -123, 19110655]", 11},
      // maxChars bounds what is read.
      {"12345", 3, ZEValue::TypeInt, "123", 0},
      {"'abcdef'", 4, ZEValue::TypeString, "\"abc\"", 3},
      {"[1,2,3]", 4, ZEValue::TypeArray, "[1, 2]", 2},
      {"0x1FF", 4, ZEValue::TypeInt, "31", 0},
      {"2.75", 3, ZEValue::TypeFloat, "2.7", 0},
      {"123", 0, ZEValue::TypeInvalid, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // deduceType must agree with the type the full reader produces for every case.
    EXPECT_EQ(ZEValue::deduceType(c.text, c.maxChars), c.type);
    const ZEValue value = read(c.text, c.maxChars);
    EXPECT_EQ(value.getType(), c.type);
    EXPECT_EQ(value.toString(), c.compact);
    EXPECT_EQ(value.getSize(), c.size);
  }
  // The nested example, element by element.
  const ZEValue value = read("[1,[2,[3,4]],5]");
  EXPECT_TRUE(value[1].isArray());
  EXPECT_EQ(value[1].getSize(), 2);
  EXPECT_EQ(value[1][1], ZEValue(std::vector<int>{3, 4}));
  EXPECT_FALSE(read("[1,,2]")[1].isValid());
  // An empty array still holds one element, which is invalid, so its size is 1.
  EXPECT_FALSE(read("[]")[0].isValid());
}

TEST(ZEValueText, ReaderErrors) {
  struct Case { std::string text; std::string error; };
  const Case cases[] = {
      {"1.5x", "\tZEValue::deduceType\n\tunexpected character: 'x' in string: '1.5x'"},
      {"0x1.5", "\tZEValue::deduceType\n\tunexpected character: '.' in string: '0x1.5'"},
      {"1.2.3", "\tZEValue::deduceType\n\tunexpected character: '.' in string: '1.2.3'"},
      {"0x0x1", "\tZEValue::deduceType\n\tunexpected character: 'x' in string: '0x0x1'"},
      {"hello", "\tZEValue::deduceType\n\tunknown format in string: 'hello'"},
      {"0X1F", "\tZEValue::deduceType\n\tunknown format in string: '0X1F'"},
      {"+5", "\tZEValue::deduceType\n\tunknown format in string: '+5'"},
      {"[1, what]", "\tZEValue::deduceType\n\tunknown format in string: ' what]'"},
      // Quotes are not tracked inside arrays, so the string is cut at ",".
      {"['a,b']", "\tZEValue::unSerializeFromText\n\tunknown string begin in string: 'b']'"},
      // Integers that do not fit in 32 bits are refused, not truncated.
      {"2147483648", "\tZEValue::conversion\n\tinteger out of range"},
      {"-2147483649", "\tZEValue::conversion\n\tinteger out of range"},
      {"[1, 99999999999]", "\tZEValue::conversion\n\tinteger out of range"},
      {nested(257), "\tZEValue::unSerializeFromText\n\tarrays nested deeper than 256 levels"},
      {std::string(100000, '['), "\tZEValue::unSerializeFromText\n\tarrays nested deeper than 256 levels"},
  };
  for (const Case& c : cases) EXPECT_EQ(readError(c.text), c.error) << c.text;

  // A negative maxChars is refused with its value in the message, both when reading and when
  // deducing the type.
  EXPECT_EQ(readError("1", -1), "\tZEValue::unSerializeFromText\n\tnegative size: -1");
  EXPECT_THROW(ZEValue::deduceType("1", -5), ZE::ZEError);

  // What was read before the error stays.
  ZEValue partial;
  // The array and its first string stay in partial after the throw.
  EXPECT_THROW(partial.unSerializeFromText("['a,b']"), ZE::ZEError);
  ASSERT_TRUE(partial.isArray());
  EXPECT_EQ(partial[0], ZEValue("a"));

  const ZEValue deep = read(nested(256).c_str());
  const ZEValue* inner = &deep;
  for (int level = 0; level < 256; ++level) {
    ASSERT_TRUE(inner->isArray());
    // Walks down the first element of each of the 256 levels to reach the innermost 1.
    inner = &(*inner)[0];
  }
  EXPECT_EQ(*inner, ZEValue(1));
}

TEST(ZEValueText, WrittenValuesReadBack) {
  ZEValue nestedValue;
  nestedValue.appendElement(sampleArray());
  nestedValue.appendElement(ZEValue());
  // The third element is an array of two strings, one of them empty, so that empty strings and
  // strings with spaces go through nesting as well.
  nestedValue.appendElement(ZEValue(std::vector<std::string>{"x y", ""}));
  const ZEValue same[] = {ZEValue(), ZEValue(0), ZEValue(-17), ZEValue(true), ZEValue(false), ZEValue(2.5f),
                          ZEValue(-0.001f), ZEValue(1.5e-7f), ZEValue("a b"), ZEValue(""), sampleArray(), nestedValue};
  for (const ZEValue& value : same) {
    const std::string text = value.toString();
    // Each of these values writes text that reads back equal to it.
    EXPECT_EQ(read(text.c_str()), value) << text;
  }
  // A float with an integral value is written as an integer and read back so.
  EXPECT_EQ(read(ZEValue(3.0f).toString().c_str()), ZEValue(3));
  EXPECT_EQ(read(ZEValue(-123.0f).toString().c_str()), ZEValue(-123));
  // Hence the self-test's sample, holding -123.0, does not survive.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(ZEValue::selfTest());
  // selfTest reports its result without printing anything.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(ZEValueText, ReadingTheValuesOwnText) {
  // The text handed to the reader may live in the value being replaced.
  struct Case { const char* text; std::string compact; };
  const Case cases[] = {{"[1, 'a', [2]]", "[1, \"a\", [2]]"}, {"0x1F", "31"}, {"'abc'", "\"abc\""}, {"", ""}};
  for (const Case& c : cases) {
    ZEValue value(c.text);
    // The text lives inside the string being replaced, so the reader has to stop using it before
    // it rebuilds the value.
    value.unSerializeFromText(static_cast<const std::string&>(value).c_str());
    EXPECT_EQ(value.toString(), c.compact) << c.text;
  }
  ZEValue bad("[1, what]");
  EXPECT_THROW(bad.unSerializeFromText(static_cast<const std::string&>(bad).c_str()), ZE::ZEError);
  // After the error on "what", the array keeps 1 and an empty second element.
  EXPECT_EQ(bad.toString(), "[1, ]");
}

TEST(ZEValueText, NumbersIgnoreTheProcessLocale) {
  // A global C++ locale with a decimal comma and digit grouping.
  struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  // The custom locale has no name, so std::locale::global leaves the C locale alone; cLocale is
  // captured afterwards and still holds the C setting.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  const std::string cLocale = std::setlocale(LC_ALL, nullptr);
  // A C locale with a decimal comma too, where the machine has one.
  const bool commaLocale = std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "fr_FR.UTF-8");

  EXPECT_EQ(ZEValue(2.5f).toString(), "2.5");
  EXPECT_EQ(ZEValue(1234567).toString(), "1234567");
  EXPECT_EQ(read("2.5"), ZEValue(2.5f));
  EXPECT_EQ(read("1234567"), ZEValue(1234567));
  // A decimal comma locale must not make "[1.25, 3]" split at the decimal point.
  EXPECT_EQ(read("[1.25, 3]").toString(), "[1.25, 3]");

  // The C locale is restored before the C++ one, and both are restored after the checks, so later
  // tests run with the settings they started with.
  std::setlocale(LC_ALL, cLocale.c_str());
  std::locale::global(previous);
  if (!commaLocale) std::printf("note: no decimal-comma C locale installed; checked the C++ locale only\n");
}

TEST(ZEValueText, HexaAsciiToInt) {
  struct Case { const char* text; int value; };
  const Case cases[] = {
      {"0x1F", 31}, {"0x7fffffff", 2147483647}, {"0x80000000", -2147483647 - 1}, {"0x123456789", 0x23456789},
      {" 0x 1 f", 31}, {"0xg1", 0}, {"x", 0}, {"-0x10", 16},
  };
  for (const Case& c : cases) EXPECT_EQ(ZEValue::hexaAsciiToInt(c.text), c.value) << c.text;

  testing::internal::CaptureStdout();
  // Text without 0x yields 0 and prints a warning to stdout, which is captured and checked.
  EXPECT_EQ(ZEValue::hexaAsciiToInt("12"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "WARNING: hexaAsciiToInt called without 0x, returning 0 (string was: '12')\n");
}

TEST(ZEValueText, BinaryToString) {
  EXPECT_EQ(ZEValue(std::vector<char>{0, 'A', static_cast<char>(255)}).binaryToString(), "chr(0)+chr(65)+chr(255)");
  EXPECT_EQ(ZEValue(std::vector<char>{}).binaryToString(), "");
  std::string expected;
  for (int i = 0; i < 100; ++i) expected += (i ? "+chr(7)" : "chr(7)");
  // Only the first 100 of the 150 bytes are listed.
  EXPECT_EQ(ZEValue(std::vector<char>(150, 7)).binaryToString(), expected);
  ZEValue object;
  object.SetObject("a", 1);
  EXPECT_EQ(object.binaryToString(), "chr(97)");
  // An Int payload has no bytes, so binaryToString throws.
  EXPECT_THROW(ZEValue(1).binaryToString(), ZE::ZEError);
}
