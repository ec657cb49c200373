/*
 * Performs one HTTP GET bounded in time and size. get builds the request text and hands it to an
 * Exchange, whose chained asynchronous handlers resolve, connect, write and read into a
 * WikiHttpAnswer. get then runs the exchange's io_context for at most the deadline. The handlers
 * capture the exchange by pointer, so get drains any cancelled handlers before the exchange is
 * freed. Failures and exceptions end up as the answer's error text and never leave get.
 */
#include "runtime/wikihttpclient.h"

#include <array>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <memory>

namespace ZE {
namespace Dialog {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

std::string WikiHttpClient::requestText(const std::string& host, const std::string& path) {
  // Because this is HTTP/1.0 with Connection: close, the server ends the stream after the body,
  // and read() takes that end as the end of the answer.
  return "GET " + path + " HTTP/1.0\r\nHost: " + host + "\r\nAccept: */*\r\nConnection: close\r\n\r\n";
}

namespace {

// One exchange driven by an io_context that runs until the deadline.
struct Exchange {
  Exchange(std::string requestBytes, std::size_t cap) : request(std::move(requestBytes)), maxBytes(cap) {}

  void start(const std::string& host, const std::string& port) {
    resolver.async_resolve(host, port, [this](const boost::system::error_code& error,
                                              const tcp::resolver::results_type& endpoints) {
      if (error) return fail(error);
      asio::async_connect(socket, endpoints, [this](const boost::system::error_code& connectError, const tcp::endpoint&) {
        if (connectError) return fail(connectError);
        // Set only once the TCP connection exists; a later write failure still answers connected,
        // with no error text.
        answer.connected = true;
        asio::async_write(socket, asio::buffer(request), [this](const boost::system::error_code& writeError, std::size_t) {
          if (writeError) return finish();
          read();
        });
      });
    });
  }

  void read() {
    socket.async_read_some(asio::buffer(chunk), [this](const boost::system::error_code& error, std::size_t size) {
      // bytes never grows past maxBytes, so room is never negative. Example: with a cap of 20000,
      // 16384 bytes already read and 8000 arriving, 3616 are kept and truncated becomes true. If
      // exactly 3616 arrive, the read stops with truncated false.
      const std::size_t room = maxBytes - answer.bytes.size();
      answer.bytes.append(chunk.data(), std::min(size, room));
      if (size > room || answer.bytes.size() >= maxBytes) {
        answer.truncated = size > room;
        return finish();
      }
      if (error) return finish();  // end of stream or a broken one: keep what came
      read();
    });
  }

  void fail(const boost::system::error_code& error) {
    answer.error = error.message();
    finish();
  }
  void finish() {
    done = true;
    boost::system::error_code ignored;
    socket.close(ignored);
  }

  asio::io_context io;
  tcp::resolver resolver{io};
  tcp::socket socket{io};
  std::string request;
  std::size_t maxBytes;
  std::array<char, 16384> chunk{};
  WikiHttpAnswer answer;
  bool done = false;
};

}  // namespace

WikiHttpAnswer WikiHttpClient::get(const std::string& host, const std::string& connectHost, const std::string& port,
                                   const std::string& path, int deadlineMs, std::size_t maxBytes) {
  auto exchange = std::make_unique<Exchange>(requestText(host, path), maxBytes);
  try {
    exchange->start(connectHost.empty() ? host : connectHost, port);
    // Returns when the handler chain has run out (done is set) or when the deadline passes,
    // whichever comes first.
    exchange->io.run_for(std::chrono::milliseconds(deadlineMs));
    if (!exchange->done) {
      boost::system::error_code ignored;
      exchange->resolver.cancel();
      exchange->socket.close(ignored);
      // Let the cancelled handlers run, so nothing refers to the exchange after.
      exchange->io.restart();
      exchange->io.run();
      exchange->answer.timedOut = true;
      if (!exchange->answer.connected) exchange->answer.error = "Connection timed out";
    }
  } catch (const std::exception& e) {
    exchange->answer.error = e.what();
  }
  WikiHttpAnswer answer = std::move(exchange->answer);
  // A fallback for an answer that is not connected but carries no message.
  if (!answer.connected && answer.error.empty()) answer.error = "Connection failed";
  return answer;
}

}  // namespace Dialog
}  // namespace ZE
