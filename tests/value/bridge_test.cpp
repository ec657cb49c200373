/*
 * Tests the bridge between ZEValue and the xu middleware's type system. ZEValue::fromAnyReference
 * turns a typed reference of any kind into a ZEValue, and ZEValue::toAnyReference exposes a
 * ZEValue's payload as a reference into the value itself. Table-driven cases pair each conversion
 * with the value or the exact ZEError text it must give. Small fake type interfaces supply kinds
 * and nesting depths that ordinary C++ types cannot, and DeepValue builds arrays around the
 * 256-level cap without recursing. Some tests capture log records or swap the global event loop,
 * which they restore before reading results.
 */
#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "xu/eventloop.h"
#include "xu/log.h"
#include "xu/object.h"
#include "zeerror.h"
#include "zevalue.h"
#include "zevaluetype.h"

using ZE::ZEValue;

namespace {

// Has no registered kind, so converting it reaches the dispatcher's "unknown type" branch.
struct Opaque {};
struct FakeIterator {};
// FakeIterator is only storage; this interface gives it the iterator kind, so fromAnyReference
// takes its iterator branch and refuses it.
class IteratorType : public xu::detail::TypeByPointer<FakeIterator, xu::IteratorTypeInterface> {};
struct FakeProperty {};
// Overrides only kind() to report a property, which the dispatcher logs and skips instead of
// throwing.
class PropertyType : public xu::detail::TypeByPointer<FakeProperty, xu::TypeInterface> {
public:
  xu::TypeKind kind() override { return xu::TypeKind_Property; }
};

// Builds the two-element Array that a map entry or a named struct field converts to: key first,
// then value. The default ZEValue starts Invalid, and the first appendElement turns it into an
// Array.
ZEValue pairOf(const ZEValue& a, const ZEValue& b) {
  ZEValue pair;
  pair.appendElement(a);
  pair.appendElement(b);
  return pair;
}

// arraySetSize(0) makes the value an Array before anything is appended, so arrayOf({}) gives an
// empty Array rather than Invalid; the "empty list" case relies on this.
ZEValue arrayOf(std::initializer_list<ZEValue> elements) {
  ZEValue array;
  array.arraySetSize(0);
  for (const ZEValue& e : elements) array.appendElement(e);
  return array;
}

// The what() text of a conversion error raised by the bridge; for "integer out of range" this is
// "\tZEValue::conversion\n\tinteger out of range", the layout zeerror_test pins down.
std::string conversionText(const std::string& description) {
  return ZE::ZEError::compose("ZEValue", "conversion", description);
}

// An Array nested `levels` deep (the innermost holds one Invalid element),
// built and taken apart one level at a time: the value's own copy and
// destruction go one call deeper per level.
struct DeepValue {
  // Each pass wraps the current value as the only element of a new Array; moving instead of
  // copying keeps construction to one level per pass, so 100000 levels never go through the
  // value's own recursive copy.
  explicit DeepValue(int levels) {
    for (int i = 0; i < levels; ++i) {
      ZEValue outer;
      outer.arraySetSize(1);
      outer[0u] = std::move(value);
      value = std::move(outer);
    }
  }
  // Moves the only child out before replacing its parent, so each parent is released already
  // emptied and destruction never recurses through all levels. Stops at the innermost Invalid
  // element, or at any value that is not a one-element Array.
  ~DeepValue() {
    while (value.isArray() && value.getSize() == 1) {
      ZEValue inner = std::move(value[0u]);
      value = std::move(inner);
    }
  }
  // A copy would go through ZEValue's own copy, one call deeper per level.
  DeepValue(const DeepValue&) = delete;
  DeepValue& operator=(const DeepValue&) = delete;
  ZEValue value;
};

// Middleware values nested `levels` deep that hold no data of their own:
// level n refers to level n - 1. As lists, level 0 is an empty list; as
// dynamic values, level 0 holds the int 7.
class ChainType : public xu::detail::TypeByPointer<int, xu::ListTypeInterface> {
public:
  // depths[i] == i, so each storage slot holds its own level number; size() and element() read it
  // to know where in the chain a reference sits. levels must be at least 1, since top() reads
  // depths.back().
  explicit ChainType(int levels) : depths(static_cast<std::size_t>(levels)) {
    for (int i = 0; i < levels; ++i) depths[static_cast<std::size_t>(i)] = i;
  }
  // Refers to the highest level; with levels 3 the stored number is 2, which has one element
  // storing 1, then 0, which is empty: three nested lists.
  xu::AnyReference top() { return xu::AnyReference(this, &depths.back()); }
  // Every element has this same type, which makes the list recursive.
  xu::TypeInterface* elementType() override { return this; }
  // Level 0 is the empty list; every other level holds one element.
  std::size_t size(void* storage) override { return object(storage) > 0 ? 1 : 0; }
  // The index is ignored because size() is at most 1. The result points into depths, so it is
  // usable only while this ChainType lives.
  xu::AnyReference element(void* storage, std::size_t) override {
    return xu::AnyReference(this, &depths[static_cast<std::size_t>(object(storage) - 1)]);
  }

private:
  std::vector<int> depths;
};

// A dynamic value whose content at each level is the next dynamic value down. It borrows the level
// storage of a ChainType, and at level 0 its content is the int leaf.
class DynamicChainType : public xu::detail::TypeByPointer<int, xu::DynamicTypeInterface> {
public:
  explicit DynamicChainType(int levels) : list(levels) {}
  // Same storage as the list chain's top, but typed as dynamic.
  xu::AnyReference top() { return xu::AnyReference(this, list.top().rawValue()); }
  // Level 0 yields a reference to leaf, the int 7. Any other level yields level n - 1's storage,
  // taken from ChainType::element and retyped as this dynamic type.
  xu::AnyReference get(void* storage) override {
    if (object(storage) == 0) return xu::AnyReference::from(leaf);
    return xu::AnyReference(this, list.element(storage, 0).rawValue());
  }
  void set(void**, xu::AnyReference) override {}

private:
  ChainType list;
  // The int the innermost level unwraps to. It lives in this object, so a reference returned by
  // get() points into the chain.
  int leaf = 7;
};

}  // namespace

