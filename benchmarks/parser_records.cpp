// parser_records: writes generated topics and dumps what the parser makes of
// topic files, so two builds of the parser can be compared record by record.
//
//   parser_records generate BYTES OUT [SEED]   a generated topic of BYTES bytes
//                                              and its included files beside it
//   parser_records dump FILE...                parses each file as a topic file
//   parser_records dump-content FILE...        parses each file's bytes as
//                                              content (no search folder added)
//
// A dump holds, per file, the result, every record (line, position, name and
// arguments), every error and every include, one per line, with tabs, newlines
// and backslashes escaped; `cmp` of two dumps is the comparison.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstring>

#include "parser/dialogparser.h"
#include "topicgenerator.h"
#include "xu/bytepathfile.h"
#include "xu/log.h"

namespace {

QByteArray escaped(const QString& text) {
  QByteArray out;
  for (const char c : text.toUtf8()) {
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

void write(const QByteArray& bytes) { std::fwrite(bytes.constData(), 1, bytes.size(), stdout); }

int dump(int argc, char** argv, bool content) {
  ZE::Dialog::DialogParser parser;
  for (int i = 0; i < argc; ++i) {
    // The file is the bytes given; the dump shows its name decoded.
    const QByteArray bytes(argv[i]);
    const QString path = QFile::decodeName(bytes);
    QList<ZE::Dialog::ParsedCommand> records;
    QList<ZE::Dialog::Error> errors;
    QStringList includes;  // decoded, as the dump shows them
    bool ok = false;
    if (content) {
      QFile file;
      if (!xu::openForReading(file, bytes.toStdString())) {
        std::fprintf(stderr, "cannot read %s\n", argv[i]);
        return 1;
      }
      ok = parser.parseContent(file.readAll(), path, records, errors, includes);
    } else {
      QList<QByteArray> found;
      ok = parser.parse(bytes, records, errors, found);
      for (const QByteArray& include : found) includes.append(QFile::decodeName(include));
    }
    QByteArray out = "== " + escaped(path) + (ok ? " ok\n" : " failed\n");
    for (const ZE::Dialog::ParsedCommand& record : records) {
      out += QByteArray::number(record.line) + '\t' + QByteArray::number(record.position) + '\t' +
             escaped(record.name);
      for (const QString& argument : record.arguments) out += '\t' + escaped(argument);
      out += '\n';
      if (out.size() > (1 << 20)) write(out), out.clear();
    }
    for (const ZE::Dialog::Error& error : errors)
      out += "!error\t" + escaped(error.getMessage()) + '\t' + escaped(error.getInitialMessage()) +
             '\t' + escaped(error.getText()) + '\t' + QByteArray::number(error.getPosition()) + '\t' +
             QByteArray::number(error.getLine()) + '\n';
    for (const QString& include : includes) out += "+include\t" + escaped(include) + '\n';
    write(out);
  }
  return 0;
}

int generate(int argc, char** argv) {
  if (argc < 2) return 2;
  const qint64 bytes = QByteArray(argv[0]).toLongLong();
  const QString path = QString::fromLocal8Bit(argv[1]);
  const std::uint64_t seed = argc > 2 ? QByteArray(argv[2]).toULongLong() : 1;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(vxbench::generateTopic(bytes, seed)) < 0) return 1;
  const QDir folder = QFileInfo(path).absoluteDir();
  for (const char* name : vxbench::kGeneratedIncludes) {
    QFile included(folder.filePath(QString::fromLatin1(name)));
    if (!included.open(QIODevice::WriteOnly)) return 1;
    included.write(vxbench::includedTopic(name));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  xu::log::setAllLevels(xu::log::LogLevel_Error);
  if (argc >= 2 && std::strcmp(argv[1], "generate") == 0) return generate(argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "dump") == 0) return dump(argc - 2, argv + 2, false);
  if (argc >= 2 && std::strcmp(argv[1], "dump-content") == 0) return dump(argc - 2, argv + 2, true);
  std::fprintf(stderr,
               "usage: parser_records generate BYTES OUT [SEED]\n"
               "       parser_records dump FILE...\n"
               "       parser_records dump-content FILE...\n");
  return 2;
}
