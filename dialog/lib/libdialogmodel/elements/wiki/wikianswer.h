#pragma once
// The wiki's HTTP answer taken apart: the status line, the header lines up
// to the first blank line, the body after it, and the page text inside the
// body's XML ("api/query/pages/page", its first "revisions", that one's
// first "rev").
//
// Contract:
// - `splitHttpAnswer` never reads past `maxHeaderBytes` looking for the
//   blank line; a header line may hold any character ("<" included).
// - `readPageText` reads the XML without recursion and refuses a document
//   nested deeper than `kMaxXmlDepth` as unreadable, so no answer can exhaust
//   the stack. At each level the first element of the expected name is the
//   one followed; the page text is the text directly inside "rev".
#include <QString>
#include <cstddef>
#include <string>

namespace ZE {
namespace Dialog {

struct HttpAnswer {
  bool statusRead = false;  // a version word and a numeric code were read
  std::string version;
  unsigned long code = 0;
  bool bodyFound = false;   // the blank line after the headers was found
  std::string body;
};

HttpAnswer splitHttpAnswer(const std::string& bytes, std::size_t maxHeaderBytes);

struct PageText {
  enum Outcome { Unreadable, Missing, Found };
  Outcome outcome = Missing;
  QString text;
};

constexpr int kMaxXmlDepth = 256;

PageText readPageText(const std::string& xml);

}  // namespace Dialog
}  // namespace ZE
