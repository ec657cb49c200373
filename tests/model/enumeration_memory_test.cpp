// A capped enumeration asked again while the robot's memory changes between
// answers: each answer gives the next items not given yet as a fresh walk
// gives them with the memory of that moment (a variable without a value
// holds its item back; one that has a value gives it).
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <boost/make_shared.hpp>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "compiler/ruletree.h"
#include "model/dialogmodel.h"
#include "runtime/datamanager.h"
#include "runtime/localmemory.h"
#include "semantic_support.h"

using namespace ZE::Dialog;
using semantic_support::records;

namespace {

const int kVariables = 3;

// A model of one topic whose rule "capped" enumerates `items` `cap` at a
// time and whose rule "fresh" enumerates them all at every answer.
class Enumerations {
public:
  Enumerations(const QString& items, int cap) {
    const QString topic = QStringLiteral(
                              "topic: ~items ()\nlanguage: enu\n"
                              "u:(capped) ^enumerate([%1], %2)\n"
                              "u:(fresh) ^enumerate([%1])\n")
                              .arg(items)
                              .arg(cap);
    model.execute(records(topic.toUtf8()))->activateAll();
    model.compile();
  }
  // The items of one answer, in order, joined by "|".
  std::string answer(const QString& input) { return items(input).join(QLatin1Char('|')).toStdString(); }
  QStringList items(const QString& input) {
    const MatchingResultPtr result = model.match(input, "enu", RuleModel::Standard, MatcherKind::Fast, 0.5f);
    EXPECT_FALSE(result->isEmpty());
    QList<OutputCommand> out;
    model.getOutput(result, out);
    QStringList items;
    for (const OutputCommand& command : out)
      if (command.getType() == OutputType::Text)
        items << command.getArgument(0).split(QStringLiteral(" \\pau=1000\\ "), Qt::SkipEmptyParts);
    return items;
  }
  void set(const QString& variable, const QString& value) {
    if (value.isEmpty())
      data->removeData(variable);
    else
      data->insertData(variable, value);
  }

private:
  DataManagerPtr data = boost::make_shared<DataManager>(boost::make_shared<LocalMemory>(), PreferenceProviderPtr());
  DialogModel model{data, ServicePtr(), ServicePtr()};
};

TEST(EnumerationMemoryTest, AnItemHeldBackByAVariableComesOnceTheVariableHasAValue) {
  const struct {
    const char* items;
    std::vector<std::string> answers;  // the value "zz" is given after the first
  } cases[] = {
      {"\"{c} a $v\" \"c e\"", {"c e", "a zz", "", "c a zz"}},
      {"\"{c} a $v\" \"c e\" f", {"c e", "a zz", "f", "", "c a zz"}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.items);
    Enumerations enumerations(each.items, 1);
    for (size_t call = 0; call < each.answers.size(); ++call) {
      EXPECT_EQ(enumerations.answer("capped"), each.answers[call]) << call;
      enumerations.set("v", "zz");
    }
  }
}

// Random item lists: words, optional words, alternatives and variables.
QString randomItems(std::mt19937& random) {
  const char* words[] = {"a", "b", "c", "d", "e"};
  const auto pick = [&](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
  const auto word = [&] { return QString(words[pick(5)]); };
  const auto variable = [&] { return QStringLiteral("$v%1").arg(pick(kVariables)); };
  QStringList items;
  for (int item = 1 + pick(5); item > 0; --item) {
    QStringList parts;
    for (int part = 1 + pick(4); part > 0; --part) {
      switch (pick(6)) {
        case 0:
          parts << "{" + word() + "}";
          break;
        case 1:
          parts << "[" + word() + " " + word() + "]";
          break;
        case 2:
          parts << variable();
          break;
        case 3:
          parts << "{" + variable() + "}";
          break;
        default:
          parts << word();
      }
    }
    items << "\"" + parts.join(' ') + "\"";
  }
  return items.join(' ');
}

TEST(EnumerationMemoryTest, EachAnswerGivesTheNextItemsAFreshWalkGivesWithTheMemoryOfThatMoment) {
  // A variable's value names the variable and the round, so an item's text
  // tells its path: with the values "x0", "x1", ... it is the path itself.
  const QRegularExpression round(QStringLiteral("(x\\d)r\\d+"));
  const auto pathOf = [&](QString item) { return item.replace(round, QStringLiteral("\\1")); };
  for (unsigned seed = 1; seed <= 150; ++seed) {
    std::mt19937 random(seed);
    const QString items = randomItems(random);
    const int cap = 1 + static_cast<int>(random() % 3);
    SCOPED_TRACE(QStringLiteral("seed %1: %2, cap %3").arg(seed).arg(items).arg(cap).toStdString());
    Enumerations enumerations(items, cap);
    // Every path, in the order every walk takes them.
    for (int v = 0; v < kVariables; ++v) enumerations.set(QStringLiteral("v%1").arg(v), QStringLiteral("x%1").arg(v));
    const QStringList paths = enumerations.items("fresh");
    int given = -1;  // the position of the last item given in `paths`
    for (int call = 1; call <= 12; ++call) {
      for (int v = 0; v < kVariables; ++v)
        enumerations.set(QStringLiteral("v%1").arg(v),
                         random() % 2 ? QStringLiteral("x%1r%2").arg(v).arg(call) : QString());
      QStringList expected;
      int last = given;
      for (const QString& item : enumerations.items("fresh")) {
        const int at = paths.indexOf(pathOf(item));
        ASSERT_GE(at, 0) << item.toStdString();
        if (at <= given || expected.size() == cap) continue;
        expected << item;
        last = at;
      }
      // A call that met the end starts over at the next.
      given = expected.size() < cap ? -1 : last;
      ASSERT_EQ(enumerations.answer("capped"), expected.join(QLatin1Char('|')).toStdString()) << "call " << call;
    }
  }
}

}  // namespace
