// Feeds arbitrary bytes to the topic parser as the content of a topic file:
// decoding, normalisation, scanner, grammar, error formatting and include
// lookup must never crash, leak or trip a sanitizer.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "parser/dialogparser.h"
#include "xu/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ZE::Dialog::DialogParser* parser = [] {
    xu::log::setAllLevels(xu::log::LogLevel_Silent);
    return new ZE::Dialog::DialogParser;
  }();
  QList<ZE::Dialog::ParsedCommand> records;
  QList<ZE::Dialog::Error> errors;
  QStringList includes;
  const QByteArray content(reinterpret_cast<const char*>(data), static_cast<int>(size));
  const bool ok = parser->parseContent(content, QStringLiteral("fuzz_enu.top"), records, errors, includes);
  // Whatever happens, the list is closed, and a failure always says why.
  if (records.isEmpty() || records.last().name != QLatin1String("endTopic")) __builtin_trap();
  if (!ok && errors.isEmpty()) __builtin_trap();
  return 0;
}
