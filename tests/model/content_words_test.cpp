// Words of dynamic content: they live while some concept's current content
// holds them, the content a concept replaces takes the words only it held
// along, and so does the content a load leaves behind (a loaded concept
// starts empty), a saved model holds none of replaced content, and the
// current content answers as before, whatever else (a heard sentence, a rule
// loaded later, another concept) met the same words.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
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
    "topic: ~content ()\nlanguage: enu\n"
    "dynamic: pets\n"
    "dynamic: guests\n"
    "u:(do you know ~pets) a pet\n"
    "u:(is ~guests here) a guest\n"
    "u:(my name is _*) hello $1\n";

const QString kEnu = QStringLiteral("enu");
// The approximate matcher (kind 2) enters no dynamic concept, before as
// after: left out here.
const int kKinds[] = {MatcherKind::Fast, MatcherKind::FastApproximate};

// Bytes the allocator has handed out and not had back (0 under a sanitizer,
// whose leak check stands in).
size_t heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

class ContentWordsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    model.execute(records(kTopic))->activateAll();
    model.compile();
  }

  // The texts of the output of the rule `input` chooses; "-" for none.
  std::string answer(const QString& input, int kind = MatcherKind::Fast) {
    return answerText(model, input, kEnu, kind);
  }

  QByteArray saved(const QString& name) { return savedBytes(model, dir.filePath(name)); }

  QTemporaryDir dir;
  DialogModel model{boost::make_shared<DataManager>(boost::make_shared<LocalMemory>(), PreferenceProviderPtr()),
                    ServicePtr(), ServicePtr()};
};

// A concept given a new name thousands of times: the elements, the words,
// the heap and the saved model stay as they were after the first calls,
// and only the current content answers.
TEST_F(ContentWordsTest, ReplacedContentLeavesNoWordBehind) {
  const auto manager = model.getElementManager();
  // Of one length, so that the saved models of two contents have one size.
  const auto name = [](int i) { return QStringLiteral("zorbling%1").arg(i, 5, 10, QLatin1Char('0')); };
  const auto setPets = [&](int from, int to) {
    for (int i = from; i < to; ++i)
      model.setConcept(QStringLiteral("pets"), kEnu, {QStringLiteral("cat"), name(i)});
  };
  setPets(0, 200);
  const int elements = manager->getElementCount();
  const int words = manager->getWordCount();
  const QByteArray first = saved("first.model");
  const size_t heap = heapInUse();
  const int calls = 4000;
  setPets(200, 200 + calls);
  const size_t grown = heapInUse() - std::min(heap, heapInUse());
  // Before, every call kept one more word: +283 bytes of heap and +58 bytes
  // of saved model each.
  EXPECT_EQ(manager->getElementCount(), elements);
  EXPECT_EQ(manager->getWordCount(), words);
  EXPECT_LT(grown, size_t(64 * 1024)) << "heap grown over " << calls << " calls";
  // The saved model holds the current content's words (its rule lists the
  // states of its automaton), none of those it replaced.
  const QByteArray last = saved("last.model");
  EXPECT_EQ(last.size(), first.size());
  for (int replaced : {0, 199, 200, 2000, 198 + calls})
    EXPECT_FALSE(last.contains(name(replaced).toUtf8())) << replaced;

  const QString current = name(199 + calls);
  for (int kind : kKinds) {
    EXPECT_EQ(answer("do you know " + current, kind), "a pet") << kind;
    EXPECT_EQ(answer(QStringLiteral("do you know cat"), kind), "a pet") << kind;
  }
  EXPECT_EQ(answer("do you know " + name(0)), "-");
  EXPECT_EQ(answer("do you know " + name(198 + calls)), "-");
  // A model loaded from it answers as a loaded model does: its dynamic
  // concepts start empty.
  DialogModel loaded(dir.filePath("last.model"), boost::make_shared<DataManager>(boost::make_shared<LocalMemory>(),
                                                                                 PreferenceProviderPtr()),
                     ServicePtr(), ServicePtr());
  EXPECT_TRUE(loaded.match("do you know " + current, kEnu, 4, MatcherKind::Fast, 0.8f)->isEmpty());
  loaded.setConcept(QStringLiteral("pets"), kEnu, {name(7)});
  EXPECT_FALSE(loaded.match("do you know " + name(7), kEnu, 4, MatcherKind::Fast, 0.8f)->isEmpty());
}

