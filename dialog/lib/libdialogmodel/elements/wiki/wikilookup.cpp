/*
 * Runs one wiki lookup. It builds the API path for a title and fetches the page through
 * WikiHttpClient from the host made of the language and the configured domain, following redirects
 * up to a limit. It then turns the wiki text into grammar records, which `xWalk` feeds to a stack
 * of elements sharing one WikiContext. The linker tables are read from data files at construction.
 * The last title, language, result and focus are cached, so a repeated question skips the network.
 * Only the endpoint settings are process-wide, behind a mutex.
 */
#include "elements/wiki/wikilookup.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <mutex>
#include <sys/stat.h>

#include "elements/wiki/wikianswer.h"
#include "elements/wiki/wikihttpclient.h"
#include "elements/wiki/wikitextgrammar.h"
#include "xu/bytepathfile.h"
#include "xu/logstream.h"
#include "xu/path.h"

namespace ZE {
namespace Dialog {

static xu::log::CategoryHandle kLog = xu::log::addCategory("Dialog");
static xu::log::CategoryHandle kHttpLog = xu::log::addCategory("Dialog.Wikipedia");

namespace {

std::mutex endpointMutex;
// This is a function-local static read and written only under `endpointMutex`. `endpoint()`
// returns a copy, so a request keeps its settings even if they change meanwhile.
WikiEndpoint& endpointSetting() {
  static WikiEndpoint endpoint;
  return endpoint;
}

// The API is asked for the page's current content as XML. The percent-encoded title is appended to
// this prefix.
const QString kPathPrefix =
    QStringLiteral("/w/api.php?action=query&prop=revisions&rvprop=content&format=xml&titles=");
const QString kPeople = QStringLiteral("Dialog/People/");

// The text of the first data file `file` found under the data paths. Each
// is reached by the path's bytes: a data folder's name need not be text, and
// no decoding into a QString gives such bytes back.
QString readDataFile(const std::string& file) {
  // The folders are tried in the order `dataPaths` gives. A file that exists but cannot be opened
  // ends the search with the empty text instead of trying the next folder.
  for (const std::string& folder : xu::path::dataPaths("", false)) {
    const std::string path = folder + "/dialog/" + file;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) continue;
    QFile data;
    if (!xu::openForReading(data, path)) return QString();
    return QString::fromUtf8(data.readAll());
  }
  return QString();
}

// The lines of a linker file: empty lines skipped, a CR before LF dropped.
QStringList linkerLines(const QString& text) {
  QStringList lines;
  // Example: "a\tb\tc\r\n\r\n" gives the single line "a\tb\tc".
  for (QString line : text.split(QLatin1Char('\n'))) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (!line.isEmpty()) lines.append(line);
  }
  return lines;
}

// True when the page text is a redirect; `target` is then the page it leads
// to (empty when the text names none).
bool redirectTarget(const QString& text, QString& target) {
  // Leading blanks are allowed, and "#REDIRECT" matches in any case. Example: "#REDIRECT
  // [[Page#Part|label]]" gives the target "Page".
  if (!text.trimmed().startsWith(QLatin1String("#redirect"), Qt::CaseInsensitive)) return false;
  const int open = text.indexOf(QLatin1String("[["));
  // The search for "]]" starts at the opening, so an earlier "]]" is not taken as its end.
  const int close = text.indexOf(QLatin1String("]]"), open < 0 ? 0 : open);
  if (open < 0 || close < 0) {
    target.clear();
    return true;
  }
  target = text.mid(open + 2, close - open - 2);
  // "[[Page#Section|label]]" leads to the page.
  target = target.section(QLatin1Char('|'), 0, 0).section(QLatin1Char('#'), 0, 0).trimmed();
  return true;
}

}  // namespace

void WKParser::setEndpoint(const WikiEndpoint& endpoint) {
  std::lock_guard<std::mutex> lock(endpointMutex);
  endpointSetting() = endpoint;
}

WikiEndpoint WKParser::endpoint() {
  std::lock_guard<std::mutex> lock(endpointMutex);
  return endpointSetting();
}

// The linker tables are loaded once per parser. A data file that is missing leaves its table
// empty, so no box variable maps.
WKParser::WKParser(DataManagerPtr dataManager, QMap<QString, QString>* variables) {
  context_.dataManager = std::move(dataManager);
  context_.variables = variables;
  context_.missingFieldsPath = xu::path::userWritableDataPath("dialog", "wikiMissingFields.txt");
  xBuildLink();
  xBuildTopicLink();
}

