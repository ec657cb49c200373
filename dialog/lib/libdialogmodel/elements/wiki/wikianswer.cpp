/*
 * Takes a raw HTTP answer apart and pulls a page's text out of its XML body. `splitHttpAnswer`
 * reads the status line's version and code, skips header lines up to the first blank one and keeps
 * the rest as body. `readPageText` walks that body with a streaming reader, following a fixed
 * six-name element path one level at a time and collecting the character data directly inside its
 * last element.
 */
#include "elements/wiki/wikianswer.h"

#include <QByteArray>
#include <QXmlStreamReader>
#include <array>
#include <sstream>

namespace ZE {
namespace Dialog {

HttpAnswer splitHttpAnswer(const std::string& bytes, std::size_t maxHeaderBytes) {
  HttpAnswer answer;
  const std::size_t statusEnd = bytes.find('\n');
  // Without a single newline there is no status line, so the answer comes back with nothing read.
  if (statusEnd == std::string::npos) return answer;
  std::istringstream status(bytes.substr(0, statusEnd));
  status >> answer.version >> answer.code;
  answer.statusRead = !status.fail();
  // The headers end at the first empty line (CR LF or LF alone).
  std::size_t lineStart = statusEnd + 1;
  // Offsets count from the first byte, status line included; once a line would start past
  // maxHeaderBytes the loop stops and the answer has no body.
  while (lineStart < bytes.size() && lineStart <= maxHeaderBytes) {
    const std::size_t lineEnd = bytes.find('\n', lineStart);
    if (lineEnd == std::string::npos) return answer;
    const std::size_t length = lineEnd - lineStart;
    // For "HTTP/1.1 200 OK\r\nA: b\r\n\r\nxyz" the line "A: b\r" is skipped and the lone "\r" line
    // gives the body "xyz".
    if (length == 0 || (length == 1 && bytes[lineStart] == '\r')) {
      answer.bodyFound = true;
      answer.body = bytes.substr(lineEnd + 1);
      return answer;
    }
    lineStart = lineEnd + 1;
  }
  return answer;
}

PageText readPageText(const std::string& xml) {
  static const std::array<QLatin1String, 6> kPath = {QLatin1String("api"),   QLatin1String("query"),
                                                     QLatin1String("pages"), QLatin1String("page"),
                                                     QLatin1String("revisions"), QLatin1String("rev")};
  PageText page;
  QXmlStreamReader reader(QByteArray::fromRawData(xml.data(), static_cast<int>(xml.size())));
  // `matched` levels of the path are open around the reader; `taken[i]`
  // once the first element of level i was entered (later ones are ignored).
  int depth = 0;
  std::size_t matched = 0;
  std::array<bool, 6> taken{};
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::StartElement:
        if (++depth > kMaxXmlDepth) {
          page.outcome = PageText::Unreadable;
          return page;
        }
        // A level advances only when every enclosing element is already on the path, so a "page"
        // nested inside an unmatched element is not followed.
        if (matched == static_cast<std::size_t>(depth - 1) && matched < kPath.size() &&
            reader.name() == kPath[matched] && !taken[matched]) {
          taken[matched] = true;
          ++matched;
        }
        break;
      case QXmlStreamReader::EndElement:
        // Only the deepest matched element closing undoes a level; closing an unmatched child
        // leaves matched alone.
        if (matched == static_cast<std::size_t>(depth)) --matched;
        --depth;
        break;
      case QXmlStreamReader::Characters:
        // Requiring depth equal to the path length keeps out text of elements nested inside "rev";
        // successive text events are joined.
        if (matched == kPath.size() && depth == static_cast<int>(kPath.size())) page.text += reader.text();
        break;
      default:
        break;
    }
  }
  if (reader.hasError()) {
    page.outcome = PageText::Unreadable;
    page.text.clear();
  } else {
    // Found as soon as a "rev" was entered, even when its text is empty.
    page.outcome = taken.back() ? PageText::Found : PageText::Missing;
  }
  return page;
}

}  // namespace Dialog
}  // namespace ZE