// The same word met by content and by something else, in every order: the
// content answers while it holds the word, the word stays the element a
// rule or the other concept holds, and what only replaced content held goes.
TEST_F(ContentWordsTest, AWordSharedWithHeardRuleOrConceptWordsStays) {
  const auto manager = model.getElementManager();
  const auto flood = [&] {
    // More new heard words than the cache keeps: the heard words are freed.
    for (int i = 0; i < DlgElementManager::kHeardWordLimit + 10; ++i)
      answer(QStringLiteral("my name is floodname%1").arg(i));
  };

  // Heard first, then content: the heard word moves to the content, and
  // freeing the heard words leaves it.
  EXPECT_EQ(answer(QStringLiteral("my name is Quintessa")), "hello Quintessa");
  model.setConcept(QStringLiteral("guests"), kEnu, {QStringLiteral("Quintessa")});
  flood();
  for (int kind : kKinds) EXPECT_EQ(answer(QStringLiteral("is Quintessa here"), kind), "a guest") << kind;

  // Two concepts hold one word: replacing one leaves the other answering.
  model.setConcept(QStringLiteral("pets"), kEnu, {QStringLiteral("Quintessa"), QStringLiteral("Brontolo")});
  model.setConcept(QStringLiteral("guests"), kEnu, {QStringLiteral("Ulrike")});
  flood();
  EXPECT_EQ(answer(QStringLiteral("do you know Quintessa")), "a pet");
  EXPECT_EQ(answer(QStringLiteral("is Quintessa here")), "-");
  EXPECT_EQ(answer(QStringLiteral("is Ulrike here")), "a guest");

  // A topic loaded while content holds a word keeps that word for good: the
  // content replaced afterwards leaves it to the rule.
  model.execute(records("topic: ~later ()\nlanguage: enu\nu:(feed Brontolo) fed\n"))->activateAll();
  const int elements = manager->getElementCount();
  model.setConcept(QStringLiteral("pets"), kEnu, {QStringLiteral("Ulrike")});
  model.compile();
  EXPECT_EQ(manager->getElementCount(), elements);
  for (int kind : kKinds) EXPECT_EQ(answer(QStringLiteral("feed Brontolo"), kind), "fed") << kind;
  // Compiling emptied the dynamic concepts; content now takes the kept word.
  model.setConcept(QStringLiteral("pets"), kEnu, {QStringLiteral("Brontolo")});
  EXPECT_EQ(answer(QStringLiteral("do you know Brontolo")), "a pet");
  EXPECT_EQ(manager->getElementCount(), elements);
  const QByteArray bytes = saved("later.model");
  EXPECT_TRUE(bytes.contains("Brontolo"));
  EXPECT_FALSE(bytes.contains("Ulrike"));
  EXPECT_FALSE(bytes.contains("Quintessa"));
}