void WKParser::xBuildLink() {
  for (const QString& line : linkerLines(readDataFile("linker.txt"))) {
    const QStringList fields = line.split(QLatin1Char('\t'));
    // A linker line needs exactly the kind, the variable and the field, separated by tabs. A later
    // line for the same kind and variable replaces the earlier one.
    if (fields.size() != 3) {
      XU_LOG_ERROR(kLog) << "Incorrect linker " << line;
      continue;
    }
    context_.linker[fields.at(0)][fields.at(1)] = fields.at(2);
  }
}

void WKParser::xBuildTopicLink() {
  for (const QString& line : linkerLines(readDataFile("topicLinker.txt"))) {
    const QStringList fields = line.split(QLatin1Char('\t'));
    // A topic line needs at least the kind and the topic; further fields are ignored, and shorter
    // lines are skipped without a log.
    if (fields.size() >= 2) context_.topicLinker[fields.at(0)] = fields.at(1);
  }
}

QString WKParser::requestPath(const QString& title) {
  QString normalised = title;
  normalised.replace(QLatin1Char(' '), QLatin1Char('_'));
  // Every occurrence is removed, not only at word starts. Example: "Lac d'Or" becomes "Lac_Or".
  // The underscores pass through percent-encoding unchanged.
  normalised.remove(QLatin1String("l'"));
  normalised.remove(QLatin1String("d'"));
  return kPathPrefix + QString::fromLatin1(QUrl::toPercentEncoding(normalised));
}

bool WKParser::askWiki(const QString& title, const QString& language, QString* focus) {
  // `lastResult_` is -1 when nothing is cached, 0 for a failure and 1 for a success. A cache hit
  // clears nothing, so the previous sentences and memory keys stand. The focus is copied only when
  // the cached one is not empty.
  if (lastResult_ >= 0 && title == lastTitle_ && language == lastLanguage_) {
    if (focus && !lastFocus_.isEmpty()) *focus = lastFocus_;
    return lastResult_ != 0;
  }
  // Forgotten first: a reset or a lookup that throws must not leave the
  // previous answer standing for this subject.
  lastResult_ = -1;
  xInitVariable();
  lastTitle_ = title;
  lastLanguage_ = language;
  lastFocus_.clear();
  // A null focus, an empty title or an empty language is cached as a failure, so repeating the
  // same question fails without any request.
  if (!focus || title.isEmpty() || language.isEmpty()) {
    lastResult_ = 0;
    return false;
  }
  // The language becomes part of the host name.
  static const QRegularExpression hostLabel(QStringLiteral("^[A-Za-z0-9-]{1,63}$"));
  if (!hostLabel.match(language).hasMatch()) {
    XU_LOG_ERROR(kLog) << "No wiki for the language " << language;
    lastResult_ = 0;
    return false;
  }
  context_.found = false;
  XU_LOG_INFO(kLog) << "Ask wiki " << title;
  host_ = language + QLatin1Char('.') + endpoint().domain;
  const bool result = xRequest(title, language, focus, 0);
  lastResult_ = result ? 1 : 0;
  // When no focus was found, this caches whatever the caller's focus already held.
  lastFocus_ = *focus;
  XU_LOG_INFO(kLog) << "askwiki return " << (result ? 1 : 0);
  return result;
}

void WKParser::xInitVariable() {
  XU_LOG_INFO(kLog) << "Init variable";
  sentences_.clear();
  QStringList keys;
  // Each field of each box kind gets a lowered key under the prefix. With a data manager these
  // keys are set to the empty text; without one, every map entry under the prefix is erased
  // instead.
  for (const auto& fields : context_.linker)
    for (const QString& field : fields) keys.append(kPeople + field.toLower());
  keys << QStringLiteral("Dialog/People/what") << QStringLiteral("Dialog/People/info");
  if (context_.dataManager) {
    for (const QString& key : keys) context_.dataManager->insertData(key, QString());
    return;
  }
  XU_LOG_ERROR(kLog) << "Null memory pointer";
  if (!context_.variables) return;
  for (auto it = context_.variables->begin(); it != context_.variables->end();) {
    if (it.key().startsWith(kPeople))
      it = context_.variables->erase(it);
    else
      ++it;
  }
}

