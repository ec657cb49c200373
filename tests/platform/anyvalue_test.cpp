/*
 * Checks the type-erased value layer. A RecordingVisitor is passed with an AnyReference to
 * xu::typeDispatch, which calls the handler for the reference's kind, and the visitor stores a
 * string naming that handler and its arguments, so each case compares one string. Other tests
 * build AnyValue objects from plain C++ values and check deep copies against borrowing views,
 * conversions through nested dynamic values, the strict weak order of operator<, and first-wins
 * type registration. They also check what is logged when dispatch skips a function kind or a value
 * cannot be cloned. Tests that check logs create a CapturingSink before acting and read its
 * records afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "xu/log.h"
#include "xu/object.h"
#include "xu/typedispatch.h"

namespace {

// A type with no built-in support, so dispatch reaches visitUnknown and getRegisteredType finds
// nothing for it.
struct Opaque {
  int x = 0;
};

struct FakeCallable {};
// Type interface that reports TypeKind_Function for a FakeCallable, so a test can reach the
// function branch of typeDispatch without a real callable.
class FunctionType : public xu::detail::TypeByPointer<FakeCallable, xu::TypeInterface> {
public:
  xu::TypeKind kind() override { return xu::TypeKind_Function; }
};

// Records which handler the dispatcher called.
struct RecordingVisitor {
  // Stays empty when no handler runs; the function-kind test relies on that.
  std::string called;
  void visitVoid() { called = "void"; }
  // The sign flag and size are printed as given, so int32_t(-5) gives "int -5 signed 4", and a
  // bool arrives with size 0.
  void visitInt(std::int64_t v, bool s, int size) {
    called = "int " + std::to_string(v) + (s ? " signed " : " unsigned ") + std::to_string(size);
  }
  // Only the byte size is recorded, so expectations do not depend on how a double prints.
  void visitFloat(double v, int size) { called = "float " + std::to_string(size); }
  void visitString(const char* d, std::size_t n) { called = "string " + std::string(d, n); }
  void visitList(const xu::AnyReference& r) { called = "list " + std::to_string(r.size()); }
  void visitVarArgs(const xu::AnyReference&) { called = "varargs"; }
  void visitMap(const xu::AnyReference& r) { called = "map " + std::to_string(r.size()); }
  // Records the member count and the name count; an unnamed std::tuple has no names, hence "tuple
  // 2 0".
  void visitTuple(const std::string&, const std::vector<xu::AnyReference>& m, const std::vector<std::string>& n) {
    called = "tuple " + std::to_string(m.size()) + " " + std::to_string(n.size());
  }
  // Names the kind of the held content, so an AnyValue holding 4 yields "dynamic Int".
  void visitDynamic(const xu::AnyReference& c) { called = std::string("dynamic ") + xu::kindName(c.kind()); }
  void visitRaw(const char*, std::size_t) { called = "raw"; }
  void visitObject(const xu::AnyReference&) { called = "object"; }
  // The cast relies on this handler being reached only for pointer kinds; Shared versus any other
  // pointer kind picks the label.
  void visitPointer(const xu::AnyReference& r) {
    auto* t = static_cast<xu::PointerTypeInterface*>(r.type());
    called = t->pointerKind() == xu::PointerTypeInterface::Shared ? "shared pointer" : "raw pointer";
  }
  void visitIterator(const xu::AnyReference&) { called = "iterator"; }
  void visitUnknown(const xu::AnyReference&) { called = "unknown"; }
};

// Returns the label of the handler typeDispatch chose for value, or an empty string if none ran.
template <typename T>
std::string dispatched(const T& value) {
  RecordingVisitor visitor;
  xu::typeDispatch(visitor, xu::AnyReference::from(value));
  return visitor.called;
}

}  // namespace

TEST(AnyValue, BuiltInTypesDispatchToTheirKind) {
  int number = 7;
  // Built before the checks so the shared-pointer case dispatches a boost::shared_ptr that holds
  // an object.
  boost::shared_ptr<xu::GenericObject> shared(new xu::GenericObject("o"));
  EXPECT_EQ(dispatched(true), "int 1 unsigned 0");  // a boolean reports byte size 0
  EXPECT_EQ(dispatched(std::int8_t(-3)), "int -3 signed 1");
  EXPECT_EQ(dispatched(std::int32_t(-5)), "int -5 signed 4");
  EXPECT_EQ(dispatched(std::uint64_t(9)), "int 9 unsigned 8");
  EXPECT_EQ(dispatched(1.5f), "float 4");
  EXPECT_EQ(dispatched(2.5), "float 8");
  EXPECT_EQ(dispatched(std::string("abc")), "string abc");
  // A string literal dispatches as a string, not as a pointer or an array.
  EXPECT_EQ(dispatched("lit"), "string lit");
  EXPECT_EQ(dispatched(std::vector<int>{1, 2, 3}), "list 3");
  EXPECT_EQ(dispatched(std::map<std::string, int>{{"a", 1}}), "map 1");
  EXPECT_EQ(dispatched(std::make_tuple(1, std::string("x"))), "tuple 2 0");
  // A nested AnyValue is of dynamic kind, and the visitor reports the inner kind.
  EXPECT_EQ(dispatched(xu::AnyValue::from(4)), "dynamic Int");
  EXPECT_EQ(dispatched(xu::AnyObject(std::make_shared<xu::GenericObject>())), "object");
  EXPECT_EQ(dispatched(&number), "raw pointer");
  EXPECT_EQ(dispatched(shared), "shared pointer");
  EXPECT_EQ(dispatched(Opaque()), "unknown");
  // A void reference has no C++ value to hand to dispatched, so the visitor is driven directly.
  RecordingVisitor visitor;
  xu::typeDispatch(visitor, xu::AnyReference::makeVoid());
  EXPECT_EQ(visitor.called, "void");
}

TEST(AnyValue, DispatchOfAReferenceWithoutTypeThrows) {
  RecordingVisitor visitor;
  try {
    // A default AnyReference has no type, so typeDispatch throws runtime_error "NULL type" instead
    // of calling a handler; FAIL marks the case where nothing was thrown.
    xu::typeDispatch(visitor, xu::AnyReference());
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "NULL type");
  }
}

TEST(AnyValue, FunctionKindsAreLoggedAndNotHandled) {
  xu::log::CapturingSink sink;
  FunctionType type;
  FakeCallable callable;
  RecordingVisitor visitor;
  // Builds the reference directly from a type and an object pointer, bypassing from().
  xu::typeDispatch(visitor, xu::AnyReference(&type, &callable));
  EXPECT_EQ(visitor.called, "");
  auto records = sink.records();
  // Exactly one record is expected: a level 2 entry in category xutype.typedispatcher, and no
  // visitor handler.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, 2);
  EXPECT_EQ(records[0].category, "xutype.typedispatcher");
  EXPECT_EQ(records[0].function, "xu::typeDispatch");
  EXPECT_EQ(records[0].text, "Signal and Property not handled");
}

TEST(AnyValue, NamedTupleReportsItsMemberNames) {
  // The unique_ptr owns the struct type, which must outlive ref below because ref points at it.
  std::unique_ptr<xu::TypeInterface> point(xu::makeStructType<std::tuple<int, int>>({"x", "y"}, "Point"));
  std::tuple<int, int> value(1, 2);
  auto* tuple = static_cast<xu::TupleTypeInterface*>(point.get());
  EXPECT_EQ(tuple->elementsName(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(tuple->className(), "Point");
  // ref reads value in place; index 1 is the second member, 2.
  xu::AnyReference ref(point.get(), &value);
  EXPECT_EQ(ref.size(), 2u);
  EXPECT_EQ(ref[1].toInt(), 2);
}

TEST(AnyValue, CopiesAreDeepAndViewsBorrow) {
  std::vector<std::string> words{"a", "b"};
  xu::AnyValue copy(xu::AnyReference::from(words));
  // Passing false, false gives a view that reads words in place, while the one-argument form
  // copied it, so the later edit shows only through view.
  xu::AnyValue view(xu::AnyReference::from(words), false, false);
  words[0] = "changed";
  EXPECT_EQ(copy.to<std::vector<std::string>>(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(view[0].toString(), "changed");

  xu::AnyValue second = copy;  // a copy of a value is deep too
  *copy.ptr<std::vector<std::string>>() = {"z"};
  // Overwriting copy's storage through ptr leaves second at two elements, so the two values share
  // no storage.
  EXPECT_EQ(second.size(), 2u);
  xu::AnyValue moved = std::move(second);
  // Moving leaves the source invalid and hands its content to moved.
  EXPECT_FALSE(second.isValid());
  EXPECT_EQ(moved.size(), 2u);
}

TEST(AnyValue, ConversionsLookThroughDynamicValues) {
  xu::AnyValue inner = xu::AnyValue::from(std::vector<std::string>{"x", "y"});
  // Wrapping an AnyValue gives a dynamic value, yet to<> still reaches the vector inside.
  xu::AnyValue outer = xu::AnyValue::from(inner);
  EXPECT_EQ(outer.kind(), xu::TypeKind_Dynamic);
  EXPECT_EQ(outer.to<std::vector<std::string>>(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(xu::AnyValue::from(-42).toInt(), -42);
  // Converting 2.9 to an int truncates to 2.
  EXPECT_EQ(xu::AnyValue::from(2.9).toInt(), 2);
  EXPECT_TRUE(xu::AnyValue::from(3).toBool());
  EXPECT_EQ(xu::AnyValue::from(std::string("s")).toString(), "s");
  std::map<std::string, int> m = xu::AnyValue::from(std::map<std::string, int>{{"k", 1}}).to<std::map<std::string, int>>();
  EXPECT_EQ(m.at("k"), 1);

  // A C string (a literal here) is held as a copy of its characters.
  const xu::AnyValue literal = xu::AnyValue::from("lit");
  const xu::AnyValue literalCopy = literal;
  EXPECT_EQ(literal.kind(), xu::TypeKind_String);
  EXPECT_EQ(literalCopy.toString(), "lit");
  // A null C string converts to an empty string rather than throwing.
  EXPECT_EQ(xu::AnyValue::from(static_cast<const char*>(nullptr)).toString(), "");

  // There is no cross-kind conversion: int to string and string to int throw, and an empty
  // AnyValue cannot become a bool.
  EXPECT_THROW(xu::AnyValue::from(3).toString(), std::runtime_error);
  EXPECT_THROW(xu::AnyValue::from(std::string("3")).toInt(), std::runtime_error);
  EXPECT_THROW(xu::AnyValue().toBool(), std::runtime_error);
}

TEST(AnyValue, IsValueIsFalseForEmptyAndVoid) {
  // An empty value and void count as no value even when wrapped in a dynamic value, while an empty
  // string or a wrapped 0 still counts.
  EXPECT_FALSE(xu::AnyValue().isValue());
  EXPECT_FALSE(xu::AnyValue::makeVoid().isValue());
  EXPECT_FALSE(xu::AnyValue::from(xu::AnyValue()).isValue());
  EXPECT_TRUE(xu::AnyValue::from(std::string()).isValue());
  EXPECT_TRUE(xu::AnyValue::from(xu::AnyValue::from(0)).isValue());
}

TEST(AnyValue, OrderingIsAStrictWeakOrder) {
  // Mixes kinds, signs, string bytes and list lengths so the loops test irreflexivity, asymmetry
  // and transitivity across kinds: 14 values give 2744 triples.
  std::vector<xu::AnyValue> sample{
      xu::AnyValue(),
      xu::AnyValue::makeVoid(),
      xu::AnyValue::from(3),
      xu::AnyValue::from(std::int64_t(-1)),
      xu::AnyValue::from(true),
      xu::AnyValue::from(0.5),
      xu::AnyValue::from(std::string("b")),
      xu::AnyValue::from(std::string("a")),
      xu::AnyValue::from(std::string("\x80")),
      xu::AnyValue::from(std::vector<int>{1, 2}),
      xu::AnyValue::from(std::vector<int>{1}),
      xu::AnyValue::from(std::vector<int>{1, 2, 0}),
      xu::AnyValue::from(std::map<int, int>{{1, 2}}),
      xu::AnyValue::from(xu::AnyValue::from(2)),
  };
  for (const auto& a : sample) {
    EXPECT_FALSE(a < a);
    for (const auto& b : sample) {
      if (a < b) {
        EXPECT_FALSE(b < a);
      }
      for (const auto& c : sample) {
        if (a < b && b < c) {
          EXPECT_TRUE(a < c);
        }
      }
    }
  }
  // A few orders the callers rely on.
  EXPECT_TRUE(xu::AnyValue() < xu::AnyValue::makeVoid());
  // Integers of different widths compare by value, so -1 comes before 3.
  EXPECT_TRUE(xu::AnyValue::from(std::int64_t(-1)) < xu::AnyValue::from(3));
  EXPECT_TRUE(xu::AnyValue::from(std::string("\x80")) < xu::AnyValue::from(std::string("a")));  // signed bytes
  // A list that is a prefix of another orders before the longer one.
  EXPECT_TRUE(xu::AnyValue::from(std::vector<int>{1, 2}) < xu::AnyValue::from(std::vector<int>{1, 2, 0}));
  // A dynamic value is compared by its content.
  EXPECT_FALSE(xu::AnyValue::from(xu::AnyValue::from(2)) < xu::AnyValue::from(2));
  EXPECT_FALSE(xu::AnyValue::from(2) < xu::AnyValue::from(xu::AnyValue::from(2)));
}

TEST(AnyValue, RegisteredTypeWinsOverTheBuiltIn) {
  struct Local {};
  // Static so the pointers stay valid after the test returns, since typeOf hands back the
  // registered pointer itself.
  static xu::detail::UnknownTypeImpl<Local> first;
  static xu::detail::UnknownTypeImpl<Local> second;
  EXPECT_TRUE(xu::registerType(xu::typeInfoOf<Local>(), &first));
  // A second registration for the same type info is refused and the first one stays.
  EXPECT_FALSE(xu::registerType(xu::typeInfoOf<Local>(), &second));
  EXPECT_EQ(xu::typeOf<Local>(), &first);
  // Opaque was never registered, so the lookup gives null.
  EXPECT_EQ(xu::getRegisteredType(xu::typeInfoOf<Opaque>()), nullptr);
}

TEST(AnyValue, UncopyableTypesReportTheFailure) {
  xu::log::CapturingSink sink;
  xu::GenericObject object("o");
  // GenericObject cannot be cloned, so the deep-copy constructor leaves copy invalid and logs one
  // xutype record that mentions clone.
  xu::AnyValue copy(xu::AnyReference::from(object));
  EXPECT_FALSE(copy.isValid());
  auto records = sink.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].category, "xutype");
  EXPECT_NE(records[0].text.find("clone"), std::string::npos);
}
