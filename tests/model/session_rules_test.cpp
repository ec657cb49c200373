// What the rules of a compiled model read in a user's session: a value an
// earlier user's session left in the robot memory (the memory could not
// remove it) reaches no rule of a later session, through a variable, a
// condition or a variable the event of a rule raises empty; what the
// session sets itself does.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTime>
#include <boost/make_shared.hpp>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "compiler/ruletree.h"
#include "model/dialogmodel.h"
#include "runtime/datamanager.h"
#include "runtime/localmemory.h"
#include "runtime/longtermmemory.h"
#include "output_texts.h"
#include "semantic_support.h"

using namespace ZE::Dialog;
using semantic_support::records;

namespace {

const char* kAboutMe =
    "topic: ~aboutme ()\nlanguage: enu\n"
    "u:(what is my secret) your secret is $user/secret\n"
    "u:(who am i) you are $user/name\n"
    "u:(am i ann) $user/name==Ann yes you are Ann\n"
    "u:(do you know my secret) ^exist(user/secret) yes I know it\n"
    "u:(e:user/name) hello $user/name\n";

// A robot memory that cannot remove the user's name and secret, nor, while
// `locked`, write them.
class StickyMemory : public LocalMemory {
public:
  bool locked = false;
  void remove(const std::string& key) override {
    if (xSticky(key)) throw std::runtime_error("cannot remove " + key);
    LocalMemory::remove(key);
  }
  void write(const std::string& key, const ZE::ZEValue& value) override {
    if (locked && xSticky(key)) throw std::runtime_error("cannot write " + key);
    LocalMemory::write(key, value);
  }

private:
  static bool xSticky(const std::string& key) { return key == "user/name" || key == "user/secret"; }
};

// The texts of the output of a result.
std::string output(DialogModel& model, const MatchingResultPtr& result) {
  return result->isEmpty() ? "(no match)" : test::outputTexts(model, result);
}

std::string answer(DialogModel& model, const QString& input) {
  return output(model, model.match(input, "enu", RuleModel::Standard, MatcherKind::Fast, 0.5f));
}

// The answer to the event "user/name" raised with the value.
std::string answerToEvent(DialogModel& model, const QString& value) {
  const QString event = QStringLiteral("user/name");
  model.raiseEvent(event, value, QTime::currentTime());
  const std::string text = output(model, model.matchEvent(event, RuleModel::Standard, "enu", QString()));
  model.resetEvent(event);
  return text;
}

// User 1's session sets a name and a secret the memory cannot remove (nor,
// in the second round, write empty); user 2's session opens. No rule
// answers with them; once user 2's session sets the name, the rules read it.
TEST(SessionRulesTest, AValueAnEarlierSessionLeftReachesNoRule) {
  for (const bool locked : {false, true}) {
    SCOPED_TRACE(locked ? "the close cannot empty the keys" : "the close empties the keys");
    QTemporaryDir folder;
    auto memory = boost::make_shared<StickyMemory>();
    auto data = boost::make_shared<DataManager>(memory, PreferenceProviderPtr(),
                                                boost::make_shared<LongTermMemory>(folder.path().toStdString()));
    DialogModel model(data, ServicePtr(), ServicePtr());
    model.execute(records(kAboutMe))->activateAll();
    model.compile();

    ASSERT_FALSE(data->openSession(1, QStringLiteral("enu"), false, QStringLiteral("real")).isEmpty());
    data->setUserVariable(QStringLiteral("user/name"), QStringLiteral("Ann"), 1, false);
    data->setUserVariable(QStringLiteral("user/secret"), QStringLiteral("ann-pin-1234"), 1, false);
    EXPECT_EQ(answer(model, QStringLiteral("what is my secret")), "your secret is ann-pin-1234");
    EXPECT_EQ(answer(model, QStringLiteral("do you know my secret")), "yes I know it");
    memory->locked = locked;
    ASSERT_TRUE(data->closeSession());

    ASSERT_FALSE(data->openSession(2, QStringLiteral("enu"), false, QStringLiteral("real")).isEmpty());
    std::set<std::string> answers;
    for (const char* input : {"what is my secret", "who am i", "am i ann"})
      answers.insert(answer(model, QString::fromLatin1(input)));
    answers.insert(answerToEvent(model, QString()));
    EXPECT_NE(answer(model, QStringLiteral("do you know my secret")), "yes I know it");
    for (const std::string& text : answers) {
      EXPECT_EQ(text.find("ann-pin-1234"), std::string::npos) << text;
      EXPECT_EQ(text.find("Ann"), std::string::npos) << text;
    }

    memory->locked = false;
    data->insertData(QStringLiteral("user/name"), QStringLiteral("Ann"));  // user 2 is an Ann too
    EXPECT_EQ(answer(model, QStringLiteral("who am i")), "you are Ann");
    EXPECT_EQ(answer(model, QStringLiteral("am i ann")), "yes you are Ann");
    EXPECT_EQ(answerToEvent(model, QString()), "hello Ann");
    EXPECT_EQ(answer(model, QStringLiteral("what is my secret")).find("ann-pin-1234"), std::string::npos);
    ASSERT_TRUE(data->closeSession());
  }
}

}  // namespace