// Registration must already have happened when any test runs. The type found by type info and the
// one from typeOf<ZEValue> must be the same ZEValueType object, of dynamic kind, which is how a
// ZEValue travels inside middleware values.
TEST(Bridge, ZEValueIsRegisteredAtStartUp) {
  EXPECT_TRUE(ZE::isZEValueTypeRegistered());
  xu::TypeInterface* type = xu::getRegisteredType(xu::typeInfoOf<ZEValue>());
  ASSERT_NE(type, nullptr);
  EXPECT_NE(dynamic_cast<ZE::ZEValueType*>(type), nullptr);
  EXPECT_EQ(xu::typeOf<ZEValue>(), type);
  EXPECT_EQ(type->kind(), xu::TypeKind_Dynamic);
}

TEST(Bridge, FromAnyReferenceConvertsEveryKind) {
  // Two names for a two-int tuple make a named struct. The "named tuple" case points a reference
  // at xy through this type, which this test owns.
  std::unique_ptr<xu::TypeInterface> point(xu::makeStructType<std::tuple<int, int>>({"x", "y"}));
  std::tuple<int, int> xy(1, 2);
  // A zero byte and a high byte: the raw-buffer round trip must keep the length and every byte
  // value.
  std::vector<char> bytes{'\x01', '\0', '\xff'};
  const ZEValue binary(bytes);
  struct Case {
    const char* name;
    std::function<ZEValue()> convert;
    ZEValue expected;
  };
  // Integers convert when they fit in a 32-bit int: the two int64 cases sit exactly on the bounds,
  // and a uint8 of 200 becomes Int 200. A double becomes a Float by rounding. A named struct
  // becomes [name, value] pairs, while a tuple without names becomes its bare values. A dynamic
  // value converts its content, and an empty dynamic or a void reference gives Invalid.
  const std::vector<Case> cases{
      {"bool true", [] { return ZEValue::fromAnyReference(xu::AnyReference::from(true)); }, ZEValue(true)},
      {"bool false", [] { return ZEValue::fromAnyReference(xu::AnyReference::from(false)); }, ZEValue(false)},
      {"int", [] { return ZEValue::fromAnyReference(xu::AnyReference::from(-7)); }, ZEValue(-7)},
      {"int64 at the top of the 32-bit range",
       [] { return ZEValue::fromAnyReference(xu::AnyReference::from(std::int64_t(2147483647))); },
       ZEValue(2147483647)},
      {"int64 at the bottom of the 32-bit range",
       [] { return ZEValue::fromAnyReference(xu::AnyReference::from(std::int64_t(-2147483647 - 1))); },
       ZEValue(-2147483647 - 1)},
      {"uint8", [] { return ZEValue::fromAnyReference(xu::AnyReference::from(std::uint8_t(200))); }, ZEValue(200)},
      {"double 0.1 rounds to the nearest float",
       [] { return ZEValue::fromAnyReference(xu::AnyReference::from(0.1)); }, ZEValue(0.1f)},
      {"float", [] { return ZEValue::fromAnyReference(xu::AnyReference::from(2.5f)); }, ZEValue(2.5f)},
      {"string keeps its length",
       [] { return ZEValue::fromAnyReference(xu::AnyReference::from(std::string("a\0b", 3))); },
       ZEValue(std::string("a\0b", 3))},
      {"list", [] { return ZEValue::fromAnyReference(xu::AnyReference::from(std::vector<int>{1, 2})); },
       arrayOf({1, 2})},
      {"empty list", [] { return ZEValue::fromAnyReference(xu::AnyReference::from(std::vector<int>())); },
       arrayOf({})},
      {"map in its order",
       [] {
         // std::map iterates in key order, so the pairs come out as a, then b, whatever the
         // initializer order.
         return ZEValue::fromAnyReference(xu::AnyReference::from(std::map<std::string, int>{{"b", 2}, {"a", 1}}));
       },
       arrayOf({pairOf("a", 1), pairOf("b", 2)})},
      {"named tuple", [&] { return ZEValue::fromAnyReference(xu::AnyReference(point.get(), &xy)); },
       arrayOf({pairOf("x", 1), pairOf("y", 2)})},
      {"plain tuple",
       [] { return ZEValue::fromAnyReference(xu::AnyReference::from(std::make_tuple(1, std::string("s")))); },
       arrayOf({1, "s"})},
      {"dynamic", [] { return ZEValue::fromAnyReference(xu::AnyReference::from(xu::AnyValue::from(5))); },
       ZEValue(5)},
      {"dynamic void leaves Invalid",
       [] { return ZEValue::fromAnyReference(xu::AnyReference::from(xu::AnyValue::makeVoid())); }, ZEValue()},
      {"void", [] { return ZEValue::fromAnyReference(xu::AnyReference::makeVoid()); }, ZEValue()},
      {"raw buffer", [&] { return ZEValue::fromAnyReference(ZEValue::toAnyReference(binary)); }, binary},
      {"nested lists",
       [] {
         // Inner lists convert element by element. The empty inner vector must still come back as
         // an empty Array, not as Invalid.
         return ZEValue::fromAnyReference(
             xu::AnyReference::from(std::vector<std::vector<std::string>>{{"a"}, {}}));
       },
       arrayOf({arrayOf({"a"}), arrayOf({})})},
  };
  // The type is compared on its own so that a tag mismatch is reported plainly; the printed value
  // is added to the equality failure.
  for (const Case& c : cases) {
    ZEValue actual = c.convert();
    EXPECT_EQ(actual.getType(), c.expected.getType()) << c.name;
    EXPECT_TRUE(actual == c.expected) << c.name << ": " << actual.toString(1);
  }
  // The float is exactly the rounded double, not merely close to it.
  EXPECT_EQ(static_cast<float>(ZEValue::fromAnyReference(xu::AnyReference::from(0.1))), 0.1f);
}

