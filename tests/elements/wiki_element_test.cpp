// The wiki function element without the network: the subject's repair and
// capitalisation, and every case that answers 19 before any request.
#include <gtest/gtest.h>

#include "elements/wiki/wikifunction.h"
#include "elements/wiki/wikilookup.h"
#include "runtime_support.h"
#include "xu/log.h"

using namespace ZE::Dialog;
using namespace ZE::Dialog::test;

namespace {

// Each test gets its own data manager and an element manager built on it. The endpoint is set
// through a static call on WKParser, so it outlives the test. TearDown puts back a default
// WikiEndpoint so that later tests do not inherit the local port.
class WikiElementTest : public ::testing::Test {
protected:
  // No case here may reach a wiki: any request would go to a closed local port.
  void SetUp() override {
    WikiEndpoint endpoint;
    endpoint.connectHost = QStringLiteral("127.0.0.1");
    endpoint.port = QStringLiteral("9");
    // The 200 ms deadline bounds how long a request that got through would wait on that port.
    endpoint.deadlineMs = 200;
    WKParser::setEndpoint(endpoint);
  }
  void TearDown() override { WKParser::setEndpoint(WikiEndpoint()); }

  // The data member is declared before the manager, so it is initialised first and the manager
  // receives a ready pointer.
  DataManagerPtr data = makeDataManager();
  DlgElementManager manager{data};
};

TEST_F(WikiElementTest, SubjectRepairAndCapitalisation) {
  struct Case {
    const char* subject;
    const char* input;
    const char* repaired;
    const char* trace;
  };
  // Case one: the input spells "saint-malo", so the hyphen comes back and each part is
  // capitalised, giving "Saint-Malo". In the last case the subject's double space does not line up
  // with "Jean-Paul", so only the capitalisation applies.
  const Case cases[] = {
      {"saint malo", "i visited saint-malo yesterday", "Saint-Malo", "Language character recovery: saint malo saint-Malo"},
      {"eiffel tower", "show me the eiffel tower", "Eiffel Tower", "No specific characters in source"},
      {"a b and c d", "a-b c-d", "A-B And C D", "Language character recovery: a b a-B and c d"},
      {"rock and roll", "rock - roll", "Rock And Roll", "Language character recovery:   rock and roll"},
      {"jean  paul", "Jean-Paul", "Jean  Paul", "Language character recovery: jean paul jean  paul"},
  };
  for (const Case& c : cases) {
    // A fresh sink per case means the records hold only this call's two lines: the lowercased
    // source and the recovery trace.
    xu::log::CapturingSink sink;
    EXPECT_EQ(DlgWiki::repairSubject(QString::fromUtf8(c.subject), QString::fromUtf8(c.input)),
              QString::fromUtf8(c.repaired))
        << c.subject;
    const auto records = sink.records();
    ASSERT_EQ(records.size(), 2u);
    // The expected first record is built from the lowercased input; "Jean-Paul" gives "source
    // string: jean-paul".
    EXPECT_EQ(records[0].text, std::string("source string: ") + QString::fromUtf8(c.input).toLower().toStdString());
    EXPECT_EQ(records[1].text, c.trace);
    EXPECT_EQ(records[1].function, "ZE::Dialog::DlgWiki::xIsSatisfied");
  }
}

TEST_F(WikiElementTest, UnsatisfiedBeforeAnyRequest) {
  xu::log::CapturingSink sink;
  // Without a data manager the constructor logs "no datamanager", and instantiate still answers
  // 19.
  DlgWiki orphan(QStringLiteral("topic"), DataManagerPtr(), QStringLiteral("frf"));
  EXPECT_EQ(sink.records().at(0).text, "no datamanager");
  orphan.addArgument(text(manager, "paris"));
  EXPECT_EQ(orphan.instantiate().getType(), 19);

  // Storing "old" before construction shows the constructor clears Dialog/WikiFocus. Storing it
  // again at 70 shows instantiate clears it as well.
  storeMemory(*data, "Dialog/WikiFocus", "old");
  DlgWiki wiki(QStringLiteral("topic"), data, QStringLiteral("frf"));
  EXPECT_EQ(readMemory(*data, "Dialog/WikiFocus"), QString());
  wiki.addArgument(text(manager, "paris"));
  storeMemory(*data, "Dialog/WikiFocus", "old");
  // Dialog/CurrentString has not been stored yet, so the answer is 19 with the single argument
  // "wiki".
  const OutputCommand command = wiki.instantiate();  // no current input
  EXPECT_EQ(command.getType(), 19);
  EXPECT_EQ(command.getArguments(), QStringList{"wiki"});
  EXPECT_EQ(readMemory(*data, "Dialog/WikiFocus"), QString());

  DlgWiki empty(QStringLiteral("topic"), data, QStringLiteral("frf"));
  // A blank argument, the "ged" language or no argument each give 19, even with "paris" stored as
  // the current string.
  empty.addArgument(text(manager, " "));
  storeMemory(*data, "Dialog/CurrentString", "paris");
  EXPECT_EQ(empty.instantiate().getType(), 19);
  DlgWiki german(QStringLiteral("topic"), data, QStringLiteral("ged"));
  german.addArgument(text(manager, "paris"));
  EXPECT_EQ(german.instantiate().getType(), 19);
  DlgWiki noArgument(QStringLiteral("topic"), data, QStringLiteral("frf"));
  EXPECT_EQ(noArgument.instantiate().getType(), 19);
}

TEST_F(WikiElementTest, TypeMatchEqualityAndServices) {
  // The wiki element reports type 14 and not 9, the name "wiki", function id 33 and the language
  // it was created with.
  DlgWiki* wiki = manager.createWiki(QStringLiteral("topic"), QStringLiteral("enu"));
  EXPECT_TRUE(wiki->isType(14));
  EXPECT_FALSE(wiki->isType(9));
  EXPECT_EQ(wiki->getName(), QStringLiteral("wiki"));
  EXPECT_EQ(wiki->getFunctionId(), 33);
  EXPECT_EQ(wiki->getLanguage(), QStringLiteral("enu"));
  // match accepts only the empty string.
  EXPECT_TRUE(wiki->match(QString()));
  EXPECT_FALSE(wiki->match(QStringLiteral("paris")));
  EXPECT_TRUE(*wiki == *wiki);
  DlgWiki loaded;
  EXPECT_FALSE(loaded == *wiki);
  // A generic function with the same name, id and topic still differs, so sharing these is not
  // enough for equality.
  EXPECT_FALSE(*wiki == *manager.createFunction(QStringLiteral("wiki"), 33, QStringLiteral("topic")));

  // A loaded element gets its data manager later and then resets the focus.
  loaded.setServices(data, ServicePtr(), ServicePtr());
  // After setServices the loaded element follows the same rule as one built with a data manager:
  // 19, and the focus is cleared.
  loaded.addArgument(text(manager, "paris"));
  storeMemory(*data, "Dialog/WikiFocus", "old");
  EXPECT_EQ(loaded.instantiate().getType(), 19);
  EXPECT_EQ(readMemory(*data, "Dialog/WikiFocus"), QString());
}

}  // namespace
