// The translation template: entries, contexts of sub-rule inputs, sorting,
// escaping, and automata whose enumeration must end.
#include <gtest/gtest.h>

#include "compiler/modelrule.h"
#include "compiler/ruletree.h"
#include "generation/potbuilder.h"
#include "model/dialogmodel.h"
#include "parser/dialogparser.h"

using namespace ZE::Dialog;

namespace {

// Parses inline topic text and compiles it into rule trees that the export tests pass to
// PotBuilder.
class PotBuilderTest : public ::testing::Test {
protected:
  // Built with null data manager and service pointers; parsing and executing these topics works
  // without them.
  DialogModel model{DataManagerPtr(), ServicePtr(), ServicePtr()};

  // Checks that the text parses without errors before handing the records to the model, which
  // returns the compiled tree.
  boost::shared_ptr<RuleTree> load(const char* text) {
    DialogParser parser;
    QList<ParsedCommand> records;
    QList<Error> errors;
    QStringList includes;
    EXPECT_TRUE(parser.parseContent(QByteArray(text), QStringLiteral("inline.top"), records, errors, includes));
    EXPECT_TRUE(errors.isEmpty());
    return model.execute(records);
  }
};

// The fixed gettext header that comes before the first entry of any non-empty template.
const char* kHeader =
    "msgid \"\"\nmsgstr \"\"\n\"MIME-Version: 1.0\\n\"\n"
    "\"Content-Type: text/plain; charset=UTF-8\\n\"\n\"Content-Transfer-Encoding: 8bit\\n\"\n\n";

// Entries are sorted by context and then by msgid; hello, found in rules 0 and 1, gets one entry
// that lists both references.
TEST_F(PotBuilderTest, RulesSharingASentenceShareItsEntry) {
  const auto topic = load("topic: ~t ()\nlanguage: enu\n"
                          "u:(hello) hi\n"
                          "u:([hello hey]) hey\n"
                          "u:(e:Door/Opened) welcome\n");  // an event alone: no human text
  EXPECT_EQ(PotBuilder().generatePot({topic}).toStdString(),
            std::string(kHeader) +
                "#: t:0 t:1\n#, 0=rule:u model:standard, 1=rule:u model:standard\n"
                "msgctxt \"[HUMAN] \"\nmsgid \"hello\"\nmsgstr \"\"\n\n"
                "#: t:1\n#, 1=rule:u model:standard\n"
                "msgctxt \"[HUMAN] \"\nmsgid \"hey\"\nmsgstr \"\"\n\n"
                "#: t:1\n#, 1=rule:u model:standard\n"
                "msgctxt \"[ROBOT]\"\nmsgid \"hey\"\nmsgstr \"\"\n\n"
                "#: t:0\n#, 0=rule:u model:standard\n"
                "msgctxt \"[ROBOT]\"\nmsgid \"hi\"\nmsgstr \"\"\n\n"
                "#: t:2\n#, 2=rule:u model:standard\n"
                "msgctxt \"[ROBOT]\"\nmsgid \"welcome\"\nmsgstr \"\"\n\n");
}

// No topics, or only a null tree plus rules without human or robot text, gives an empty string,
// not even the header.
TEST_F(PotBuilderTest, NothingToSayGivesAnEmptyTemplate) {
  EXPECT_EQ(PotBuilder().generatePot({}), QString());
  const auto silent = load("topic: ~silent ()\nlanguage: enu\nu:(e:Door/Opened) $seen=1\n");
  EXPECT_EQ(PotBuilder().generatePot({silent, boost::shared_ptr<RuleTree>()}), QString());
}

TEST_F(PotBuilderTest, ATopicPassedTwiceIsWrittenOnce) {
  const auto topic = load("topic: ~t ()\nlanguage: enu\nu:(hello) hi\n");
  EXPECT_EQ(PotBuilder().generatePot({topic, topic}), PotBuilder().generatePot({topic}));
}

// The first output is "one"; after the export has walked every output, the next call still gives
// "two", so the export restores the rule's output walk.
TEST_F(PotBuilderTest, AnExportLeavesTheRulesOutputWalkWhereItWas) {
  const auto topic = load("topic: ~t ()\nlanguage: enu\nu:(hello) [one two]\n    u1:(yes) good\n");
  ModelRule* rule = topic->getRules(RuleType::Trigger).first();
  QList<OutputCommand> first;
  ASSERT_TRUE(rule->getOutput(first));  // "one"
  const QString text = PotBuilder().generatePot({topic});
  EXPECT_TRUE(text.contains("msgctxt \"[HUMAN] Answer to: one\"\nmsgid \"yes\"")) << text.toStdString();
  QList<OutputCommand> second;
  ASSERT_TRUE(rule->getOutput(second));
  bool saidTwo = false;
  for (const OutputCommand& command : second) saidTwo = saidTwo || command.getArguments().contains("two");
  EXPECT_TRUE(saidTwo);
}

// Quotes and backslashes get a backslash, newline, tab and return use letter escapes, other
// control bytes become three-digit octal, and UTF-8 text passes through unchanged.
TEST(PotEscapeTest, GettextStringSyntax) {
  const struct {
    const char* text;
    const char* escaped;
  } cases[] = {
      {"plain words", "plain words"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"a\\b", "a\\\\b"},
      {"two\nlines\tand\rreturn", "two\\nlines\\tand\\rreturn"},
      {"bell\x07", "bell\\007"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PotBuilder::escape(QString::fromUtf8(c.text)).toStdString(), std::string(c.escaped)) << c.text;
}

}  // namespace