TEST(Bridge, FromAnyReferenceErrors) {
  // Three fields but only two names: the conversion refuses the struct outright instead of pairing
  // up the fields it can.
  std::unique_ptr<xu::TypeInterface> badStruct(xu::makeStructType<std::tuple<int, int, int>>({"x", "y"}));
  std::tuple<int, int, int> three(1, 2, 3);
  // handle wraps the GenericObject as an object value. The table uses it directly, inside a
  // dynamic value and inside a list, and each form must be refused with the same text.
  auto object = std::make_shared<xu::GenericObject>("o");
  xu::AnyObject handle(object);
  boost::shared_ptr<xu::GenericObject> sharedObject(new xu::GenericObject("p"));
  int number = 3;
  IteratorType iteratorType;
  FakeIterator iterator;
  // Each case converts a reference to an object that lives during the call.
  auto convert = [](const auto& value) { return [value] { ZEValue::fromAnyReference(xu::AnyReference::from(value)); }; };
  struct Case {
    const char* name;
    std::function<void()> run;
    std::string text;
  };
  // Integers just past either 32-bit bound, and unsigned values above the signed maximum, are
  // refused whatever the source width. An object inside a list makes the whole list conversion
  // fail with the element's error text.
  const std::vector<Case> cases{
      // Decided: no silent truncation of 64-bit integers.
      {"2^32 + 5", convert(std::int64_t(4294967301LL)), conversionText("integer out of range")},
      {"below the 32-bit range", convert(std::int64_t(-2147483649LL)), conversionText("integer out of range")},
      {"uint32 above the signed range", convert(std::uint32_t(4000000000u)), conversionText("integer out of range")},
      {"uint64 maximum", convert(std::numeric_limits<std::uint64_t>::max()), conversionText("integer out of range")},
      {"struct size mismatch", [&] { ZEValue::fromAnyReference(xu::AnyReference(badStruct.get(), &three)); },
       conversionText("Mismatch struct size. size(variableName) != size(value)")},
      {"object", convert(handle), conversionText("object type not handled")},
      {"dynamic holding an object", convert(xu::AnyValue::from(handle)), conversionText("object type not handled")},
      {"shared pointer to an object", convert(sharedObject), conversionText("object type not handled")},
      {"raw pointer", convert(&number), conversionText("pointer type not handled")},
      {"iterator", [&] { ZEValue::fromAnyReference(xu::AnyReference(&iteratorType, &iterator)); },
       conversionText("iterator type not handled")},
      {"unknown", convert(Opaque()), conversionText("unknown type not handled")},
      {"list with an object inside", convert(std::vector<xu::AnyValue>{xu::AnyValue::from(handle)}),
       conversionText("object type not handled")},
  };
  // Each case must throw a ZEError. A normal return is reported by name, and any other exception
  // ends the test as uncaught.
  for (const Case& c : cases) {
    try {
      c.run();
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const ZE::ZEError& e) {
      EXPECT_EQ(e.what(), c.text) << c.name;
    }
  }
  // A default AnyReference has no type, and the middleware raises its own std::runtime_error "NULL
  // type" before the bridge sees it. The ZEError clause comes first, so a ZEError is caught there
  // and reported, not matched by the broader clause.
  try {
    ZEValue::fromAnyReference(xu::AnyReference());
    ADD_FAILURE() << "no exception for a reference without type";
  } catch (const ZE::ZEError&) {
    ADD_FAILURE() << "a reference without type is the dispatcher's error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "NULL type");
  }
}

