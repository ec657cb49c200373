#pragma once
// Compact text forms of parse records for table-driven parser tests.
//   describe(record)      "name:arg" ("name:a|b|c" for several arguments,
//                         "name" for one empty argument)
//   describeAll(records)  one string per record
#include <QList>
#include <QString>
#include <string>
#include <vector>

#include "parser/parsedcommand.h"

namespace parsertest {

inline std::string describe(const ZE::Dialog::ParsedCommand& record) {
  QString text = record.name;
  if (!(record.arguments.size() == 1 && record.arguments.first().isEmpty()))
    text += QLatin1Char(':') + record.arguments.join(QLatin1Char('|'));
  return text.toStdString();
}

inline std::vector<std::string> describeAll(const QList<ZE::Dialog::ParsedCommand>& records) {
  std::vector<std::string> all;
  for (const auto& record : records) all.push_back(describe(record));
  return all;
}

// "name@position,line" for the location checks.
inline std::string located(const ZE::Dialog::ParsedCommand& record) {
  return describe(record) + "@" + std::to_string(record.position) + "," + std::to_string(record.line);
}

}  // namespace parsertest

