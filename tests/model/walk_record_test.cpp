// A walk an enumeration keeps, read back from an archive whose record of it
// was altered and sealed again (as a file made on purpose would be): each
// index it holds must fit the state it stands on, or the archive is refused
// like every other damaged record, the model loaded before kept whole.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <boost/make_shared.hpp>
#include <cstring>
#include <string>

#include "compiler/ruletree.h"
#include "model/archiveseal.h"
#include "model/dialogmodel.h"
#include "runtime/datamanager.h"
#include "runtime/localmemory.h"
#include "xu/log.h"
#include "zeerror.h"
#include "output_texts.h"
#include "semantic_support.h"

using namespace ZE::Dialog;
using semantic_support::records;

namespace {

// Twelve colours listed three at a time: after one answer the walk through
// the concept stands on its start state with ten of its twelve links still
// pending (indices 0 to 9; the last one, the third colour's, is the one it
// goes on from), a list no other part of the archive holds. The pets are dynamic content, which a load lets go of.
const char* kTopic =
    "topic: ~colors ()\nlanguage: enu\n"
    "concept:(colors) [red green blue yellow cyan magenta black white grey brown pink orange]\n"
    "dynamic: pets\n"
    "u:(list colors) ^enumerate(~colors, 3)\n"
    "u:(list pets) ^enumerate(~pets, 1)\n";
const int kLinks = 12;
const int kPending = 10;

QByteArray int32(qint32 value) {
  return QByteArray(reinterpret_cast<const char*>(&value), static_cast<int>(sizeof value));
}

class WalkRecordTest : public ::testing::Test {
protected:
  // The texts of the answer to `input`, enumerated items joined by ",".
  QString answer(DialogModel& model, const QString& input) {
    const MatchingResultPtr result = model.match(input, "enu", RuleModel::Standard, MatcherKind::Fast, 0.5f);
    if (!result || result->isEmpty()) return QStringLiteral("-");
    return test::enumeratedTexts(model, result);
  }

  // A model of the topic whose colour walk gave its first three colours
  // and whose pet walk stands in the content.
  void walk(DialogModel& model) {
    model.execute(records(kTopic))->activateAll();
    model.compile();
    model.setConcept("pets", "enu", {"hamster", "rabbit"});
    EXPECT_EQ(answer(model, "list colors"), QStringLiteral("red,green,blue"));
    EXPECT_NE(answer(model, "list pets"), QString());
  }

  boost::shared_ptr<LocalMemory> memory = boost::make_shared<LocalMemory>();
  DataManagerPtr data = boost::make_shared<DataManager>(memory, PreferenceProviderPtr());
  QTemporaryDir folder;
};

TEST_F(WalkRecordTest, AResealedWalkRecordWhoseIndexPointsPastItsLinksIsRefused) {
  ASSERT_TRUE(folder.isValid());
  xu::log::CapturingSink quiet;
  DialogModel saved(data, ServicePtr(), ServicePtr());
  walk(saved);
  const QString path = folder.filePath(QStringLiteral("walked.model"));
  saved.serialize(path);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray sealed = file.readAll();
  int bodySize = 0;
  ASSERT_TRUE(ArchiveSeal::checkSeal(sealed, bodySize));
  const QByteArray body = sealed.left(bodySize);

  // The pending list of the walk's record on the concept's start state.
  QByteArray pending = int32(kPending);
  for (int index = 0; index < kPending; ++index) pending += int32(index);
  const int at = body.indexOf(pending);
  ASSERT_GE(at, 0);
  ASSERT_EQ(body.indexOf(pending, at + 1), -1);
  const int current = at + 4 * kPending;  // the last entry

  // The model the refused loads must leave as it was: it walked the colours
  // to the same place.
  DialogModel target(data, ServicePtr(), ServicePtr());
  walk(target);

  const struct {
    const char* damage;
    qint32 current;
  } cases[] = {
      {"just past the links", kLinks},
      {"far past the links", 1 << 20},
      {"before the first link", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.damage);
    QByteArray copy = body;
    copy.replace(current, 4, int32(c.current));
    std::string bytes(copy.constData(), static_cast<size_t>(copy.size()));
    ArchiveSeal::seal(bytes);
    try {
      target.deserialize(QByteArray(bytes.data(), static_cast<int>(bytes.size())), QStringLiteral("damaged.model"));
      // Asking would index past the record's links.
      ADD_FAILURE() << "a walk record that does not fit its state was loaded";
      return;
    } catch (const ZE::ZEError& error) {
      EXPECT_NE(std::string(error.what()).find("Corrupted archive damaged.model: a walk that does not fit"),
                std::string::npos)
          << error.what();
    }
  }
  // The earlier model goes on where it stood.
  EXPECT_EQ(answer(target, "list colors"), QStringLiteral("yellow,cyan,magenta"));

  // The same bytes left as they were load, and the walk goes on there too.
  target.deserialize(sealed, QStringLiteral("walked.model"));
  EXPECT_EQ(answer(target, "list colors"), QStringLiteral("yellow,cyan,magenta"));
  EXPECT_EQ(answer(saved, "list colors"), QStringLiteral("yellow,cyan,magenta"));
}

}  // namespace