// Signals and properties are not converted: the value stays Invalid, and exactly one record is
// logged under the dispatcher's category. The sink collects records from the moment it is
// constructed.
TEST(Bridge, PropertyKindIsLoggedAndLeavesTheValueInvalid) {
  xu::log::CapturingSink sink;
  PropertyType type;
  FakeProperty property;
  ZEValue value = ZEValue::fromAnyReference(xu::AnyReference(&type, &property));
  EXPECT_FALSE(value.isValid());
  auto records = sink.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, "Signal and Property not handled");
  EXPECT_EQ(records[0].category, "xutype.typedispatcher");
}

TEST(Bridge, ToAnyReferenceRefersToThePayloadInPlace) {
  // Invalid maps to a void reference that still counts as valid. An Object payload gets no
  // reference at all: it is invalid and has a null raw value.
  ZEValue invalid;
  EXPECT_EQ(ZEValue::toAnyReference(invalid).kind(), xu::TypeKind_Void);
  EXPECT_TRUE(ZEValue::toAnyReference(invalid).isValid());

  ZEValue object;
  object.SetObject("ab", 2);
  EXPECT_FALSE(ZEValue::toAnyReference(object).isValid());
  EXPECT_EQ(ZEValue::toAnyReference(object).rawValue(), nullptr);

  ZEValue flag(true), number(41), real(1.5f), text("hi");
  // Scalars and strings refer to storage of the matching C++ type.
  EXPECT_EQ(ZEValue::toAnyReference(flag).type(), xu::typeOf<bool>());
  EXPECT_EQ(ZEValue::toAnyReference(number).type(), xu::typeOf<int>());
  EXPECT_EQ(ZEValue::toAnyReference(real).type(), xu::typeOf<float>());
  EXPECT_EQ(ZEValue::toAnyReference(text).type(), xu::typeOf<std::string>());
  // Writing through the reference changes the value: no copy was made.
  xu::AnyReference numberRef = ZEValue::toAnyReference(number);
  // set takes a pointer to the storage pointer. Writing 42 through the int interface must show up
  // in number, which proves the reference points into the ZEValue's own payload.
  void* numberStorage = numberRef.rawValue();
  static_cast<xu::IntTypeInterface*>(numberRef.type())->set(&numberStorage, 42);
  EXPECT_EQ(static_cast<int>(number), 42);

  ZEValue array = arrayOf({1, "a"});
  // An Array becomes a list whose element type is ZEValue itself, so nested values keep travelling
  // as ZEValues.
  xu::AnyReference list = ZEValue::toAnyReference(array);
  ASSERT_EQ(list.kind(), xu::TypeKind_List);
  EXPECT_EQ(static_cast<xu::ListTypeInterface*>(list.type())->elementType(), xu::typeOf<ZEValue>());
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].toInt(), 1);
  EXPECT_EQ(list[1].toString(), "a");

  ZEValue binary(std::vector<char>{'x', 'y'});
  // Binary maps to the raw kind through the shared binary adapter. Its get returns a (data, size)
  // pair, and .second is the byte count, 2.
  xu::AnyReference raw = ZEValue::toAnyReference(binary);
  EXPECT_EQ(raw.kind(), xu::TypeKind_Raw);
  EXPECT_EQ(raw.type(), ZE::binaryTypeAdapter());
  EXPECT_EQ(static_cast<ZE::TypeBinaryAdapter*>(raw.type())->get(raw.rawValue()).second, 2u);
}