bool WKParser::xRequest(const QString& title, const QString& language, QString* focus, int redirects) {
  // The settings are read again on each redirect, so all the requests of one lookup see a change
  // made between them.
  const WikiEndpoint settings = endpoint();
  const std::string host = host_.toStdString();
  WikiHttpRequest request;
  request.host = host;
  request.connectHost = settings.connectHost.toStdString();
  request.tls = !settings.plainHttp;
  // An explicit port wins; otherwise the port is 443 over TLS and 80 for plain HTTP.
  request.port = !settings.port.isEmpty() ? settings.port.toStdString() : request.tls ? "443" : "80";
  request.path = requestPath(title).toStdString();
  request.caFile = settings.caFile.toStdString();
  request.deadlineMs = settings.deadlineMs;
  // The client's cap covers the header and the body together, and the sum is computed in size_t.
  request.maxBytes = static_cast<std::size_t>(settings.maxHeaderBytes) + settings.maxBodyBytes;
  const WikiHttpAnswer exchange = WikiHttpClient::get(request);
  if (!exchange.connected) {
    XU_LOG_ERROR(kLog) << exchange.error << ": unable to connect to " << host;
    return false;
  }
  const HttpAnswer answer = splitHttpAnswer(exchange.bytes, static_cast<std::size_t>(settings.maxHeaderBytes));
  // Only the first five characters are checked, so "HTTP/1.0" and "HTTP/1.1" both pass.
  if (!answer.statusRead || answer.version.compare(0, 5, "HTTP/") != 0) {
    XU_LOG_ERROR(kHttpLog) << "Invalid response";
    return false;
  }
  if (answer.code != 200) {
    XU_LOG_ERROR(kHttpLog) << "Response returned with status code " << answer.code;
    return false;
  }
  if (!answer.bodyFound) {
    XU_LOG_ERROR(kHttpLog) << "Invalid response";
    return false;
  }
  XU_LOG_INFO(kLog) << "build";
  // A page longer than the cap is cut, and then fails as XML.
  const std::string xml = answer.body.substr(0, static_cast<std::size_t>(settings.maxBodyBytes));
  XU_LOG_INFO(kLog) << "write " << QString::fromUtf8(xml.data(), static_cast<int>(xml.size())).size();

  XU_LOG_INFO(kLog) << "try to read ";
  const PageText page = readPageText(xml);
  if (page.outcome == PageText::Unreadable) {
    XU_LOG_ERROR(kLog) << "Cannot read xml";
    return false;
  }
  XU_LOG_INFO(kLog) << "try to read end";
  // A missing page fails without an error log.
  if (page.outcome == PageText::Missing) return false;
  const QString& text = page.text;

  QString target;
  if (redirectTarget(text, target)) {
    XU_LOG_INFO(kLog) << ">>>>>>>>>>>>>>>>>>>>> rediction";
    if (target.isEmpty()) {
      XU_LOG_ERROR(kLog) << "Redirection without a target";
      return false;
    }
    // Example: with `maxRedirects` 2, the redirects at depths 0 and 1 are followed. A third
    // redirect page, at depth 2, fails.
    if (redirects >= settings.maxRedirects) {
      XU_LOG_ERROR(kLog) << "Too many redirections at " << target;
      return false;
    }
    XU_LOG_INFO(kLog) << "redirection: " << target;
    return xRequest(target, language, focus, redirects + 1);
  }
  XU_LOG_INFO(kLog) << ">>>>>>>>>>>>>>>>>>> NO redirection parse result";
  XU_LOG_INFO(kLog) << "Parse";
  return parseArticle(text, focus);
}

bool WKParser::parseArticle(const QString& wikiText, QString* focus) {
  // The variables are cleared again here because `parseArticle` can also be called directly,
  // without `askWiki`.
  xInitVariable();
  context_.found = false;
  context_.wantsFocus = true;
  context_.focusTopic.clear();

  QString text = wikiText;
  // "formatnum:" becomes "formatnum|", so that this template splits on a pipe like the others.
  text.replace(QLatin1String("formatnum:"), QLatin1String("formatnum|"));
  WikiTextGrammar grammar;
  // After a syntax error the records made up to it are still used.
  grammar.run(text);

  elements_.clear();
  // The body at the bottom of the stack receives every word outside a box or link.
  elements_.append(std::make_shared<WKBody>(context_, &sentences_));
  XU_LOG_INFO(kLog) << "End parse " << grammar.records().size();
  xWalk(grammar.records());
  // Boxes still open at the end of the article are dropped here without their `close` being
  // called.
  elements_.clear();
  // The unknown variables are written after each article, so the file grows page by page.
  context_.writeMissingFields();

  if (focus && !context_.focusTopic.isEmpty()) *focus = context_.focusTopic;
  context_.wantsFocus = false;
  context_.focusTopic.clear();
  return context_.found;
}

