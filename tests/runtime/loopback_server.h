#pragma once
// Test support: an HTTP server on 127.0.0.1 with an ephemeral port, on its
// own thread, over plain TCP or over TLS with the test certificate of
// fixtures/tls (signed by the test authority "ca.pem", see make.sh there).
// It records the raw bytes of every request and answers each request path
// from a script: a whole answer text, or silence (the connection stays open
// and unanswered until the server stops). Unknown paths get a 404.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <atomic>
#include <boost/asio/buffers_iterator.hpp>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ZE {
namespace Dialog {
namespace test {

class LoopbackServer {
public:
  static constexpr const char* kSilent = "<silent>";

  enum Transport { Plain, Tls };

  explicit LoopbackServer(Transport transport = Plain)
      : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    port_ = acceptor_.local_endpoint().port();
    if (transport == Tls) {
      tls_ = std::make_unique<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server);
      tls_->use_certificate_chain_file(fixture("server.pem"));
      tls_->use_private_key_file(fixture("server.key"), boost::asio::ssl::context::pem);
    }
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    stopping_ = true;
    // Wakes the blocking accept.
    try {
      boost::asio::io_context io;
      boost::asio::ip::tcp::socket waker(io);
      waker.connect({boost::asio::ip::make_address("127.0.0.1"), port_});
    } catch (const std::exception&) {
    }
    thread_.join();
  }

  // A file of the test certificates.
  static std::string fixture(const std::string& name) { return std::string(VX_TEST_DIR) + "/runtime/fixtures/tls/" + name; }

  unsigned short port() const { return port_; }
  // The answer to a request whose path is `path`.
  void script(const std::string& path, const std::string& answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[path] = answer;
  }
  std::vector<std::string> requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

  // A 200 answer carrying the page text as the XML of the query interface.
  static std::string page(const std::string& wikiText) {
    std::string escaped;
    for (char c : wikiText) {
      if (c == '<') escaped += "&lt;";
      else if (c == '>') escaped += "&gt;";
      else if (c == '&') escaped += "&amp;";
      else escaped += c;
    }
    return "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n"
           "<?xml version=\"1.0\"?><api><query><pages><page title=\"t\"><revisions><rev>" +
           escaped + "</rev></revisions></page></pages></query></api>";
  }

private:
  void serve() {
    std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> silent;
    while (!stopping_) {
      auto socket = std::make_unique<boost::asio::ip::tcp::socket>(io_);
      boost::system::error_code error;
      acceptor_.accept(*socket, error);
      if (error || stopping_) break;
      bool keep = false;
      if (tls_) {
        boost::asio::ssl::stream<boost::asio::ip::tcp::socket&> stream(*socket, *tls_);
        stream.handshake(boost::asio::ssl::stream_base::server, error);
        if (error) continue;  // the client refused the certificate
        keep = answer(stream);
        if (!keep) stream.shutdown(error);
      } else {
        keep = answer(*socket);
      }
      if (keep)
        silent.push_back(std::move(socket));
      else
        socket->close(error);
    }
  }

  // Reads one request and answers it; true when the connection stays silent.
  template <class Stream>
  bool answer(Stream& stream) {
    boost::system::error_code error;
    boost::asio::streambuf buffer;
    boost::asio::read_until(stream, buffer, "\r\n\r\n", error);
    if (error) return false;
    const std::string request(boost::asio::buffers_begin(buffer.data()), boost::asio::buffers_end(buffer.data()));
    const std::size_t pathStart = request.find(' ') + 1;
    const std::string path = request.substr(pathStart, request.find(' ', pathStart) - pathStart);
    std::string answer = "HTTP/1.0 404 Not Found\r\n\r\n";
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
      const auto it = answers_.find(path);
      if (it != answers_.end()) answer = it->second;
    }
    if (answer == kSilent) return true;
    boost::asio::write(stream, boost::asio::buffer(answer), error);
    return false;
  }

  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::unique_ptr<boost::asio::ssl::context> tls_;
  unsigned short port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, std::string> answers_;
  std::vector<std::string> requests_;
};

}  // namespace test
}  // namespace Dialog
}  // namespace ZE