// Object is left out because it has no reference to convert back from. The array includes a nested
// array and an Invalid element, and the binary includes a zero byte and a high byte.
TEST(Bridge, EveryTagButObjectSurvivesTheRoundTrip) {
  ZEValue binary(std::vector<char>{'\0', '\x80', 'z'});
  const std::vector<ZEValue> values{ZEValue(),     ZEValue(true), ZEValue(false),        ZEValue(-3),
                                    ZEValue(2.25f), ZEValue("text"), arrayOf({1, arrayOf({"x", 0.5f}), ZEValue()}),
                                    binary};
  for (const ZEValue& value : values) {
    ZEValue back = ZEValue::fromAnyReference(ZEValue::toAnyReference(value));
    EXPECT_TRUE(back == value) << value.toString(1) << " came back as " << back.toString(1);
  }
  // Inside the middleware's own values a ZEValue travels as a dynamic value.
  ZEValue nested = arrayOf({7, "s"});
  // AnyValue::from stores the ZEValue as a dynamic-kind value. Changing nested afterwards must not
  // reach it, so the converted copy still reads [7, "s"].
  xu::AnyValue copy = xu::AnyValue::from(nested);
  EXPECT_EQ(copy.kind(), xu::TypeKind_Dynamic);
  nested[0u] = 8;  // the copy is deep
  EXPECT_TRUE(ZEValue::fromAnyReference(copy.asReference()) == arrayOf({7, "s"}));
}