void WKParser::xWalk(const QList<ParsedCommand>& records) {
  // An open variable is closed before the next pipe or box end, so it is handed to its box before
  // anything new starts.
  const auto closeVariable = [this] {
    if (!elements_.isEmpty() && elements_.last()->elementName == QLatin1String("variable"))
      elements_.last()->close(elements_);
  };
  for (int i = 0; i < records.size();) {
    const ParsedCommand& record = records.at(i);
    const QString& name = record.name;
    if (name == QLatin1String("INFOBOXOPEN")) {
      auto box = std::make_shared<InfoBox>(context_);
      int j = i + 1;
      // Example: records INFOBOXOPEN, "Infobox", "Bio", PIPE. The name becomes "Bio" and the
      // element "Infobox", `j` ends on "Bio", and the walk resumes at PIPE.
      if (xGetBoxName(records, j, *box).isEmpty()) box->keyText = QStringLiteral("emptyboxname");
      elements_.append(box);
      i = j + 1;
    } else if (name == QLatin1String("REDIRECTOPEN")) {
      int j = i + 1;
      auto link = std::make_shared<WKRedirect>(records, j);
      if (link->keyText.isEmpty()) link->keyText = QStringLiteral("emptyredirectioname");
      elements_.append(link);
      i = j + 1;
    } else if (name == QLatin1String("INFOBOXCLOSE") || name == QLatin1String("REDIRECTCLOSE")) {
      closeVariable();
      // The body at the bottom is never closed.
      if (elements_.size() > 1) elements_.last()->close(elements_);
      ++i;
    } else if (name == QLatin1String("PIPE")) {
      closeVariable();
      auto variable = std::make_shared<BoxVariable>();
      int j = i + 1;
      // A pipe without name words adds no variable, so its words and "=" go to the element below.
      if (!xGetVariableName(records, j, *variable).isEmpty()) elements_.append(variable);
      i = j + 1;
    } else if (name == QLatin1String("word")) {
      if (!elements_.isEmpty()) elements_.last()->word(record.getArgument(0));
      ++i;
    } else if (name == QLatin1String("EQUAL")) {
      if (!elements_.isEmpty()) elements_.last()->equal();
      ++i;
    } else {
      // Any other record is skipped.
      ++i;
    }
  }
}

QString WKParser::xGetBoxName(const QList<ParsedCommand>& records, int& index, WKElement& box) const {
  // A box opening in the next-to-last record reads no name. `index` is left unchanged, so the walk
  // skips the record after the opening.
  if (index + 1 >= records.size()) return QString();
  if (records.at(index).name != QLatin1String("word")) {
    // Stepping back makes the caller's `j + 1` land on this record, so it is not skipped.
    --index;
    return QString();
  }
  for (;;) {
    const QString argument = records.at(index).getArgument(0);
    box.keyText += argument;
    if (argument.contains(QLatin1String("Infobox"))) {
      box.elementName = QStringLiteral("Infobox");
      // "Infobox_" is removed first, so that no underscore is left behind by removing "Infobox".
      box.keyText.remove(QLatin1String("Infobox_"));
      box.keyText.remove(QLatin1String("Infobox"));
    }
    ++index;
    if (index >= records.size() || records.at(index).name != QLatin1String("word")) {
      --index;
      return box.keyText;
    }
  }
}

QString WKParser::xGetVariableName(const QList<ParsedCommand>& records, int& index, BoxVariable& variable) const {
  if (index + 1 >= records.size()) return QString();
  while (index < records.size() && records.at(index).name == QLatin1String("word")) {
    // Each name word is followed by one blank, so the key keeps a trailing blank, e.g. "nom ".
    variable.nameWords += records.at(index).getArgument(0) + QLatin1Char(' ');
    ++index;
  }
  variable.keyText = variable.nameWords;
  // `index` is left on the last name word, or one record before the start when there was none, and
  // the caller steps past it.
  --index;
  return variable.nameWords;
}

}  // namespace Dialog
}  // namespace ZE
