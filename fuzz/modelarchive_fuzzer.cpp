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
// out of bounds.
#include <QByteArray>
#include <QFile>
#include <boost/archive/archive_exception.hpp>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "compiler/modelrule.h"
#include "model/archiveseal.h"
#include "model/dialogmodel.h"
#include "parser/dialogparser.h"
#include "xu/log.h"

using namespace ZE::Dialog;

namespace {

const char kTopic[] =
    "topic: ~fuzz ()\nlanguage: enu\n"
    "concept:(colors) [red green \"light blue\"]\n"
    "u:(i like _~colors {very much}) me too $color=$1\n"
    "    u1:(why) because $color is nice\n"
    "u:(say * again) ^rand [sure \"of course\"] %mark\n"
    "u:(e:Door/Opened) welcome\n";

struct Fixture {
  QByteArray archive;
  int bodySize = 0;
  QList<ParsedCommand> records;
  DialogModel target{DataManagerPtr(), ServicePtr(), ServicePtr()};

  Fixture() {
    xu::log::setAllLevels(xu::log::LogLevel_Silent);
    DialogParser parser;
    QList<Error> errors;
    QStringList includes;
    parser.parseContent(QByteArray(kTopic), QStringLiteral("fuzz.top"), records, errors, includes);
    DialogModel model{DataManagerPtr(), ServicePtr(), ServicePtr()};
    model.execute(records);
    model.compile();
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
    // The loaded copy is freed, and the fixture's model made again.
    fixture.target = DialogModel(DataManagerPtr(), ServicePtr(), ServicePtr());
    fixture.target.execute(fixture.records);
  }
  return 0;
}