TEST(Bridge, SetConvertsIntoTheStoredValue) {
  // set converts the middleware value into an existing ZEValue in place; the storage pointer is
  // the ZEValue itself.
  ZE::ZEValueType* type = static_cast<ZE::ZEValueType*>(xu::typeOf<ZEValue>());
  ZEValue target;
  void* storage = &target;
  type->set(&storage, xu::AnyReference::from(std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(target == arrayOf({"a", "b"}));

  // A list into a value that already holds another type: the array check fails.
  ZEValue number(3);
  storage = &number;
  // An Int target is not switched to Array, so a ZEError is thrown. The Invalid target above
  // adopted the Array type instead.
  EXPECT_THROW(type->set(&storage, xu::AnyReference::from(std::vector<int>{1})), ZE::ZEError);
}

// The adapter compares bytes as signed values, so a high byte sorts before 1. A proper prefix
// sorts before any longer vector, and equal vectors are not less. Each row also checks that
// ZEValue's operator< on Binary values agrees with the adapter.
TEST(Bridge, BinaryAdapterOrdersSignedBytesWithPrefixFirst) {
  ZE::TypeBinaryAdapter* adapter = ZE::binaryTypeAdapter();
  struct Case {
    std::vector<char> a, b;
    bool less;
  };
  const std::vector<Case> cases{
      {{1, 2}, {1, 2, 0}, true},
      {{1, 2, 0}, {1, 2}, false},
      {{'\x80'}, {1}, true},  // 0x80 is -128
      {{1}, {'\x80'}, false},
      {{1, 2}, {1, 2}, false},
      {{}, {0}, true},
  };
  for (const Case& c : cases) {
    std::vector<char> a = c.a, b = c.b;
    EXPECT_EQ(adapter->less(&a, &b), c.less);
    EXPECT_EQ(ZEValue(c.a) < ZEValue(c.b), c.less);  // the value ordering goes through the adapter
  }
}

TEST(Bridge, BinaryAdapterCannotBuildAVectorButCopiesOne) {
  xu::log::CapturingSink sink;
  ZE::TypeBinaryAdapter* adapter = ZE::binaryTypeAdapter();
  std::vector<char> bytes{'a'};
  // The adapter cannot default-construct its storage: initializeStorage hands back whatever
  // pointer it is given, including null. The failed default construction is logged as the two
  // records checked below, in that order. clone makes a separate copy, which destroy releases.
  EXPECT_EQ(adapter->initializeStorage(&bytes), &bytes);
  EXPECT_EQ(adapter->initializeStorage(nullptr), nullptr);
  void* copy = adapter->clone(&bytes);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, &bytes);
  EXPECT_EQ(*static_cast<std::vector<char>*>(copy), bytes);
  adapter->destroy(copy);
  std::vector<std::string> texts;
  for (const auto& record : sink.records()) texts.push_back(record.category + ": " + record.text);
  const std::string name = xu::typeInfoOf<std::vector<char>>().name();
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "xutype.bypointer: initializeStorage error on " + name,
                       "xutype: The following operation failed on data type " + name + ": default constructor"}));
  void* storage = &bytes;
  // set(storage, data, size) replaces the vector's contents with the three given bytes; the old
  // 'a' is gone.
  adapter->set(&storage, "xyz", 3);
  EXPECT_EQ(bytes, (std::vector<char>{'x', 'y', 'z'}));
}

// A queued call runs only when the manual loop is pumped, so its argument must be copied when the
// call is made. Reassigning binary before runPending must not change what the handler receives:
// the original three bytes, including the zero and the 0xff.
TEST(Bridge, BinaryArgumentOfAQueuedCallArrivesWhole) {
  auto service = std::make_shared<xu::GenericObject>("Uploader");
  ZEValue received;
  service->advertiseMethod("upload", [&received](const std::vector<xu::AnyValue>& args) {
    received = ZEValue::fromAnyReference(args.at(0).asReference());
    return xu::AnyValue::from(true);
  });
  xu::ManualEventLoop loop;
  // setEventLoop returns the loop it replaces, which is put back right after pumping so later
  // tests see the usual loop.
  xu::EventLoop* previous = xu::setEventLoop(&loop);
  ZEValue binary(std::vector<char>{'\0', 'b', '\xff'});
  xu::Future<xu::AnyValue> answer =
      service->metaCall("upload", {ZEValue::toAnyReference(binary)}, xu::MetaCallType_Queued);
  binary = std::vector<char>{'x'};  // the queued call holds its own copy
  // Runs the queued upload, which fills received and completes answer with true.
  loop.runPending();
  xu::setEventLoop(previous);
  EXPECT_TRUE(answer.value().toBool());
  EXPECT_TRUE(received == ZEValue(std::vector<char>{'\0', 'b', '\xff'})) << received.toString();
}

