#pragma once
// Test support: an HTTP server on 127.0.0.1 with an ephemeral port, on its
// own thread. It records the raw bytes of every request and answers each
// request path from a script: a whole answer text, or silence (the
// connection stays open and unanswered until the server stops). Unknown
// paths get a 404.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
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

  LoopbackServer() : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    port_ = acceptor_.local_endpoint().port();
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
      boost::asio::streambuf buffer;
      boost::asio::read_until(*socket, buffer, "\r\n\r\n", error);
      if (error) continue;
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
      if (answer == kSilent) {
        silent.push_back(std::move(socket));
        continue;
      }
      boost::asio::write(*socket, boost::asio::buffer(answer), error);
      socket->close(error);
    }
  }

  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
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
