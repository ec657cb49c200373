#pragma once
// WikiHttpClient: one HTTP/1.0 GET of the wiki lookup, over TLS (the
// default) or, when the request names it, plain TCP; bounded in time and
// size.
//
// Contract:
// - Resolves `connectHost` (the Host header's name when empty), connects on
//   `port`, and over TLS accepts the server only with a certificate that
//   chains to the system's authorities (or, when `caFile` is set, to those
//   of that file alone) and names `host` (also sent as the server name).
//   Then sends exactly "GET <path> HTTP/1.0\r\nHost: <host>\r\nAccept: */*\r\n
//   Connection: close\r\n\r\n" and reads the answer until the server closes,
//   the size cap is reached (the rest is not read) or the deadline passes.
// - One deadline covers resolving, connecting, the handshake, sending and
//   reading: a name look-up still running at the deadline is abandoned (it
//   ends on a thread of its own and its result is dropped).
// - Never throws; a connection that cannot be made (refused, a certificate
//   that fails, the deadline passed first: "Connection timed out") answers
//   `connected` false with the system's text of the error.
#include <boost/asio/ip/tcp.hpp>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace ZE {
namespace Dialog {

struct WikiHttpRequest {
  std::string host;         // the Host header, and the name the certificate must carry
  std::string connectHost;  // where to connect; the host when empty
  std::string port;
  std::string path;
  bool tls = true;
  std::string caFile;       // when set, the only authorities trusted
  int deadlineMs = 4000;
  std::size_t maxBytes = 0;
};

struct WikiHttpAnswer {
  bool connected = false;
  std::string error;  // why the connection failed
  std::string bytes;  // everything read, at most the cap
  bool truncated = false;
  bool timedOut = false;
};

class WikiHttpClient {
public:
  using Endpoints = std::vector<boost::asio::ip::tcp::endpoint>;
  // A name look-up: the addresses of a host and port, or an exception.
  using Resolver = std::function<Endpoints(const std::string& host, const std::string& port)>;

  static WikiHttpAnswer get(const WikiHttpRequest& request);
  static std::string requestText(const std::string& host, const std::string& path);
  // Replaces the system's name look-up (tests make a slow one); null restores it.
  static void setResolver(Resolver resolver);
};

}  // namespace Dialog
}  // namespace ZE