// An engine that keeps its model across restarts: new content, the model
// saved and loaded into itself, round after round. The content a load leaves
// behind (a loaded concept starts empty) takes the words only it brought
// along, so the words, the heap and the saved model stay as they were after
// the first rounds, and the model answers as before.
TEST_F(ContentWordsTest, SaveAndLoadRoundsLeaveNoWordBehind) {
  const QString path = dir.filePath("kept.model");
  const auto name = [](int i) { return QStringLiteral("zorbling%1").arg(i, 5, 10, QLatin1Char('0')); };
  const auto round = [&](int i) {
    model.setConcept(QStringLiteral("pets"), kEnu, {QStringLiteral("cat"), name(i)});
    model.serialize(path);
    model.deserialize(path);
  };
  const int warmUp = 20;
  for (int i = 0; i < warmUp; ++i) round(i);
  const int words = model.getElementManager()->getWordCount();
  const int elements = model.getElementManager()->getElementCount();
  const QByteArray first = saved("first.model");
  const size_t heap = heapInUse();
  const int rounds = 500;
  for (int i = warmUp; i < warmUp + rounds; ++i) round(i);
  const size_t grown = heapInUse() - std::min(heap, heapInUse());
  // Before, every round kept one more word for good: 520 words after 500
  // rounds, +450 bytes of heap and +67 bytes of saved model each.
  EXPECT_EQ(model.getElementManager()->getWordCount(), words);
  EXPECT_EQ(model.getElementManager()->getElementCount(), elements);
  EXPECT_LT(grown, size_t(64 * 1024)) << "heap grown over " << rounds << " rounds";
  const QByteArray last = saved("last.model");
  EXPECT_EQ(last.size(), first.size());
  for (int replaced : {0, warmUp - 1, warmUp + rounds / 2, warmUp + rounds - 1})
    EXPECT_FALSE(last.contains(name(replaced).toUtf8())) << replaced;

  // The answers of a loaded model: its dynamic concepts are empty until
  // content is set again, the other rules answer as before.
  const QString current = name(warmUp + rounds - 1);
  for (int kind : kKinds) {
    EXPECT_EQ(answer("do you know " + current, kind), "-") << kind;
    EXPECT_EQ(answer(QStringLiteral("my name is Quintessa"), kind), "hello Quintessa") << kind;
  }
  model.setConcept(QStringLiteral("pets"), kEnu, {QStringLiteral("cat"), current});
  model.serialize(path);
  const std::string before = answer("do you know " + current);
  model.deserialize(path);
  model.setConcept(QStringLiteral("pets"), kEnu, {QStringLiteral("cat"), current});
  for (int kind : kKinds) {
    EXPECT_EQ(answer("do you know " + current, kind), before) << kind;
    EXPECT_EQ(answer(QStringLiteral("do you know cat"), kind), "a pet") << kind;
    EXPECT_EQ(answer("do you know " + name(warmUp + rounds - 2), kind), "-") << kind;
  }
  EXPECT_EQ(before, "a pet");
}

// A model saved by a build that kept the words of the current content among
// its words (fixtures/archive/saved_content_enu.top says how) still loads,
// and the words only that content brought go with it: the loaded model holds
// the words of its topic alone, a model saved from it holds none of them,
// and the enumeration that stood in the content gives none of its items.
TEST(SavedContentTest, AnArchiveHoldingContentWordsLoadsWithoutThem) {
  const auto data = [] {
    return boost::make_shared<DataManager>(boost::make_shared<LocalMemory>(), PreferenceProviderPtr());
  };
  DialogModel topic(data(), ServicePtr(), ServicePtr());
  topic.execute(semantic_support::parseFile(QStringLiteral("fixtures/archive/saved_content_enu.top")))->activateAll();
  topic.compile();
  DialogModel loaded(QStringLiteral("fixtures/archive/saved-content.model"), data(), ServicePtr(), ServicePtr());
  EXPECT_EQ(loaded.getElementManager()->getWordCount(), topic.getElementManager()->getWordCount());
  EXPECT_EQ(loaded.getElementManager()->getElementCount(), topic.getElementManager()->getElementCount());
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray bytes = savedBytes(loaded, dir.filePath("again.model"));
  for (const char* gone : {"Wolpertinger", "Quintessa"}) EXPECT_FALSE(bytes.contains(gone)) << gone;

  for (int kind : kKinds) {
    EXPECT_EQ(answerText(loaded, QStringLiteral("do you know Wolpertinger"), kEnu, kind), "-") << kind;
    EXPECT_EQ(answerText(loaded, QStringLiteral("is Quintessa here"), kEnu, kind), "-") << kind;
    EXPECT_EQ(answerText(loaded, QStringLiteral("my name is Quintessa"), kEnu, kind), "hello Quintessa") << kind;
  }
  for (int call = 0; call < 3; ++call) {
    const std::string listed = answerText(loaded, QStringLiteral("list pets"), kEnu, MatcherKind::Fast);
    EXPECT_EQ(listed.find("Wolpertinger"), std::string::npos) << call;
    EXPECT_EQ(listed.find("cat"), std::string::npos) << call;
  }
  loaded.setConcept(QStringLiteral("pets"), kEnu, {QStringLiteral("Wolpertinger")});
  EXPECT_EQ(answerText(loaded, QStringLiteral("do you know Wolpertinger"), kEnu, MatcherKind::Fast), "a pet");
  EXPECT_EQ(answerText(loaded, QStringLiteral("list pets"), kEnu, MatcherKind::Fast), "Wolpertinger");
}

}  // namespace
