/*
 * Tests ZEValue, a tagged value that can hold Invalid, Bool, Int, Float, String, Binary, Object or
 * Array. Most tests are tables that pair a call with the exact ZEError text, type, size or printed
 * form it must give; errorOf turns a thrown ZEError into its text so the tables can compare texts.
 * The tests cover mutable access turning an Invalid value into the wanted type while const reads
 * leave the type alone, deep copies and assignment from inside the target, equality with a float
 * tolerance, and the warnings lossy conversions print on standard output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "zeerror.h"
#include "zevalue.h"

using ZE::ZEValue;

namespace {

// The text of the ZEError the call raises, or "no error".
std::string errorOf(const std::function<void()>& call) {
  // Only ZEError is caught. Any other exception escapes and fails the test, so a table entry
  // cannot pass by throwing the wrong type.
  try {
    call();
  } catch (const ZE::ZEError& error) {
    return error.what();
  }
  return "no error";
}

// Reads through the const conversions, which never change the value's type.
template <typename T>
T readAs(const ZEValue& value) {
  // The const parameter selects the const conversion operators; for example
  // readAs<int>(ZEValue(-2.7f)) gives -2 and the value stays a Float.
  return static_cast<T>(value);
}

// Builds [[1, "two"], 2.5], two levels with three tags, for tests whose copies and
// self-assignments must reach inner elements.
ZEValue nestedSample() {
  ZEValue inner;
  inner.appendElement(ZEValue(1));
  inner.appendElement(ZEValue("two"));
  ZEValue outer;
  outer.appendElement(inner);
  outer.appendElement(ZEValue(2.5f));
  return outer;
}

}  // namespace

// Mutable reference conversions fail in xAssertCompatibleType and const value conversions in
// xAssertType, and both print the value's contents. A size error reports the size the access
// needs, index plus one: index 2 asks for 3, and index 4294967295 asks for 4294967296 without
// wrapping around.
TEST(ZEValue, TypeErrorTextsByteForByte) {
  struct Case { std::function<void()> call; std::string text; };
  // TypeToString refuses codes outside its tags, negative ones included. appendElement on a String
  // is a type error; it does not turn the String into an Array.
  const Case cases[] = {
      {[] { ZEValue v(5); static_cast<void>(static_cast<std::string&>(v)); },
       "\tZEValue::xAssertCompatibleType: type error\n\tExpected a String but received a Int (zevalue contents: 5 )"},
      {[] { const ZEValue v("abc"); static_cast<void>(static_cast<int>(v)); },
       "\tZEValue::xAssertType: type error\n\tExpected a Int but received a String (zevalue contents: \"abc\" )"},
      {[] { const ZEValue v(true); static_cast<void>(static_cast<float>(v)); },
       "\tZEValue::xAssertType: type error\n\tExpected a Float but received a Bool (zevalue contents: true )"},
      {[] { ZEValue v(std::vector<int>{1, 2}); static_cast<void>(static_cast<int&>(v)); },
       "\tZEValue::xAssertCompatibleType: type error\n\tExpected a Int but received a Array (zevalue contents: [1, 2] )"},
      {[] { ZEValue v(3); v.xAssertArraySize(1); },
       "\tZEValue::xAssertArraySize\n\ttry to use a Int like an array"},
      {[] { ZEValue v(std::vector<int>{1, 2}); static_cast<void>(v[2]); },
       "\tZEValue::xAssertArraySize\n\tThe array has a size of 2 and you want it to be of size 3"},
      {[] { ZEValue v(std::vector<int>{1}); static_cast<void>(v[4294967295u]); },
       "\tZEValue::xAssertArraySize\n\tThe array has a size of 1 and you want it to be of size 4294967296"},
      {[] { ZEValue::TypeToString(8); }, "\tZEValue::TypeToString\n\tUnknown type: 8"},
      {[] { ZEValue::TypeToString(-1); }, "\tZEValue::TypeToString\n\tUnknown type: -1"},
      {[] { const ZEValue v; static_cast<void>(static_cast<bool>(v)); },
       "\tZEValue::const bool() const\n\tCannot cast to bool an ZEValue of invalid type."},
      {[] { ZEValue v("s"); v.getIntPtr(); },
       "\tZEValue::getIntPtr\n\tcannot return int pointer if ZEValue's type is not Int"},
      {[] { ZEValue v(1); v.getFloatPtr(); },
       "\tZEValue::getFloatPtr\n\tcannot return float pointer if ZEValue's type is not Float"},
      {[] { ZEValue v("s"); v.getPtrValue(); },
       "\tZEValue::getPtrValue\n\tcannot return pointer if ZEValue's type is not Invalid, Array, Bool, Int or Float"},
      {[] { ZEValue v; v = static_cast<const char*>(nullptr); },
       "\tZEValue::Assert failed\n\t..\\libzevalue\\src\\zevalue:385"},
      {[] { ZEValue v("keep"); v.appendElement(ZEValue(1)); },
       "\tZEValue::xAssertCompatibleType: type error\n\tExpected a Array but received a String (zevalue contents: \"keep\" )"},
  };
  // Texts are compared byte for byte, so any change in an error's wording fails here.
  for (const Case& c : cases) EXPECT_EQ(errorOf(c.call), c.text);
}

// The conversion throws before touching the payload: v stays Int 5. It is read back through the
// const path, so the read itself cannot convert it.
TEST(ZEValue, FailedAccessLeavesTheValueUnchanged) {
  ZEValue v(5);
  EXPECT_THROW(static_cast<void>(static_cast<std::string&>(v)), ZE::ZEError);
  EXPECT_TRUE(v.isInt());
  EXPECT_EQ(static_cast<int>(static_cast<const ZEValue&>(v)), 5);
}

TEST(ZEValue, ConstructionGivesTypeAndSize) {
  const char* texts[] = {"a", nullptr, "c"};
  const int ints[] = {4, 5, 6};
  const float floats[] = {1.5f};
  const std::vector<char> bytes = {'x', '\0', 'y'};
  struct Case { ZEValue value; ZEValue::Type type; int size; std::string text; };
  // A pointer with a size gives Binary, while a plain C string gives String, and a double gives
  // Float. Binary prints each byte as a backslash and its decimal value, so 'x', NUL, 'y' reads
  // \120\0\121. The size is the element or byte count, and 0 for scalars.
  const Case cases[] = {
      {ZEValue(), ZEValue::TypeInvalid, 0, ""},
      {ZEValue(7), ZEValue::TypeInt, 0, "7"},
      {ZEValue(false), ZEValue::TypeBool, 0, "false"},
      {ZEValue(2.5f), ZEValue::TypeFloat, 0, "2.5"},
      {ZEValue(0.25), ZEValue::TypeFloat, 0, "0.25"},
      {ZEValue("hello"), ZEValue::TypeString, 5, "\"hello\""},
      {ZEValue(std::string("hi")), ZEValue::TypeString, 2, "\"hi\""},
      {ZEValue(bytes), ZEValue::TypeBinary, 3, "\\120\\0\\121"},
      {ZEValue("ab", 2), ZEValue::TypeBinary, 2, "\\97\\98"},
      {ZEValue(static_cast<const void*>(nullptr), 0), ZEValue::TypeBinary, 0, ""},
      {ZEValue(std::vector<int>{1, 2}), ZEValue::TypeArray, 2, "[1, 2]"},
      {ZEValue(std::vector<float>{0.5f}), ZEValue::TypeArray, 1, "[0.5]"},
      {ZEValue(std::vector<std::string>{"a", "b"}), ZEValue::TypeArray, 2, "[\"a\", \"b\"]"},
      {ZEValue(ints, 3), ZEValue::TypeArray, 3, "[4, 5, 6]"},
      {ZEValue(floats, 1), ZEValue::TypeArray, 1, "[1.5]"},
      // A null entry stands for an empty string instead of crashing.
      {ZEValue(texts, 3), ZEValue::TypeArray, 3, "[\"a\", \"\", \"c\"]"},
      {ZEValue(ints, 0), ZEValue::TypeArray, 0, "[]"},
  };
  for (const Case& c : cases) {
    // Labels any failure with the case's expected text. Validity must match exactly whether the
    // tag is something other than Invalid.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.value.getType(), c.type);
    EXPECT_EQ(c.value.isValid(), c.type != ZEValue::TypeInvalid);
    EXPECT_EQ(c.value.getSize(), c.size);
    EXPECT_EQ(c.value.toString(1), c.text);
  }
}

// Each entry point that takes a size refuses a negative one with a ZEError before changing
// anything, and SetObject also refuses a null pointer with a non-zero size. v keeps its two
// elements, and b stays Invalid.
TEST(ZEValue, NegativeSizesAreRefused) {
  const int ints[] = {1};
  const float floats[] = {1.0f};
  const char* texts[] = {"a"};
  EXPECT_EQ(errorOf([] { ZEValue("ab", -1); }), "\tZEValue::ZEValue\n\tnegative size: -1");
  EXPECT_THROW(ZEValue(ints, -2), ZE::ZEError);
  EXPECT_THROW(ZEValue(floats, -2), ZE::ZEError);
  EXPECT_THROW(ZEValue(texts, -2), ZE::ZEError);
  ZEValue v(std::vector<int>{1, 2});
  EXPECT_EQ(errorOf([&] { v.arraySetSize(-1); }), "\tZEValue::arraySetSize\n\tnegative size: -1");
  EXPECT_THROW(v.arrayReserve(-1), ZE::ZEError);
  EXPECT_EQ(v.getSize(), 2);
  ZEValue b;
  EXPECT_THROW(b.SetBinary("x", -1), ZE::ZEError);
  EXPECT_THROW(b.SetObject(nullptr, 3), ZE::ZEError);
  EXPECT_FALSE(b.isValid());
}

// Mutable access to an Invalid value switches it to the wanted type first. appendElement makes a
// one-element Array, and the string, int, float and binary accessors give a default payload of
// their type, such as 0.0f for Float.
TEST(ZEValue, InvalidAdoptsTheWantedType) {
  {
    ZEValue v;
    EXPECT_EQ(errorOf([&] { static_cast<void>(v[0]); }),
              "\tZEValue::xAssertArraySize\n\tThe array has a size of 0 and you want it to be of size 1");
    // The switch to Array happens before the size check fails, so even though the access throws, v
    // is left an empty Array.
    EXPECT_TRUE(v.isArray());
    EXPECT_EQ(v.getSize(), 0);
  }
  {
    ZEValue v;
    v.appendElement(ZEValue("x"));
    EXPECT_EQ(v.toString(), "[\"x\"]");
  }
  {
    ZEValue v;
    static_cast<std::string&>(v) = "text";
    EXPECT_EQ(v.toString(), "\"text\"");
    ZEValue i;
    *i.getIntPtr() = 4;
    EXPECT_EQ(i.toString(), "4");
    ZEValue f;
    EXPECT_EQ(*f.getFloatPtr(), 0.0f);
    EXPECT_TRUE(f.isFloat());
    ZEValue b;
    static_cast<std::vector<char>&>(b).push_back('z');
    EXPECT_TRUE(b.isBinary());
    EXPECT_EQ(b.getSize(), 1);
  }
}

TEST(ZEValue, AssignmentFromScalarsAndTexts) {
  ZEValue v(std::vector<int>{1, 2, 3});
  // Assigning a scalar, a text or a byte vector replaces both the tag and the payload, even over
  // an Array.
  v = 3;
  EXPECT_TRUE(v.isInt());
  v = true;
  EXPECT_TRUE(v.isBool());
  v = 0.1;  // the double is rounded to single precision
  ASSERT_TRUE(v.isFloat());
  EXPECT_EQ(v.getFloat(), 0.1f);
  v = "abc";
  EXPECT_EQ(v.toString(), "\"abc\"");
  v = std::vector<char>{'a'};
  EXPECT_TRUE(v.isBinary());
  v = std::vector<char>{};
  EXPECT_TRUE(v.isBinary());
  EXPECT_EQ(v.getSize(), 0);
  ZEValue s("long text");
  // The right side points into s's own string, so the text must be read before the old payload is
  // released; s becomes "text", the part after "long ".
  s = static_cast<const std::string&>(s).c_str() + 5;  // a pointer into its own payload
  EXPECT_EQ(s.toString(), "\"text\"");
}

TEST(ZEValue, CopiesAreDeep) {
  ZEValue original = nestedSample();
  // Copy construction and copy assignment both duplicate inner arrays. Rewriting original[0]'s
  // string and appending 9 to it afterwards leaves copy and assigned unchanged.
  ZEValue copy(original);
  ZEValue assigned;
  assigned = original;
  static_cast<std::string&>(original[0][1]) = "changed";
  original[0].appendElement(ZEValue(9));
  EXPECT_EQ(copy.toString(), "[[1, \"two\"], 2.5]");
  EXPECT_EQ(assigned.toString(), "[[1, \"two\"], 2.5]");
  EXPECT_EQ(original.toString(), "[[1, \"changed\", 9], 2.5]");

  // A moved-from ZEValue is left Invalid, and the moved-to value equals the untouched assigned
  // copy.
  ZEValue moved(std::move(copy));
  EXPECT_FALSE(copy.isValid());  // NOLINT(bugprone-use-after-move): the moved-from state is documented
  EXPECT_EQ(moved, assigned);
}

TEST(ZEValue, AssignmentAndAppendAreSafeWhenTheSourceIsInsideTheTarget) {
  {
    // Assigning from a[0] reads through a reference into a's own array; the inner [1, "two"] must
    // be taken before a's old payload is freed.
    ZEValue a = nestedSample();
    a = a[0];
    EXPECT_EQ(a.toString(), "[1, \"two\"]");
  }
  {
    ZEValue a = nestedSample();
    a = std::move(a[0]);
    EXPECT_EQ(a.toString(), "[1, \"two\"]");
  }
  {
    ZEValue a = nestedSample();
    const ZEValue& same = a;
    a = same;
    EXPECT_EQ(a.toString(), "[[1, \"two\"], 2.5]");
  }
  {
    // Fill the array to its capacity so that appending reallocates.
    ZEValue a;
    a.appendElement(nestedSample());
    // Appending a full sample and then setting the size to 1 leaves one element. Appending Ints up
    // to 32 elements fills the array, so the 33rd append, which copies a[0], must read the element
    // before the storage moves.
    a.arraySetSize(1);
    while (a.getSize() < 32) a.appendElement(ZEValue(a.getSize()));
    a.appendElement(a[0]);
    EXPECT_EQ(a.getSize(), 33);
    EXPECT_EQ(a[32].toString(), "[[1, \"two\"], 2.5]");
    EXPECT_EQ(a[32], a[0]);
  }
  {
    ZEValue b(std::vector<char>{'a', 'b', 'c'});
    const std::vector<char>& bytes = b;
    // SetBinary from a pointer into b's own bytes must give 'b' and 'c', printed as \98\99.
    b.SetBinary(bytes.data() + 1, 2);
    EXPECT_EQ(b.toString(), "\\98\\99");
  }
}

TEST(ZEValue, ConstReads) {
  // Const reads convert across numeric tags: a Float truncates toward zero (-2.7 gives -2, -7.9
  // gives -7), a Bool reads as 0 or 1, and an Int reads as a Float. getFloat refuses an Int, and
  // getInt64 refuses a String.
  EXPECT_EQ(readAs<int>(ZEValue(-2.7f)), -2);
  EXPECT_EQ(readAs<int>(ZEValue(true)), 1);
  EXPECT_EQ(readAs<int>(ZEValue(false)), 0);
  EXPECT_EQ(readAs<float>(ZEValue(3)), 3.0f);
  EXPECT_EQ(ZEValue(-7).getInt64(), -7);
  EXPECT_EQ(ZEValue(-7.9f).getInt64(), -7);
  EXPECT_THROW(ZEValue(1).getFloat(), ZE::ZEError);
  EXPECT_THROW(ZEValue("1").getInt64(), ZE::ZEError);
  // A float with no int value is refused instead of being converted blindly.
  for (float f : {1e10f, -1e10f, std::numeric_limits<float>::quiet_NaN()}) {
    // 1e10 and -1e10 lie outside the int range and NaN has no int value, so all three raise the
    // conversion error.
    EXPECT_EQ(errorOf([f] { readAs<int>(ZEValue(f)); }), "\tZEValue::conversion\n\tinteger out of range");
  }

  struct Truth { ZEValue value; bool expected; };
  // Numbers are true when non-zero, NaN included. Strings, arrays and binaries are true when
  // non-empty, so [0] and a single zero byte are true.
  const Truth truths[] = {
      {ZEValue(true), true}, {ZEValue(false), false}, {ZEValue(0), false}, {ZEValue(-1), true},
      {ZEValue(0.0f), false}, {ZEValue(std::numeric_limits<float>::quiet_NaN()), true},
      {ZEValue(""), false}, {ZEValue("a"), true}, {ZEValue(std::vector<int>{}), false},
      {ZEValue(std::vector<int>{0}), true}, {ZEValue(std::vector<char>{}), false},
      {ZEValue(std::vector<char>{0}), true},
  };
  for (const Truth& t : truths) EXPECT_EQ(readAs<bool>(t.value), t.expected) << t.value.toString();
}

TEST(ZEValue, MutableNumericAccessConvertsIntInPlace) {
  // A mutable float or bool reference converts an Int payload in place to that tag: 3 becomes
  // Float 3.0.
  ZEValue f(3);
  float& real = f;
  EXPECT_TRUE(f.isFloat());
  EXPECT_EQ(real, 3.0f);

  // An Int becomes a Bool holding its truth; 256 must not read as false
  // through its low byte.
  ZEValue b(256);
  bool& flag = b;
  EXPECT_TRUE(b.isBool());
  EXPECT_TRUE(flag);
  flag = false;
  EXPECT_EQ(b.toString(), "false");
  ZEValue zero(0);
  // 0 becomes a false Bool. A String is refused for either reference type.
  EXPECT_FALSE(static_cast<bool&>(zero));
  EXPECT_TRUE(zero.isBool());

  ZEValue s("x");
  EXPECT_THROW(static_cast<void>(static_cast<bool&>(s)), ZE::ZEError);
  EXPECT_THROW(static_cast<void>(static_cast<float&>(s)), ZE::ZEError);
}

TEST(ZEValue, Equality) {
  struct Case { ZEValue a; ZEValue b; bool equal; };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Values of different tags are never equal, even 1 against 1.0f or true. With 1 on the left,
  // 1.00005 is within tolerance and 1.001 is not. With 0 on the left, a small absolute margin
  // admits 1e-17 but not 1e-13, and NaN never equals NaN.
  const Case cases[] = {
      {ZEValue(), ZEValue(), true},
      {ZEValue(1), ZEValue(1.0f), false},
      {ZEValue(1), ZEValue(true), false},
      {ZEValue(true), ZEValue(true), true},
      {ZEValue(1.0f), ZEValue(1.00005f), true},
      {ZEValue(1.0f), ZEValue(1.001f), false},
      {ZEValue(0.0f), ZEValue(1e-17f), true},
      {ZEValue(0.0f), ZEValue(1e-13f), false},
      // The tolerance is relative to the left value.
      {ZEValue(1e-13f), ZEValue(0.0f), false},
      {ZEValue(nan), ZEValue(nan), false},
      {ZEValue("a"), ZEValue("a"), true},
      {ZEValue("a"), ZEValue("b"), false},
      {ZEValue(std::vector<char>{1, 2}), ZEValue(std::vector<char>{1, 2}), true},
      {ZEValue(std::vector<char>{1, 2}), ZEValue(std::vector<char>{1, 2, 0}), false},
      {nestedSample(), nestedSample(), true},
      {ZEValue(std::vector<int>{1, 2}), ZEValue(std::vector<int>{1}), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.a.toString() << " == " << c.b.toString();
    EXPECT_EQ(c.a != c.b, !c.equal);
  }

  // Objects compare by their bytes, as Binary values do.
  ZEValue o1, o2, o3;
  o1.SetObject("abc", 3);
  o2.SetObject("abc", 3);
  o3.SetObject("abd", 3);
  EXPECT_EQ(o1, o2);
  EXPECT_NE(o1, o3);
  // An Object never equals a Binary with the same bytes, because the tags differ.
  EXPECT_NE(o1, ZEValue("abc", 3));
}

// Any non-zero byte in a Bool reads, prints and compares as true. Taking a mutable bool reference
// rewrites the byte to 1, as the last check shows.
TEST(ZEValue, BoolWithAnyNonZeroByteIsTrue) {
  // getPtrValue hands out the payload's bytes: a caller may store 2 there.
  ZEValue two(false), three(false);
  *static_cast<unsigned char*>(two.getPtrValue()) = 2;
  *static_cast<unsigned char*>(three.getPtrValue()) = 3;
  EXPECT_TRUE(two == ZEValue(true));
  EXPECT_TRUE(ZEValue(true) == two);
  EXPECT_TRUE(two == three);
  EXPECT_FALSE(two == ZEValue(false));
  const ZEValue& read = two;
  EXPECT_TRUE(static_cast<bool>(read));
  EXPECT_EQ(static_cast<int>(read), 1);
  EXPECT_EQ(read.toString(), "true");
  bool& flag = two;  // the mutable reference holds a valid bool
  EXPECT_TRUE(flag);
  EXPECT_EQ(*static_cast<unsigned char*>(two.getPtrValue()), 1);
}

TEST(ZEValue, BinaryReadAsStringIsPatchedWithWarning) {
  // Reading a Binary as a const string converts it in place to a String with a zero byte appended,
  // so "hello" becomes six bytes, and prints the warning. A 100000-byte Binary is refused with a
  // type error and stays Binary.
  const ZEValue v("hello", 5);
  testing::internal::CaptureStdout();
  const std::string& text = v;
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "WARNING: ZEValue::operator const std::string&: creating a string on the fly to patch possible ruby "
            "encoding problem (size of binary: 5)\n");
  EXPECT_TRUE(v.isString());
  ASSERT_EQ(text.size(), 6u);
  EXPECT_EQ(text.back(), '\0');
  EXPECT_EQ(text.substr(0, 5), "hello");

  const ZEValue big(std::vector<char>(100000, 'a'));
  const std::string error = errorOf([&] { static_cast<void>(static_cast<const std::string&>(big)); });
  EXPECT_EQ(error.rfind("\tZEValue::xAssertType: type error\n\tExpected a String but received a Binary", 0), 0u);
  EXPECT_TRUE(big.isBinary());
}

TEST(ZEValue, ArrayConversionsWarnOnStandardOutput) {
  const ZEValue mixed = [] {
    ZEValue v;
    v.appendElement(ZEValue(1));
    v.appendElement(ZEValue("a"));
    v.appendElement(ZEValue(2));
    return v;
  }();
  std::vector<int> ints;
  testing::internal::CaptureStdout();
  // Each element of the wrong tag is skipped with a warning that names its index. With the flag
  // set, a default value goes in its place and a second warning line is printed. The float
  // conversion accepts the Int elements as 1.0 and 2.0.
  mixed.ToIntArray(ints, false);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: ZEValue::ToIntArray: elem 1 is not an integer...\n");
  EXPECT_EQ(ints, (std::vector<int>{1, 2}));

  testing::internal::CaptureStdout();
  mixed.ToIntArray(ints, true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "WARNING: ZEValue::ToIntArray: elem 1 is not an integer...\n...inserting an empty int.\n");
  EXPECT_EQ(ints, (std::vector<int>{1, 0, 2}));

  std::vector<float> floats;
  testing::internal::CaptureStdout();
  mixed.ToFloatArray(floats, true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "WARNING: ZEValue::ToFloatArray: elem 1 is not a float...\n...inserting an empty float.\n");
  EXPECT_EQ(floats, (std::vector<float>{1.0f, 0.0f, 2.0f}));

  std::vector<std::string> strings;
  testing::internal::CaptureStdout();
  mixed.ToStringArray(strings, true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "WARNING: ZEValue::ToStringArray: elem 0 is not a string...\n...inserting an empty string.\n"
            "WARNING: ZEValue::ToStringArray: elem 2 is not a string...\n...inserting an empty string.\n");
  EXPECT_EQ(strings, (std::vector<std::string>{"", "a", ""}));

  testing::internal::CaptureStdout();
  // The implicit conversion to a string vector keeps only the String elements, so only "a"
  // remains; its warnings are captured and discarded.
  const std::vector<std::string> converted = mixed;
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(converted, (std::vector<std::string>{"a"}));

  std::vector<int> none;
  // A value that is neither an Array nor Invalid throws, while an Invalid value converts to an
  // empty vector.
  EXPECT_THROW(ZEValue("ab").ToIntArray(none, false), ZE::ZEError);
  ZEValue().ToIntArray(none, false);
  EXPECT_TRUE(none.empty());
}

TEST(ZEValue, ArrayEditing) {
  // arraySetSize grows the array with Invalid elements, printed as empty slots, and shrinks it
  // from the back. Popping from an empty Array fails with the size-1 text, and popping from an
  // Invalid value throws too.
  ZEValue v(std::vector<int>{1, 2, 3});
  v.arrayPopFront();
  EXPECT_EQ(v.toString(), "[2, 3]");
  v.arraySetSize(4);
  EXPECT_EQ(v.toString(), "[2, 3, , ]");
  EXPECT_FALSE(v[3].isValid());
  v.arraySetSize(1);
  EXPECT_EQ(v.toString(), "[2]");
  v.arrayPopFront();
  EXPECT_EQ(errorOf([&] { v.arrayPopFront(); }),
            "\tZEValue::xAssertArraySize\n\tThe array has a size of 0 and you want it to be of size 1");
  EXPECT_THROW(ZEValue().arrayPopFront(), ZE::ZEError);
}

TEST(ZEValue, BytePayloads) {
  ZEValue v(5);
  // SetObject and SetBinary replace any tag with raw bytes. toByteVector reads either of them and
  // refuses an Int.
  v.SetObject("ab", 2);
  EXPECT_TRUE(v.isObject());
  EXPECT_EQ(v.getSize(), 2);
  EXPECT_EQ(v.toString(), "ab");
  EXPECT_EQ(v.toByteVector(), (std::vector<char>{'a', 'b'}));
  EXPECT_EQ(*v.getObject(), 'a');
  v.SetBinary("xyz", 3);
  EXPECT_TRUE(v.isBinary());
  EXPECT_EQ(v.toByteVector(), (std::vector<char>{'x', 'y', 'z'}));
  EXPECT_THROW(ZEValue(3).toByteVector(), ZE::ZEError);

  // getObject returns the bytes of a String or Object, null for an Int, and throws
  // std::out_of_range for an empty Binary.
  EXPECT_STREQ(ZEValue("str").getObject(), "str");
  EXPECT_EQ(ZEValue(3).getObject(), nullptr);
  EXPECT_THROW(ZEValue(std::vector<char>{}).getObject(), std::out_of_range);

  ZEValue owner("text");
  auto* bytes = new std::vector<char>{'q'};
  // The value takes over the heap vector itself and drops its String payload.
  owner.SetBinaryNoCopy(bytes);
  EXPECT_EQ(owner.toString(), "\\113");
  auto* other = new std::vector<char>{'r'};
  owner.SetBinaryNoCopy(other);  // already Binary: stays with the caller
  EXPECT_EQ(owner.toString(), "\\113");
  delete other;
  // A null vector is refused with a ZEError.
  EXPECT_THROW(owner.SetBinaryNoCopy(nullptr), ZE::ZEError);
}
