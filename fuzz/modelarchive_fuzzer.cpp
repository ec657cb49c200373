// Feeds damaged compiled-model archives to the loader. A small model is
// compiled and saved once; each input is a damage script applied to a copy of
// that archive: the first two bytes give a length to cut it to (their top
// bit aside; a length past the end keeps it whole), then each group of three
// bytes flips the bits of one byte (two bytes of offset, one byte of mask).
// With the top bit of the first byte set, the damage goes to the archive
// without its seal, which is then made again, as a file made on purpose
// would have it: the reader itself must stop the damage. Whatever the damage,
// the load ends in an error or a model that answers (and is freed), and the
// model that was there before stays whole; nothing may crash, leak or read
// out of bounds. The model saved keeps two enumeration walks where one answer
// left them (one through a plain concept, one through dynamic content), and a
// model that loads is asked for both lists, so damage to a walk record is
// walked.
#include <QByteArray>
#include <QFile>
#include <boost/archive/archive_exception.hpp>
#include <boost/make_shared.hpp>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "compiler/modelrule.h"
#include "compiler/ruletree.h"
#include "model/archiveseal.h"
#include "model/dialogmodel.h"
#include "parser/dialogparser.h"
#include "runtime/datamanager.h"
#include "runtime/localmemory.h"
#include "xu/log.h"

using namespace ZE::Dialog;

namespace {

const char kTopic[] =
    "topic: ~fuzz ()\nlanguage: enu\n"
    "concept:(colors) [red green \"light blue\"]\n"
    "u:(i like _~colors {very much}) me too $color=$1\n"
    "    u1:(why) because $color is nice\n"
    "u:(say * again) ^rand [sure \"of course\"] %mark\n"
    "u:(e:Door/Opened) welcome\n"
    "dynamic: pets\n"
    "u:(list colors) ^enumerate(~colors, 2)\n"
    "u:(list pets) ^enumerate(~pets, 1)\n";

// The enumerations write into a robot memory.
DataManagerPtr memory() {
  return boost::make_shared<DataManager>(boost::make_shared<LocalMemory>(), PreferenceProviderPtr());
}

void ask(DialogModel& model, const char* input) {
  const MatchingResultPtr result = model.match(input, "enu", RuleModel::Standard, MatcherKind::Fast, 0.5f);
  if (!result || result->isEmpty()) return;
  QList<OutputCommand> out;
  model.getOutput(result, out);
}

void askLists(DialogModel& model) {
  ask(model, "list colors");
  ask(model, "list pets");
}

struct Fixture {
  QByteArray archive;
  int bodySize = 0;
  QList<ParsedCommand> records;
  DataManagerPtr data = memory();
  DialogModel target{data, ServicePtr(), ServicePtr()};

  Fixture() {
    xu::log::setAllLevels(xu::log::LogLevel_Silent);
    DialogParser parser;
    QList<Error> errors;
    QStringList includes;
    parser.parseContent(QByteArray(kTopic), QStringLiteral("fuzz.top"), records, errors, includes);
    DialogModel model{memory(), ServicePtr(), ServicePtr()};
    model.execute(records)->activateAll();
    model.compile();
    model.setConcept("pets", "enu", {"hamster", "rabbit"});
    askLists(model);
    const QString path = QStringLiteral("/tmp/vx-modelarchive-fuzz-seed.model");
    model.serialize(path);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) archive = file.readAll();
    file.remove();
    ArchiveSeal::checkSeal(archive, bodySize);
    target.execute(records);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fixture;
  const bool reseal = size >= 1 && (data[0] & 0x80) != 0;
  QByteArray copy = fixture.archive;
  if (reseal) copy.truncate(fixture.bodySize);
  if (size >= 2) {
    const int cut = ((data[0] & 0x7F) << 8) | data[1];
    if (cut < copy.size()) copy.truncate(cut);
  }
  for (size_t i = 2; i + 3 <= size && !copy.isEmpty(); i += 3) {
    const int at = ((data[i] << 8) | data[i + 1]) % copy.size();
    copy[at] = static_cast<char>(copy[at] ^ data[i + 2]);
  }
  if (reseal) {
    std::string bytes(copy.constData(), static_cast<size_t>(copy.size()));
    ArchiveSeal::seal(bytes);
    copy = QByteArray(bytes.data(), static_cast<int>(bytes.size()));
  }
  bool loaded = false;
  try {
    fixture.target.deserialize(copy, QStringLiteral("fuzz.model"));
    loaded = true;
  } catch (const std::exception&) {
  }
  for (ModelRule* rule : fixture.target.getRules())
    if (rule) rule->getDescription();
  if (loaded) {
    askLists(fixture.target);
    // The loaded copy is freed, and the fixture's model made again.
    fixture.target = DialogModel(fixture.data, ServicePtr(), ServicePtr());
    fixture.target.execute(fixture.records);
  }
  return 0;
}