// Checks over every pair and triple of a 16-value sample covering all tags (4096 triples) that
// operator< is irreflexive, asymmetric and transitive, as sorted standard containers require.
TEST(Bridge, ValueOrderingIsAStrictWeakOrder) {
  ZEValue object;
  object.SetObject("o", 1);
  const std::vector<ZEValue> sample{
      ZEValue(),          object,           ZEValue(true),        ZEValue(false),   ZEValue(-1),
      ZEValue(5),         ZEValue(0.5f),    ZEValue(-2.5f),       ZEValue("b"),     ZEValue("a"),
      arrayOf({1, 2}),    arrayOf({1}),     arrayOf({1, "x"}),    arrayOf({}),      ZEValue(std::vector<char>{1}),
      ZEValue(std::vector<char>{'\x80'}),
  };
  for (const ZEValue& a : sample) {
    EXPECT_FALSE(a < a) << a.toString(1);
    for (const ZEValue& b : sample) {
      if (a < b) {
        EXPECT_FALSE(b < a) << a.toString(1) << " / " << b.toString(1);
      }
      for (const ZEValue& c : sample) {
        if (a < b && b < c) {
          EXPECT_TRUE(a < c);
        }
      }
    }
  }
  // Fixed points of the order: ints compare numerically, strings lexically, a prefix array sorts
  // before a longer one, and elements are compared by tag before content.
  EXPECT_TRUE(ZEValue(-1) < ZEValue(5));
  EXPECT_TRUE(ZEValue("a") < ZEValue("b"));
  EXPECT_TRUE(arrayOf({1}) < arrayOf({1, 2}));
  EXPECT_TRUE(arrayOf({1, 2}) < arrayOf({1, "x"}));  // Int before String
}

// Both directions refuse arrays deeper than 256 levels with a ZEError. 257 is one level past the
// cap, and 100000 checks that the refusal still holds far beyond it.
TEST(Bridge, ArraysNestedPastTheCapAreRefusedInBothDirections) {
  const std::string refused = conversionText("arrays nested deeper than 256 levels");
  auto expectRefused = [&](const char* what, int levels, const std::function<void()>& run) {
    try {
      run();
      ADD_FAILURE() << what << " " << levels << ": no exception";
    } catch (const ZE::ZEError& e) {
      EXPECT_EQ(e.what(), refused) << what << " " << levels;
    }
  };
  for (int levels : {257, 100000}) {
    // DeepValue's destructor takes each level apart in a loop, so even the 100000-level value is
    // released without deep recursion.
    DeepValue deep(levels);
    expectRefused("toAnyReference", levels, [&] { ZEValue::toAnyReference(deep.value); });
    // The ordering of values walks both through the bridge.
    expectRefused("ordering", levels, [&] { (void)(deep.value < deep.value); });
    // ChainType gives the same depth from the middleware side, without a ZEValue being built
    // first.
    ChainType chain(levels);
    expectRefused("fromAnyReference", levels, [&] { ZEValue::fromAnyReference(chain.top()); });
  }

  // At the cap both directions convert, and the value comes back whole.
  DeepValue deepest(256);
  // These start with zero levels, an Invalid value, and are DeepValues so the 256-level results
  // are also taken apart iteratively.
  DeepValue back(0);
  back.value = ZEValue::fromAnyReference(ZEValue::toAnyReference(deepest.value));
  EXPECT_TRUE(back.value == deepest.value);
  ChainType chain(256);
  DeepValue converted(0);
  converted.value = ZEValue::fromAnyReference(chain.top());
  // Walks down one-element arrays counting levels. The chain's level 0 converts to an empty Array,
  // so the walk stops there after 256 arrays, the chain's length.
  const ZEValue* level = &converted.value;
  int levels = 1;
  for (; level->getSize() == 1; ++levels) level = &(*level)[0u];
  EXPECT_EQ(levels, 256);

  // Dynamic values hold no array: a chain of any length unwraps to its content.
  DynamicChainType dynamic(100000);
  // Each dynamic level unwraps to its content instead of nesting into an Array, so 100000 levels
  // never reach the cap and the result is the leaf int 7.
  const ZEValue unwrapped = ZEValue::fromAnyReference(dynamic.top());
  EXPECT_TRUE(unwrapped == ZEValue(7)) << unwrapped.toString();
}
