#pragma once
// WikiHttpClient: one HTTP/1.0 GET of the wiki lookup over a plain TCP
// stream, bounded in time and size.
//
// Contract:
// - Connects to `connectHost` (the Host header's name when empty) on `port`,
//   sends exactly "GET <path> HTTP/1.0\r\nHost: <host>\r\nAccept: */*\r\n
//   Connection: close\r\n\r\n" and reads the answer until the server closes,
//   the size cap is reached (the rest is not read) or the deadline passes; one
//   deadline covers resolving, connecting, sending and reading.
// - Never throws; a connection that cannot be made answers `connected`
//   false with the system's text of the error ("Connection timed out" when
//   the deadline passed first).
#include <string>

namespace ZE {
namespace Dialog {

struct WikiHttpAnswer {
  bool connected = false;
  std::string error;  // why the connection failed
  std::string bytes;  // everything read, at most the cap
  bool truncated = false;
  bool timedOut = false;
};

class WikiHttpClient {
public:
  static WikiHttpAnswer get(const std::string& host, const std::string& connectHost, const std::string& port,
                            const std::string& path, int deadlineMs, std::size_t maxBytes);
  static std::string requestText(const std::string& host, const std::string& path);
};

}  // namespace Dialog
}  // namespace ZE
