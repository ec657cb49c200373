// Words of heard sentences that no rule, concept or dynamic content brought:
// the model keeps a bounded number of them, answers as if it kept them all,
// and a saved model holds none of them.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <boost/make_shared.hpp>
#include <malloc.h>
#include <string>

#include "compiler/ruletree.h"
#include "elements/dlgelementmanager.h"
#include "model/dialogmodel.h"
#include "runtime/datamanager.h"
#include "runtime/localmemory.h"
#include "semantic_support.h"

using namespace ZE::Dialog;
using semantic_support::answerText;
using semantic_support::records;
using semantic_support::savedBytes;

namespace {

const char* kTopic =
    "topic: ~heard ()\nlanguage: enu\n"
    "dynamic: guests\n"
    "u:(my name is _*) hello $1\n"
    "u:(my card number is _*) noted\n"
    "u:(hello zebra) stripes\n"
    "u:(do you know ~guests) yes\n";

const QString kEnu = QStringLiteral("enu");

class HeardWordsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    model.execute(records(kTopic))->activateAll();
    model.compile();
    model.setPhoneticMatching(true);
  }

  // The texts of the output of the rule `input` chooses; "-" for none.
  std::string answer(const QString& input, int kind) { return answerText(model, input, kEnu, kind); }

  QByteArray saved(const QString& name) { return savedBytes(model, dir.filePath(name)); }

  QTemporaryDir dir;
  DialogModel model{boost::make_shared<DataManager>(boost::make_shared<LocalMemory>(), PreferenceProviderPtr()),
                    ServicePtr(), ServicePtr()};
};

// Thousands of new names: the words held level off, every name is captured
// as heard, and a word freed from the cache never answers for a new one
// that may take its address ("zebras" is taken by the rule's "zebra",
// the fresh words by no rule).
TEST_F(HeardWordsTest, NewWordsLevelOffAndEveryAnswerStays) {
  const auto manager = model.getElementManager();
  const int kinds[] = {MatcherKind::Fast, MatcherKind::FastApproximate, MatcherKind::Approximate};
  const int before = manager->getWordCount();
  const int heardWords = 3 * DlgElementManager::kHeardWordLimit;
  for (int i = 0; i < heardWords; ++i) {
    const QString name = QStringLiteral("visitor%1").arg(i);
    const int kind = kinds[i % 3];
    ASSERT_EQ(answer("my name is " + name, kind), "hello " + name.toStdString()) << "kind " << kind;
    // The phonetic matcher takes no wildcard here: heard for its words only.
    answer("my name is " + name, MatcherKind::Phonetic);
    ASSERT_EQ(answer(QStringLiteral("hello zebras"), MatcherKind::Fast), "stripes") << i;
    ASSERT_EQ(answer(QStringLiteral("hello stranger%1").arg(i), MatcherKind::Fast), "-") << i;
    // A sentence brings at most three new words.
    ASSERT_LE(manager->getWordCount() - before, DlgElementManager::kHeardWordLimit + 3) << "after " << i;
  }
}

// The saved model holds nothing of what was heard, whatever the matcher;
// content given to a dynamic concept is kept and saved as before, heard
// first or not.
TEST_F(HeardWordsTest, ASavedModelHoldsNoHeardWord) {
  const QByteArray unheard = saved("unheard.model");
  const QStringList secrets{QStringLiteral("Zebulonsecret"), QStringLiteral("4111222233334444")};
  for (int kind : {MatcherKind::Fast, MatcherKind::FastApproximate, MatcherKind::Approximate,
                   MatcherKind::Phonetic, MatcherKind::Statistical}) {
    answer("my name is " + secrets[0], kind);
    answer("my card number is " + secrets[1], kind);
    answer(QStringLiteral("do you know ") + secrets[0], kind);
  }
  EXPECT_EQ(answer("my name is " + secrets[0], MatcherKind::Fast), "hello Zebulonsecret");
  const QByteArray heard = saved("heard.model");
  for (const QString& secret : secrets) EXPECT_FALSE(heard.contains(secret.toUtf8())) << secret.toStdString();
  // Only the counts of the rules' words differ.
  EXPECT_EQ(heard.size(), unheard.size());

  model.setConcept(QStringLiteral("guests"), kEnu, {secrets[0]});
  EXPECT_EQ(answer(QStringLiteral("do you know ") + secrets[0], MatcherKind::Fast), "yes");
  EXPECT_TRUE(saved("content.model").contains(secrets[0].toUtf8()));
}

// Heard words of 20,000 letters each (text pasted into a chat): the cache
// is emptied by the length of its words too, not only by their number.
TEST_F(HeardWordsTest, LongHeardWordsStayWithinTheirBound) {
  const auto manager = model.getElementManager();
  const int length = 20000;
  const int before = manager->getWordCount();
  const struct mallinfo2 start = mallinfo2();
  int most = 0;
  for (int i = 0; i < 300; ++i) {
    const QString name = QStringLiteral("w%1").arg(i) + QString(length, QLatin1Char('x'));
    ASSERT_EQ(answer("my name is " + name, MatcherKind::Fast), "hello " + name.toStdString()) << i;
    most = std::max(most, manager->getWordCount() - before);
  }
  // The cache holds at most kHeardTextLimit characters between two
  // sentences, and a sentence brings one such word.
  EXPECT_LE(most, DlgElementManager::kHeardTextLimit / length + 1);
  // About 40 KB a word, 1 MB of their text at most: before, all 300 stayed
  // (12 MB), and 2,048 (81 MB) before the cache was emptied. (Zero under a
  // sanitizer, whose leak check stands in.)
  const struct mallinfo2 end = mallinfo2();
  const size_t grown = end.uordblks + end.hblkhd - std::min(end.uordblks + end.hblkhd, start.uordblks + start.hblkhd);
  EXPECT_LT(grown, size_t(4 * 1024 * 1024));
}

}  // namespace
