// The wiki lookup's offline road on a synthetic article of about 300 KB
// (the lookup's size cap): the wiki-text grammar alone, and the grammar with
// the walk of its records by the wiki elements (sentences, word counts,
// boxes, links, infobox fields written to an in-process robot memory). The
// peak counter is the heap the whole road needs above its starting level.
#include <benchmark/benchmark.h>

#define VX_HEAP_COUNT_MALLOC
#include "heap_counter.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <boost/make_shared.hpp>

#include "runtime/datamanager.h"
#include "runtime/localmemory.h"
#include "elements/wiki/wikitextgrammar.h"
#include "elements/wiki/wikilookup.h"
#include "xu/log.h"
#include "xu/path.h"

using namespace ZE::Dialog;

namespace {

// Paragraphs of running text with links, references, templates and a few
// infoboxes, repeated up to `bytes` of UTF-8.
QString syntheticArticle(int bytes) {
  const QString paragraph = QStringLiteral(
      "{{Infobox Personnalité | nom = Jean Dupont | naissance = {{date|12|mars|1950}} | taille = "
      "{{unité|1.80|m}} }}\n"
      "'''Jean Dupont''' est un chanteur [[France|français]] né à [[Paris]].<ref>{{cite web | title = "
      "Biographie }}</ref> Il a enregistré vingt albums entre 1970 et 2010, dont plusieurs sont devenus "
      "des classiques de la chanson. == Carrière == Après des débuts dans les cabarets de la rive gauche, "
      "il rencontre le succès avec ''La Ville'' et part en tournée au [[Québec]] et en [[Belgique]]. "
      "<!-- à vérifier --> Voir http://example.org/dupont pour la discographie. [[Fichier:dupont.jpg|vignette|"
      "Jean Dupont en 1975]]\n");
  QString article;
  while (article.toUtf8().size() < bytes) article += paragraph;
  return article;
}

// A linker that maps two of the three infobox fields; the data folders and
// the user folder (where unknown fields are listed) point into a scratch
// folder while the benchmark runs.
struct WikiData {
  WikiData() {
    QDir().mkpath(folder.path() + QStringLiteral("/dialog"));
    QFile linker(folder.path() + QStringLiteral("/dialog/linker.txt"));
    linker.open(QIODevice::WriteOnly);
    linker.write("Personnalit\xC3\xA9\tnom\tName\nPersonnalit\xC3\xA9\tnaissance\tBirth\n");
    linker.close();
    xu::path::setDataFolders({folder.path().toStdString()});
    xu::path::setUserDataFolder(folder.path().toStdString() + "/user");
  }
  ~WikiData() { xu::path::resetFolders(); }
  QTemporaryDir folder;
};

const QString& article() {
  static const QString text = syntheticArticle(300000);
  return text;
}

void BM_WikiTextGrammar(benchmark::State& state) {
  HeapCounter::setCounting(false);
  xu::log::setAllLevels(xu::log::LogLevel_Silent);
  const QString& text = article();
  int records = 0;
  for (auto _ : state) {
    WikiTextGrammar grammar;
    grammar.run(text);
    records = grammar.records().size();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.toUtf8().size()));
  state.counters["records"] = records;
}
BENCHMARK(BM_WikiTextGrammar)->Unit(benchmark::kMillisecond);

void BM_WikiArticleWalk(benchmark::State& state) {
  xu::log::setAllLevels(xu::log::LogLevel_Silent);
  WikiData wikiData;
  const QString& text = article();
  auto data = boost::make_shared<DataManager>(boost::make_shared<LocalMemory>(), PreferenceProviderPtr());
  WKParser wiki(data, nullptr);
  HeapCounter::setCounting(false);
  for (auto _ : state) {
    QString focus;
    benchmark::DoNotOptimize(wiki.parseArticle(text, &focus));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.toUtf8().size()));
  HeapCounter::setCounting(true);
  const long long start = HeapCounter::startPeak();
  {
    WKParser fresh(data, nullptr);
    QString focus;
    fresh.parseArticle(text, &focus);
  }
  state.counters["peak_bytes"] = static_cast<double>(HeapCounter::peakSince(start));
  state.counters["sentences"] = wiki.getSentences().size();
  HeapCounter::setCounting(false);
}
BENCHMARK(BM_WikiArticleWalk)->Unit(benchmark::kMillisecond);

}  // namespace
