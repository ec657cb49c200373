// Feeds arbitrary bytes to the wiki lookup as the wiki text of an article:
// scanner, grammar, error formatting and the walk of the records by the wiki
// elements (boxes, variables, links, infobox extraction into robot memory)
// must never crash, leak or trip a sanitizer. The same bytes are read as the
// wiki's HTTP answer (status line, headers, body, page XML) and as XML alone.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <boost/make_shared.hpp>
#include <cstddef>
#include <cstdint>

#include "runtime/datamanager.h"
#include "runtime/localmemory.h"
#include "elements/wiki/wikianswer.h"
#include "elements/wiki/wikitextgrammar.h"
#include "elements/wiki/wikilookup.h"
#include "xu/log.h"
#include "xu/path.h"

namespace {

struct Setup {
  Setup() {
    xu::log::setAllLevels(xu::log::LogLevel_Silent);
    QDir().mkpath(data.path() + "/dialog");
    QFile linker(data.path() + "/dialog/linker.txt");
    linker.open(QIODevice::WriteOnly);
    linker.write("Personnalit\xC3\xA9\tnaissance\tNaissance\nVille\tpays\tCountry\n");
    linker.close();
    QFile topics(data.path() + "/dialog/topicLinker.txt");
    topics.open(QIODevice::WriteOnly);
    topics.write("Personnalit\xC3\xA9\tpeople\n");
    topics.close();
    xu::path::setDataFolders({data.path().toStdString()});
    // Unknown fields are listed under the user folder: keep them out of the way.
    xu::path::setUserDataFolder(data.path().toStdString() + "/user");
  }
  QTemporaryDir data;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;  // removed at exit with its folder
  (void)setup;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const ZE::Dialog::HttpAnswer answer = ZE::Dialog::splitHttpAnswer(bytes, 1024);
  if (answer.bodyFound && answer.body.size() > bytes.size()) __builtin_trap();
  const ZE::Dialog::PageText page = ZE::Dialog::readPageText(answer.bodyFound ? answer.body : bytes);
  if (page.outcome != ZE::Dialog::PageText::Found && !page.text.isEmpty()) __builtin_trap();

  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
  ZE::Dialog::WikiTextGrammar grammar;
  const bool ok = grammar.run(text);
  // A failure always says why; a success has no pending error.
  if (ok != grammar.errors().getText().isEmpty()) __builtin_trap();
  for (const ZE::Dialog::ParsedCommand& record : grammar.records())
    if (record.arguments.size() != 1) __builtin_trap();
  // Fresh lookups for every input, so a crash never depends on earlier inputs.
  const auto dataManager = boost::make_shared<ZE::Dialog::DataManager>(
      boost::make_shared<ZE::Dialog::LocalMemory>(), ZE::Dialog::PreferenceProviderPtr());
  QString focus;
  ZE::Dialog::WKParser(dataManager, nullptr).parseArticle(text, &focus);
  QMap<QString, QString> variables;
  ZE::Dialog::WKParser(ZE::Dialog::DataManagerPtr(), &variables).parseArticle(text, nullptr);
  return 0;
}
