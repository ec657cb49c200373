/*
 * These tests check BnfBuilder two ways. A small script turns into openGroup, closeGroup and
 * addWord calls, and the resulting rule bodies are compared with expected text, including reuse
 * through restart and a close with no open group. GrammarTest then feeds RuleTree topics of
 * ModelRule objects to generateBNF and compares the whole grammar. That grammar has a header,
 * pronunciation lines read from the data and user folders and from the topics, slot and
 * activatable declarations, the start alternatives, group lines, and one line per exported rule.
 * The fixture points xu::path at temporary folders and resets them when it is destroyed.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <boost/make_shared.hpp>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "compiler/modelrule.h"
#include "compiler/ruletree.h"
#include "generation/bnfbuilder.h"
#include "xu/path.h"

using namespace ZE::Dialog;

namespace {

// Drives a builder: "(" ")" alternatives, "[" "]" optional, "{" "}" quoted,
// "<" ">" plain sequence; "R" before an opening bracket repeats the group;
// any other token is a word.
void drive(BnfBuilder& builder, const QString& script) {
  // Skipping empty parts means an empty script makes no calls and doubled spaces make no empty
  // words.
  for (const QString& token : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    // Only a two-character token starting with R can be a repeat. If its second character is not a
    // bracket, the whole token still goes to addWord.
    const bool repeat = token.size() == 2 && token.startsWith(QLatin1Char('R'));
    const QString bracket = repeat ? token.mid(1) : token;
    // The open and close strings follow the order of kinds, so the index picks the kind: "[" sits
    // at 2 in "{([<" and "]" at 2 in "})]>", both giving Optional. The size test below stops a
    // token such as "([" from being found at index 1.
    const int open = QStringLiteral("{([<").indexOf(bracket);
    const int close = QStringLiteral("})]>").indexOf(bracket);
    const int kinds[] = {BnfBuilder::Quoted, BnfBuilder::Alternatives, BnfBuilder::Optional, BnfBuilder::Sequence};
    if (bracket.size() == 1 && open >= 0)
      builder.openGroup(kinds[open], repeat);
    else if (bracket.size() == 1 && close >= 0)
      builder.closeGroup(kinds[close]);
    else
      builder.addWord(token);
  }
}

// Builds one body with a fresh builder and returns its text.
QString body(const QString& script) {
  BnfBuilder builder;
  drive(builder, script);
  return builder.getBnf();
}

struct BodyCase {
  const char* script;
  const char* expected;
};

// The rows show how bodies are written. Apostrophes and hyphens join their neighbours,
// alternatives are separated by " |", and a quoted group becomes parentheses around a plain
// sequence. A repetition is written " !repeat(...,1,10)" with a leading space.
const BodyCase kBodyCases[] = {
      {"hello world", "hello world"},
      {"aujourd ' hui", "aujourd'hui"},
      {"est - ce", "est-ce"},
      {"say ( hi hello )", "say(hi |hello)"},
      {"say ( hi hello ) now", "say(hi |hello) now"},
      {"[ yes ]", "[yes]"},
      {"( [ a ] b )", "([a] |b)"},
      {"{ good morning } ( x )", "(good morning)(x)"},
      // An empty group vanishes with its bar, leaving the blank.
      {"( a [ ] )", "(a )"},
      {"( [ ] a )", "(a)"},
      {"hi { }", "hi"},
      {"R( a b )", " !repeat(a |b,1,10)"},
      {"R{ a b }", " !repeat(a b,1,10)"},
      {"R[ a ]", " !repeat([a],1,10)"},
      {"R< a b > c", " !repeat(a b,1,10) c"},
      {"R( a ) b", " !repeat(a,1,10) b"},
      {"( x R( a ) )", "(x | !repeat(a,1,10))"},
      // Without any word there is no body.
      {"( [ ] )", ""},
      {"", ""},
};

TEST(BnfBuilderTest, RuleBodies) {
  for (const BodyCase& c : kBodyCases)
    EXPECT_EQ(body(QString::fromUtf8(c.script)).toStdString(), c.expected) << c.script;
}

// One builder serves every rule: a restart after a body left open (groups,
// a repetition, words) builds the next body as a fresh builder would, and
// never touches a body handed over before.
TEST(BnfBuilderTest, RestartForgetsTheLastBody) {
  // This body is taken before any restart; the last check shows that later restarts leave the
  // QString already returned unchanged.
  BnfBuilder builder;
  drive(builder, QStringLiteral("keep { this } ( body )"));
  const QString handed = builder.getBnf();
  for (const BodyCase& c : kBodyCases) {
    builder.restart();
    // This script leaves a repetition, an alternatives group and an optional group open, with
    // words in them, so each restart must drop all of it.
    drive(builder, QStringLiteral("x R( a [ b"));
    builder.restart();
    drive(builder, QString::fromUtf8(c.script));
    EXPECT_EQ(builder.getBnf().toStdString(), c.expected) << c.script;
  }
  EXPECT_EQ(handed, QStringLiteral("keep(this)(body)"));
}

// A close with no open group is ignored, and words keep landing at the top level.
TEST(BnfBuilderTest, UnmatchedCloseKeepsTheTopLevel) {
  BnfBuilder builder;
  builder.closeGroup(BnfBuilder::Alternatives);
  builder.addWord(QStringLiteral("still"));
  builder.addWord(QStringLiteral("here"));
  EXPECT_EQ(builder.getBnf(), QStringLiteral("still here"));
}

// The QTemporaryDir members exist before the constructor body runs, so their paths can be set as
// the data and user folders there. owned keeps every rule made by rule() alive until the fixture
// ends, since topics receive raw pointers.
struct GrammarTest : ::testing::Test {
  QTemporaryDir data, user;
  std::vector<std::unique_ptr<ModelRule>> owned;

  GrammarTest() {
    xu::path::setDataFolders({data.path().toStdString()});
    xu::path::setUserDataFolder(user.path().toStdString());
  }
  ~GrammarTest() override { xu::path::resetFolders(); }

  // Creates the parent folders first. ASSERT_TRUE in a void helper returns only from write, not
  // from the test.
  static void write(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  // Makes a rule in the topic's name and language. A SubRule gets 1 as the seventh constructor
  // argument and any other type gets 0. The rule is attached to the parent if one is given, then
  // given its body and added to the topic.
  ModelRule* rule(RuleTree& topic, int id, int type, const char* text, int model = RuleModel::Standard,
                  ModelRule* parent = nullptr) {
    owned.emplace_back(new ModelRule(id, topic.getName(), topic.getLanguage(), 1, 1, type,
                                     type == RuleType::SubRule ? 1 : 0, model));
    ModelRule* created = owned.back().get();
    if (parent) parent->addSubRule(created);
    created->setBnf(QString::fromUtf8(text));
    topic.addRule(created);
    return created;
  }
};

// With no topics the grammar is only the header and a start that derives <VOID>.
TEST_F(GrammarTest, WithoutTopicsOnlyTheHeaderAndAVoidStart) {
  EXPECT_EQ(BnfBuilder::generateBNF(QStringLiteral("empty"), {}),
            QStringLiteral("#BNF+EMV1.1; \n!grammar \"empty\";\n!start <start>;\n<start>:<VOID>;\n"));
}

TEST_F(GrammarTest, TwoTopics) {
  write(data.path() + "/dialog/pronunciations_enu.bnf", "!pronounce a PRONAS \"ei\";\n");
  write(user.path() + "/dialog/phonetic_enu.bnf", "!pronounce b PRONAS \"bi\";\n");

  auto greetings = boost::make_shared<RuleTree>(QStringLiteral("enu"), QStringLiteral("greetings"));
  ModelRule* hello = rule(*greetings, 0, RuleType::Trigger, "hello");
  rule(*greetings, 1, RuleType::Private, "psst");
  rule(*greetings, 8, RuleType::Trigger, "");                          // no body
  rule(*greetings, 9, RuleType::Trigger, "ignored", RuleModel::Garbage);  // not exported
  ModelRule* colours = rule(*greetings, 10, RuleType::Concept, "red |blue");
  colours->setUsed();
  rule(*greetings, 11, RuleType::Concept, "never used");
  rule(*greetings, 4, RuleType::SuperTrigger, "wake up", RuleModel::SuperTrigger);
  // These parents are never added to the topic. They give rules 2 and 7 parents with ids 3 and 12,
  // which name the groups "sub r3" and "sub r12".
  ModelRule parent3(3, QStringLiteral("greetings"), QStringLiteral("enu"), 1, 1, RuleType::Trigger, 0, 4);
  ModelRule parent12(12, QStringLiteral("greetings"), QStringLiteral("enu"), 1, 1, RuleType::Trigger, 0, 4);
  rule(*greetings, 2, RuleType::SubRule, "yes", RuleModel::Standard, &parent3);
  rule(*greetings, 7, RuleType::SubRule, "no", RuleModel::Standard, &parent12);
  // The dynamic concept "Cities" appears as the lowercase slot <cities> and puts hello's r0 into
  // the "greetings dyn" group.
  greetings->addDynamicConceptUse(hello, QStringLiteral("Cities"));
  greetings->addPronunciation(QStringLiteral("hello"), QStringLiteral("h @ l o"));

  auto weather = boost::make_shared<RuleTree>(QStringLiteral("enu"), QStringLiteral("weather"));
  rule(*weather, 5, RuleType::Trigger, "rain");
  weather->addPronunciation(QStringLiteral("rain"), QStringLiteral("r ei n"));

  // The expected text shows what gets exported. Rule 8 (empty body), rule 9 (Garbage model) and
  // concept 11 (never set used) are missing. The supertrigger r4 goes straight into <start>.
  // Subrule bodies are wrapped in <...>. The file pronunciations come before the topics' own.
  const QString expected = QStringLiteral(
      "#BNF+EMV1.1; \n"
      "!grammar \"model\";\n"
      "!start <start>;\n"
      "!pronounce a PRONAS \"ei\";\n"
      "!pronounce b PRONAS \"bi\";\n"
      "!pronounce hello PRONAS \"h @ l o\";\n"
      "!pronounce rain PRONAS \"r ei n\";\n"
      "!slot<cities>;\n"
      "!activatable<greetings trig>;\n"
      "!activatable<greetings priv>;\n"
      "!activatable<greetings dyn>;\n"
      "!activatable<greetings sub r12>;\n"
      "!activatable<greetings sub r3>;\n"
      "!activatable<weather trig>;\n"
      "<start>:<r4>|<greetings trig>|<greetings priv>|<greetings dyn>|<greetings sub>|<weather trig>;\n"
      "<weather trig>:<r5>;\n"
      "<greetings sub>:<greetings sub r12>|<greetings sub r3>;\n"
      "<greetings sub r12>:<r7>;\n"
      "<greetings sub r3>:<r2>;\n"
      "<greetings dyn>:<r0>;\n"
      "<greetings priv>:<r1>;\n"
      "<greetings trig>:<r0>;\n"
      "<r10>:red |blue;\n"
      "<r4>:wake up;\n"
      "<r0>:hello;\n"
      "<r1>:psst;\n"
      "<r7>:<...>no<...>;\n"
      "<r2>:<...>yes<...>;\n"
      "<r5>:rain;\n");
  // Comparing std::string values prints both grammars readably when they differ.
  EXPECT_EQ(BnfBuilder::generateBNF(QStringLiteral("model"), {greetings, weather}).toStdString(),
            expected.toStdString());
}

// Each topic's triggers form one group listing its rules in order, as in "<a trig>:<r0>|<r1>".
TEST_F(GrammarTest, TriggerGroupsOfBothTopicsAndSeveralRules) {
  auto first = boost::make_shared<RuleTree>(QStringLiteral("frf"), QStringLiteral("a"));
  auto second = boost::make_shared<RuleTree>(QStringLiteral("frf"), QStringLiteral("b"));
  rule(*first, 0, RuleType::Trigger, "un");
  rule(*first, 1, RuleType::Trigger, "deux");
  rule(*second, 2, RuleType::Trigger, "trois");
  // No pronunciation files: nothing between the header and the declarations.
  EXPECT_EQ(BnfBuilder::generateBNF(QStringLiteral("g"), {first, second}),
            QStringLiteral("#BNF+EMV1.1; \n!grammar \"g\";\n!start <start>;\n"
                           "!activatable<a trig>;\n!activatable<b trig>;\n"
                           "<start>:<a trig>|<b trig>;\n"
                           "<b trig>:<r2>;\n<a trig>:<r0>|<r1>;\n"
                           "<r0>:un;\n<r1>:deux;\n<r2>:trois;\n"));
}

// Pronunciation files in a data or user folder whose name is bytes of no
// encoding are read from there.
TEST_F(GrammarTest, PronunciationsComeFromAFolderNamedByItsBytes) {
  // One row: a trace label, whether the user folder is used, and the file to write.
  struct Case {
    const char* name;
    bool userFolder;
    const char* file;
  };
  const Case cases[] = {
      {"installed pronunciations", false, "/dialog/pronunciations_enu.bnf"},
      {"the user's phonetic file", true, "/dialog/phonetic_enu.bnf"},
  };
  auto topic = boost::make_shared<RuleTree>(QStringLiteral("enu"), QStringLiteral("t"));
  rule(*topic, 0, RuleType::Trigger, "hi");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder name is raw bytes rather than text, so it is built and written with
    // std::filesystem and std::ofstream instead of Qt.
    const std::string folder = (c.userFolder ? user : data).path().toStdString() + "/folder\xff\xfe";
    std::filesystem::create_directories(folder + "/dialog");
    std::ofstream(folder + c.file) << "!pronounce hi PRONAS \"hai\";\n";
    // Only the folder under test is repointed; the other one stays on its temporary directory.
    if (c.userFolder)
      xu::path::setUserDataFolder(folder);
    else
      xu::path::setDataFolders({folder});
    // The newlines around the expected line require it to stand as a whole line of the grammar.
    EXPECT_TRUE(BnfBuilder::generateBNF(QStringLiteral("g"), {topic})
                    .contains(QStringLiteral("\n!pronounce hi PRONAS \"hai\";\n")));
    // Both folders are pointed back before removal, so the next case and the destructor start from
    // the temporary directories.
    xu::path::setDataFolders({data.path().toStdString()});
    xu::path::setUserDataFolder(user.path().toStdString());
    // Qt, which names files by text, could not remove it.
    std::filesystem::remove_all(folder);
  }
}

}  // namespace
