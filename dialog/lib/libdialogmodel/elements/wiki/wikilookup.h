#pragma once
// WKParser: the wiki lookup of the wiki function element. Given a subject
// and a wiki language ("fr", "en") it fetches the subject's article from the
// wiki's query interface over HTTPS (HTTP/1.0 inside TLS, the server's
// certificate and name checked), follows redirect pages, parses the
// article's wiki text in memory and walks its records with the wiki
// elements: infobox fields go to robot memory under "Dialog/People/" (or to
// the holder's variable map without a data manager), the article's sentences
// to `getSentences`, and the focus topic of the article's kind of box to the
// caller.
//
// Contract:
// - Every setting belongs to this object: its data manager
//   (`setDataManager`), its variable map (owned by the holder, who outlives
//   it), the linker tables read at construction from the data paths
//   ("dialog/linker.txt": kind, variable, field; "dialog/topicLinker.txt":
//   kind, topic; tab-separated UTF-8). Only the endpoint (`WikiEndpoint`) is
//   process-wide.
// - `askWiki` answers true when an infobox field was mapped. The same subject
//   and language asked again answer the previous result (and focus) without a
//   request; a lookup that threw (a robot memory write) is not remembered.
//   An empty subject, a language that is no host label (empty or not
//   letters, digits and "-") or a null focus answer false without a request.
// - The title is normalised (" " to "_", "l'" and "d'" removed) and
//   percent-encoded (UTF-8, outside the unreserved set) in the request.
//   Redirects are followed for a text that starts with "#redirect" (any
//   case), at most `maxRedirects` times; HTTP redirections (3xx) are failures,
//   never followed. Every failure (connection, status,
//   size, XML, page structure) answers false with a log line; nothing is
//   thrown and nothing is written outside the user's data folder.
// - Blocks the calling thread up to the deadline per request. Not reentrant;
//   separate objects may run on separate threads.
#include <QMap>
#include <QString>
#include <QStringList>

#include "runtime/datamanager.h"
#include "elements/wiki/wikielement.h"

namespace ZE {
namespace Dialog {

// Where the wiki lookup sends its requests (process-wide).
struct WikiEndpoint {
  // The host is the wiki language, ".", and this domain.
  QString domain = QStringLiteral("wikipedia.org");
  // When set, the connection goes here instead of the host (the Host header
  // and the certificate still name the host); tests point it at a loopback
  // server.
  QString connectHost;
  // HTTPS unless plain HTTP is asked for here (the loopback tests do).
  bool plainHttp = false;
  // Empty: the port of the scheme (443, or 80 for plain HTTP).
  QString port;
  // When set, the certificate authorities of this file (PEM) are the only
  // ones trusted; otherwise the system's are.
  QString caFile;
  int deadlineMs = 4000;
  int maxRedirects = 5;
  int maxHeaderBytes = 64 * 1024;
  // The article's XML answer: at most this many bytes are read.
  int maxBodyBytes = 299999;
};

class WKParser {
public:
  WKParser(DataManagerPtr dataManager, QMap<QString, QString>* variables);
  WKParser(const WKParser&) = delete;
  WKParser& operator=(const WKParser&) = delete;

  bool askWiki(const QString& title, const QString& language, QString* focus);
  const QStringList& getSentences() const { return sentences_; }
  void setDataManager(const DataManagerPtr& dataManager) { context_.dataManager = dataManager; }

  // Parses one article's wiki text and walks its records, as a fetched page
  // is; true when an infobox field was mapped. The focus topic, when found,
  // goes to `focus` (which may be null).
  bool parseArticle(const QString& wikiText, QString* focus);
  int getWordCount(const QString& word) const { return context_.getWordCount(word); }

  // The request path of a title: normalised and percent-encoded.
  static QString requestPath(const QString& title);
  static void setEndpoint(const WikiEndpoint& endpoint);
  static WikiEndpoint endpoint();

private:
  bool xRequest(const QString& title, const QString& language, QString* focus, int redirects);
  void xInitVariable();
  void xBuildLink();
  void xBuildTopicLink();
  void xWalk(const QList<ParsedCommand>& records);
  QString xGetBoxName(const QList<ParsedCommand>& records, int& index, WKElement& box) const;
  QString xGetVariableName(const QList<ParsedCommand>& records, int& index, BoxVariable& variable) const;

  WikiContext context_;
  WKElementStack elements_;
  QString host_;
  QStringList sentences_;
  int lastResult_ = -1;
  QString lastTitle_;
  QString lastLanguage_;
  QString lastFocus_;
};

}  // namespace Dialog
}  // namespace ZE
