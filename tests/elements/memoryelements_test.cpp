// Variables, preferences and events: values read afresh through the data
// manager, binding stacks, matching, event timeouts across midnight.
#include <gtest/gtest.h>

#include <QTime>

#include "elements/dlgevent.h"
#include "elements/dlgpreference.h"
#include "elements/dlgvariable.h"
#include "elements/dlgword.h"
#include "runtime_support.h"
#include "xu/log.h"

using namespace ZE::Dialog;
using namespace ZE::Dialog::test;

namespace {

// Name of the memory variable used by the variable tests; each test makes its own data manager, so
// values stored in one test never reach another.
const QString kCity = QStringLiteral("city");

// The variable keeps no copy of its value: each instantiate and match asks the data manager again,
// so a second storeMemory changes the next output without rebuilding the element.
TEST(DlgVariableTest, ValueIsReadAtEveryUse) {
  DataManagerPtr data = makeDataManager();
  DlgVariable variable(kCity, data);
  // Without a value: type 19 with the name, and nothing matches.
  EXPECT_EQ(variable.instantiate().getType(), 19);
  EXPECT_EQ(variable.instantiate().getArgument(0), kCity);
  // With no stored value, match fails for every word, the empty one included.
  EXPECT_FALSE(variable.match(QString()));

  storeMemory(*data, kCity, QStringLiteral("Paris"));
  EXPECT_EQ(variable.instantiate().getType(), 1);
  EXPECT_EQ(variable.instantiate().getArgument(0), QStringLiteral("Paris"));
  storeMemory(*data, kCity, QStringLiteral("Lyon"));
  EXPECT_EQ(variable.instantiate().getArgument(0), QStringLiteral("Lyon"));
  // Matching ignores case, so "lyon" fits the stored "Lyon", and the replaced value "paris" no
  // longer matches.
  EXPECT_TRUE(variable.match(QStringLiteral("lyon")));
  EXPECT_FALSE(variable.match(QStringLiteral("paris")));
}

// Bindings stack per name on top of the stored value. Trace with stored "Paris": push Rome gives
// Rome, push Oslo gives Oslo, pop gives Rome, push empty gives Paris, pop gives Rome, pop gives
// Paris, and an extra pop still gives Paris.
TEST(DlgVariableTest, BindingsShadowAndRestore) {
  DataManagerPtr data = makeDataManager();
  DlgVariable variable(kCity, data);
  storeMemory(*data, kCity, QStringLiteral("Paris"));
  const struct {
    const char* step;  // "+value" pushes, "-" pops
    const char* expected;
  } steps[] = {
      {"+Rome", "Rome"}, {"+Oslo", "Oslo"}, {"-", "Rome"},
      {"+", "Paris"},  // an empty innermost binding shows the stored value
      {"-", "Rome"},     {"-", "Paris"},    {"-", "Paris"},  // popping an empty stack is harmless
  };
  for (const auto& s : steps) {
    const QString step = QString::fromUtf8(s.step);
    // A lone "+" pushes the empty string; any step without the "+" prefix pops.
    if (step.startsWith('+'))
      data->pushMemoryVariable(kCity, step.mid(1));
    else
      data->popMemoryVariable(kCity);
    // Streaming the step names the failing row of the table.
    EXPECT_EQ(variable.instantiate().getArgument(0), QString::fromUtf8(s.expected)) << s.step;
  }
}

// The table shows that case never matters and that an empty value or word never matches. For
// "paris" one extra character at either end still matches, but two do not and a shorter word does
// not; for "ok" and "abc" any extra character fails.
TEST(DlgVariableTest, MatchTable) {
  const struct {
    const char* value;
    const char* word;
    bool matches;
  } cases[] = {
      {"ok", "OK", true},         {"ok", "ok", true},         {"ok", "oks", false},
      {"abc", "ABC", true},       {"abc", "abcd", false},     {"paris", "Paris", true},
      {"paris", "parisx", true},  {"paris", "xparis", true},  {"paris", "pari", false},
      {"paris", "parisxy", false}, {"Paris", "PARIS", true},  {"paris", "", false},
      {"", "", false},            {"", "x", false},
  };
  for (const auto& c : cases) {
    // The word comes first and the stored value second, the reverse of the table's column order.
    EXPECT_EQ(DlgVariable::matchesValue(QString::fromUtf8(c.word), QString::fromUtf8(c.value)),
              c.matches)
        << c.value << " / " << c.word;
  }
}

// consume looks only at the first input element. When it fails (empty input, or "rome" first),
// input and bound are left as they were. When it succeeds, that element is removed and bound gets
// the value as stored, not as typed.
TEST(DlgVariableTest, ConsumeBindsTheStoredValue) {
  DataManagerPtr data = makeDataManager();
  DlgElementManager manager(data);
  // Kind 3 yields the variable element, the kind its isType reports in ServicesArriveLater.
  DlgElement* variable = manager.get(kCity, 3);
  storeMemory(*data, kCity, QStringLiteral("Paris"));
  DlgWord* paris = manager.getWord(QStringLiteral("PARIS"), QStringLiteral("enu"));
  DlgWord* rome = manager.getWord(QStringLiteral("rome"), QStringLiteral("enu"));

  QList<DlgElement*> input;
  QString bound = QStringLiteral("before");
  // Distance starts at a non-zero value to show that a successful consume leaves it unchanged.
  float distance = 0.5f;
  EXPECT_FALSE(variable->consume(input, bound, distance));
  input = {rome, paris};
  EXPECT_FALSE(variable->consume(input, bound, distance));
  EXPECT_EQ(input.size(), 2);
  EXPECT_EQ(bound, QStringLiteral("before"));
  input = {paris, rome};
  EXPECT_TRUE(variable->consume(input, bound, distance));
  EXPECT_EQ(bound, QStringLiteral("Paris"));  // the value in its stored case
  EXPECT_EQ(input, QList<DlgElement*>{rome});
  EXPECT_EQ(distance, 0.5f);
  QString phonetic = QStringLiteral("PRS");
  // Phonetic consumption fails here even though the same stored value matches by text.
  EXPECT_FALSE(variable->consumePhonetic(phonetic, bound));
}

// A variable built without a data manager reads as unset. Once setServices attaches one, the
// variable sees a binding that was pushed before it was attached.
TEST(DlgVariableTest, ServicesArriveLater) {
  DlgVariable variable(kCity, DataManagerPtr());
  EXPECT_EQ(variable.instantiate().getType(), 19);
  EXPECT_FALSE(variable.match(QStringLiteral("x")));
  DataManagerPtr data = makeDataManager();
  data->pushMemoryVariable(kCity, QStringLiteral("Nice"));
  variable.setServices(data, ServicePtr(), ServicePtr());
  EXPECT_EQ(variable.instantiate().getArgument(0), QStringLiteral("Nice"));
  EXPECT_TRUE(variable.isType(3));
  EXPECT_FALSE(variable.isType(4));
  // Equality ignores the data manager; the name and the element kind decide it, so a word with the
  // same text is not equal.
  EXPECT_TRUE(variable == DlgVariable(kCity, DataManagerPtr()));
  EXPECT_FALSE(variable == DlgVariable(QStringLiteral("town"), data));
  EXPECT_FALSE(variable == DlgWord(kCity));
}

// The domain is the text before the first '/'. Without a slash it becomes "NoDomain" and one
// level-4 record is logged from xSetDomain; a leading slash gives an empty domain without a log.
TEST(DlgPreferenceTest, DomainFromTheName) {
  const struct {
    const char* name;
    const char* domain;
    bool logged;
  } cases[] = {
      {"app/volume", "app", false},
      {"volume", "NoDomain", true},
      {"/volume", "", false},
      {"a/b/c", "a", false},
  };
  for (const auto& c : cases) {
    // A fresh sink per case, so each case counts only its own records.
    xu::log::CapturingSink sink;
    DlgPreference preference(QString::fromUtf8(c.name), DataManagerPtr());
    EXPECT_EQ(preference.getDomain(), QString::fromUtf8(c.domain)) << c.name;
    const auto records = sink.records();
    ASSERT_EQ(records.size(), c.logged ? 1u : 0u) << c.name;
    if (c.logged) {
      EXPECT_EQ(records[0].text, "No domain name has been set");
      EXPECT_EQ(records[0].category, "DlgPreference");
      EXPECT_EQ(records[0].function, "ZE::Dialog::DlgPreference::xSetDomain");
      EXPECT_EQ(records[0].level, 4);
    }
  }
  xu::log::CapturingSink sink;
  // The default constructor takes the no-slash path too, with the same log record.
  DlgPreference loaded;  // as an archive load builds it
  EXPECT_EQ(loaded.getDomain(), QStringLiteral("NoDomain"));
  EXPECT_EQ(sink.records().size(), 1u);
}

// A preference tests only for presence: match passes the empty word while a value exists and
// rejects "high" even when that is the value. consume succeeds on empty input and binds nothing.
TEST(DlgPreferenceTest, PassesOnlyWhileItHasAValue) {
  DataManagerPtr data = makeDataManager();
  const QString name = QStringLiteral("Audio/volume");
  DlgPreference preference(name, data);
  EXPECT_FALSE(preference.match(QString()));
  EXPECT_EQ(preference.instantiate().getType(), 19);
  EXPECT_EQ(preference.instantiate().getArgument(0), name);

  data->pushPreference(name, QStringLiteral("high"));
  EXPECT_TRUE(preference.match(QString()));
  EXPECT_FALSE(preference.match(QStringLiteral("high")));
  QList<DlgElement*> input;
  QString bound;
  float distance = 0;
  EXPECT_TRUE(preference.consume(input, bound, distance));
  EXPECT_TRUE(bound.isEmpty());
  EXPECT_EQ(preference.instantiate().getType(), 1);
  EXPECT_EQ(preference.instantiate().getArgument(0), QStringLiteral("high"));
  // A memory variable of the same name is another store.
  EXPECT_TRUE(data->getMemoryVariable(name).isEmpty());

  // Popping the only binding leaves no value, since no preference store holds this name.
  data->popPreference(name);
  EXPECT_FALSE(preference.match(QString()));
  EXPECT_TRUE(preference.isType(4));
  EXPECT_FALSE(preference.isType(3));
  EXPECT_TRUE(preference == DlgPreference(name, DataManagerPtr()));
  // A variable of the same name is a different kind, so it is not equal.
  EXPECT_FALSE(preference == DlgVariable(name, data));
}

// The store is keyed by (domain, full name). An empty innermost binding reads the store, not the
// bindings below it: once the store is cleared, match fails although "high" is still pushed
// beneath.
TEST(DlgPreferenceTest, StoredPreferenceAndBindings) {
  auto store = boost::make_shared<MapPreferences>();
  store->values[{"Audio", "Audio/volume"}] = "low";
  DataManagerPtr data = makeDataManager(store);
  DlgPreference preference(QStringLiteral("Audio/volume"), data);
  EXPECT_EQ(preference.instantiate().getArgument(0), QStringLiteral("low"));
  EXPECT_TRUE(preference.match(QString()));
  data->pushPreference(QStringLiteral("Audio/volume"), QStringLiteral("high"));
  EXPECT_EQ(preference.instantiate().getArgument(0), QStringLiteral("high"));
  data->pushPreference(QStringLiteral("Audio/volume"), QString());  // reads through
  EXPECT_EQ(preference.instantiate().getArgument(0), QStringLiteral("low"));
  store->values.clear();
  EXPECT_FALSE(preference.match(QString()));
}

// The event clock, set per step by the tests.
QTime fakeNow;
// Passed to DlgEvent::setClock; the tests move fakeNow to place each check in time.
QTime fakeClock() { return fakeNow; }

class DlgEventTest : public ::testing::Test {
protected:
  void SetUp() override { DlgEvent::setClock(&fakeClock); }
  // Clearing the clock keeps the fake time from outliving the fixture.
  void TearDown() override { DlgEvent::setClock(nullptr); }
  // Parses times with milliseconds, such as "10:00:02.001".
  static QTime at(const char* text) { return QTime::fromString(QString::fromUtf8(text), "hh:mm:ss.zzz"); }
};

// A raised event stays raised while the elapsed milliseconds are at most the timeout: 2000 ms
// later passes, 2001 fails. A timeout of -1 never expires. A raise time up to a second after the
// clock counts as fresh, also across midnight. From 23:59:59.000, elapsed time runs on past
// midnight: 00:00:01.000 is 2000 ms.
TEST_F(DlgEventTest, RaiseExpiresAfterItsTimeout) {
  const struct {
    int timeout;
    const char* raisedAt;
    const char* checkedAt;
    bool raised;
  } cases[] = {
      {2000, "10:00:00.000", "10:00:02.000", true},
      {2000, "10:00:00.000", "10:00:02.001", false},
      // Raised ahead of the clock: fresh up to a second ahead, later a day old.
      {2000, "10:00:00.010", "10:00:00.000", true},
      {2000, "10:00:00.000", "09:59:59.000", true},
      {2000, "10:00:00.000", "09:59:58.999", false},
      {0, "00:00:00.005", "23:59:59.995", true},
      {0, "10:00:00.000", "10:00:00.000", true},
      {0, "10:00:00.000", "10:00:00.001", false},
      {-1, "10:00:00.000", "22:00:00.000", true},
      // Across midnight the time goes on counting.
      {2000, "23:59:59.000", "00:00:00.500", true},
      {2000, "23:59:59.000", "00:00:01.000", true},
      {2000, "23:59:59.000", "00:00:01.001", false},
      {2000, "23:59:59.999", "00:00:05.000", false},
  };
  for (const auto& c : cases) {
    DlgEvent event(QStringLiteral("Door/Opened"), DataManagerPtr());
    event.setTimeout(c.timeout);
    event.setRaised(true, at(c.raisedAt));
    fakeNow = at(c.checkedAt);
    EXPECT_EQ(event.match(QString()), c.raised) << c.timeout << " " << c.raisedAt << " " << c.checkedAt;
    // Once expired it stays lowered.
    fakeNow = at(c.raisedAt);
    EXPECT_EQ(event.isRaised(), c.raised);
  }
}

// The default timeout is 2000 ms, and an event that was never raised has an invalid raise time.
// Matching passes only the empty word. A successful consume leaves input untouched, and
// instantiate gives type 0.
TEST_F(DlgEventTest, RaisedStateAndMatching) {
  DlgEvent event(QStringLiteral("Door/Opened"), DataManagerPtr());
  EXPECT_EQ(event.getTimeout(), 2000);
  EXPECT_FALSE(event.isRaised());
  EXPECT_FALSE(event.getRaiseTime().isValid());
  fakeNow = at("12:00:00.000");
  event.setRaised(true, fakeNow);
  EXPECT_TRUE(event.match(QString()));
  EXPECT_FALSE(event.match(QStringLiteral("door")));
  QList<DlgElement*> input;
  QString bound;
  float distance = 0;
  EXPECT_TRUE(event.consume(input, bound, distance));
  EXPECT_EQ(event.instantiate().getType(), 0);
  // Lowering keeps the raise time.
  event.setRaised(false, at("12:00:01.000"));
  EXPECT_FALSE(event.match(QString()));
  EXPECT_EQ(event.getRaiseTime(), at("12:00:00.000"));
  EXPECT_TRUE(event.isType(1));
  EXPECT_FALSE(event.isType(3));
}

// Raise times are compared only when both are valid; the timeout is always compared.
TEST_F(DlgEventTest, EqualityComparesValidRaiseTimesOnly) {
  DlgEvent never(QStringLiteral("e"), DataManagerPtr());
  DlgEvent raised(QStringLiteral("e"), DataManagerPtr());
  raised.setRaised(true, at("08:00:00.000"));
  raised.setRaised(false, at("08:00:00.000"));
  EXPECT_TRUE(never == raised);  // one raise time is invalid: not compared
  DlgEvent other(QStringLiteral("e"), DataManagerPtr());
  other.setRaised(true, at("09:00:00.000"));
  other.setRaised(false, at("09:00:00.000"));
  EXPECT_FALSE(raised == other);
  other.setTimeout(10);
  // never's raise time is invalid, so only other's timeout of 10 against the default 2000 makes
  // them unequal.
  EXPECT_FALSE(never == other);
  EXPECT_FALSE(never == DlgVariable(QStringLiteral("e"), DataManagerPtr()));
}

TEST_F(DlgEventTest, SubscriptionsGoThroughTheDataManager) {
  DataManagerPtr data = makeDataManager();
  DlgElementManager manager(data);
  DlgElement* event = manager.get(QStringLiteral("Door/Opened"), 1);
  // Two separate objects give two distinct addresses; subscriptions are counted per address, and
  // the values play no part.
  const int first = 0;
  const int second = 0;
  event->subscribe(true, QStringLiteral("topic"), &first);
  event->subscribe(true, QStringLiteral("topic"), &second);
  EXPECT_EQ(data->getSubscriptionCount(QStringLiteral("Door/Opened")), 2);
  event->subscribe(false, QStringLiteral("topic"), &first);
  EXPECT_EQ(data->getSubscriptionCount(QStringLiteral("Door/Opened")), 1);
  event->subscribe(false, QStringLiteral("topic"), &first);  // holds none now
  EXPECT_EQ(data->getSubscriptionCount(QStringLiteral("Door/Opened")), 1);
  // Without a data manager nothing happens, and raising still works.
  DlgEvent bare(QStringLiteral("x"), DataManagerPtr());
  bare.subscribe(true, QString(), &first);
  fakeNow = at("07:00:00.000");
  bare.setRaised(true, fakeNow);
  EXPECT_TRUE(bare.isRaised());
}

}  // namespace
