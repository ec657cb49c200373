/*
 * Performs one bounded HTTP GET. The host name is resolved on a detached thread, so the caller can
 * stop waiting at the deadline. An `Exchange` then drives the connect, the optional TLS handshake,
 * the write and the reads on its own io_context until the work ends or that same deadline passes.
 * Failures of the resolver, the TLS setup, the connection or the stream become text in the answer
 * instead of exceptions. The resolver can be replaced process-wide under a mutex, and each look-up
 * copies the current one when it starts.
 */
#include "elements/wiki/wikihttpclient.h"

#include <openssl/ssl.h>

#include <array>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace ZE {
namespace Dialog {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

std::string WikiHttpClient::requestText(const std::string& host, const std::string& path) {
  // "Connection: close" makes the server end the answer by closing the stream, which is how `read`
  // knows it has everything.
  return "GET " + path + " HTTP/1.0\r\nHost: " + host + "\r\nAccept: */*\r\nConnection: close\r\n\r\n";
}

namespace {

std::mutex resolverMutex;
// This is a function-local static, so it exists before its first use. Every read and write of it
// happens under `resolverMutex`.
WikiHttpClient::Resolver& resolverSetting() {
  static WikiHttpClient::Resolver resolver;
  return resolver;
}

WikiHttpClient::Endpoints systemResolve(const std::string& host, const std::string& port) {
  asio::io_context io;
  tcp::resolver resolver(io);
  WikiHttpClient::Endpoints endpoints;
  for (const auto& entry : resolver.resolve(host, port)) endpoints.push_back(entry.endpoint());
  return endpoints;
}

// A name look-up on a thread of its own, which the caller may stop waiting
// for: the system's resolver cannot be interrupted.
struct Lookup {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  WikiHttpClient::Endpoints endpoints;
  std::string error;
};

std::shared_ptr<Lookup> startLookup(const std::string& host, const std::string& port) {
  WikiHttpClient::Resolver resolver;
  {
    std::lock_guard<std::mutex> lock(resolverMutex);
    // The resolver is copied under the lock, and the slow call runs after the lock is released. A
    // later `setResolver` does not change a look-up that is already running.
    resolver = resolverSetting();
  }
  if (!resolver) resolver = systemResolve;
  auto lookup = std::make_shared<Lookup>();
  // The thread holds its own copies of the resolver, host and port and a shared pointer to the
  // result. It can therefore outlive `get` after a timeout; the abandoned result is simply freed
  // with the last pointer.
  std::thread([lookup, resolver, host, port] {
    WikiHttpClient::Endpoints endpoints;
    std::string error;
    try {
      endpoints = resolver(host, port);
      // An empty address list counts as an error, so `get` never starts a connect over no
      // endpoints.
      if (endpoints.empty()) error = "Host not found";
    } catch (const boost::system::system_error& e) {
      error = e.code().message();
    } catch (const std::exception& e) {
      error = e.what();
    }
    // The result is published under the mutex, and `done` is set last, so a waiter that sees
    // `done` also sees the endpoints and the error.
    std::lock_guard<std::mutex> lock(lookup->mutex);
    lookup->endpoints = std::move(endpoints);
    lookup->error = std::move(error);
    lookup->done = true;
    lookup->finished.notify_all();
  }).detach();
  return lookup;
}

// One exchange over the resolved addresses, driven by an io_context that
// runs until the deadline. Once `expired` no handler starts anything new.
struct Exchange {
  // The request text is kept in the exchange because `async_write` reads from that buffer until
  // its handler runs.
  Exchange(const WikiHttpRequest& request)
      : text(WikiHttpClient::requestText(request.host, request.path)), maxBytes(request.maxBytes) {}

  // False (with the error set) when the TLS settings cannot be made.
  bool setUpTls(const WikiHttpRequest& request) {
    boost::system::error_code error;
    // The options leave TLS 1.2 and later. Each later step runs only while `error` is still clear,
    // so the first failure is the one reported.
    context = std::make_unique<ssl::context>(ssl::context::tls_client);
    context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                             ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1,
                         error);
    if (!error) context->set_verify_mode(ssl::verify_peer, error);
    if (!error) {
      if (request.caFile.empty())
        context->set_default_verify_paths(error);
      else
        context->load_verify_file(request.caFile, error);
    }
    if (!error) {
      // The stream wraps a reference to `socket`, so closing the socket also cancels the pending
      // TLS operations. The verify callback rejects a certificate that does not name
      // `request.host`.
      tls = std::make_unique<ssl::stream<tcp::socket&>>(socket, *context);
      tls->set_verify_callback(ssl::host_name_verification(request.host), error);
    }
    // This sets the server name sent in the handshake. OpenSSL returns 0 on failure, and the code
    // is then taken from its error queue.
    if (!error && !SSL_set_tlsext_host_name(tls->native_handle(), request.host.c_str()))
      error = boost::system::error_code(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category());
    if (error) answer.error = error.message();
    return !error;
  }

  void start(const WikiHttpClient::Endpoints& endpoints) {
    // `async_connect` tries the endpoints in order until one connects. Each handler checks
    // `expired`, so nothing new starts once `run` has given up.
    asio::async_connect(socket, endpoints, [this](const boost::system::error_code& error, const tcp::endpoint&) {
      if (error || expired) return fail(error);
      if (!tls) return connected(socket);
      tls->async_handshake(ssl::stream_base::client, [this](const boost::system::error_code& handshakeError) {
        if (handshakeError || expired) return fail(handshakeError);
        connected(*tls);
      });
    });
  }

  template <class Stream>
  void connected(Stream& stream) {
    answer.connected = true;
    // `stream` is either `socket` or `*tls`, both of them members, so the captured reference stays
    // valid while the io_context runs.
    asio::async_write(stream, asio::buffer(text), [this, &stream](const boost::system::error_code& error, std::size_t) {
      if (error || expired) return finish();
      read(stream);
    });
  }

  template <class Stream>
  void read(Stream& stream) {
    stream.async_read_some(asio::buffer(chunk), [this, &stream](const boost::system::error_code& error, std::size_t size) {
      // `room` cannot underflow, because the read finishes as soon as the bytes reach `maxBytes`.
      // Example: with a cap of 100 and 90 bytes held, a chunk of 30 keeps 10 and marks the answer
      // truncated. A chunk of exactly 10 fills the cap without marking it. A cap of 0 ends at the
      // first read.
      const std::size_t room = maxBytes - answer.bytes.size();
      answer.bytes.append(chunk.data(), std::min(size, room));
      if (size > room || answer.bytes.size() >= maxBytes) {
        answer.truncated = size > room;
        return finish();
      }
      // The end of the stream (over TLS often without a closing message), a
      // broken one or the deadline: keep what came.
      if (error || expired) return finish();
      read(stream);
    });
  }

  void fail(const boost::system::error_code& error) {
    // After the deadline the error is only the cancellation caused by closing the socket, and
    // `run` has already set the timeout text.
    if (!expired) answer.error = error.message();
    finish();
  }
  // Closing the socket cancels any pending operation, so the io_context runs out of work and
  // `run_until` returns early.
  void finish() {
    done = true;
    boost::system::error_code ignored;
    socket.close(ignored);
  }

  // Runs the exchange until it ends or the deadline passes.
  void run(Clock::time_point deadline) {
    // `run_until` returns either when no work is left (the exchange finished) or at the deadline.
    io.run_until(deadline);
    if (done) return;
    expired = true;
    answer.timedOut = true;
    if (!answer.connected) answer.error = "Connection timed out";
    boost::system::error_code ignored;
    socket.close(ignored);
    // Let the cancelled handlers run, so nothing refers to the exchange after.
    io.restart();
    io.run();
  }

  asio::io_context io;
  tcp::socket socket{io};
  std::unique_ptr<ssl::context> context;
  std::unique_ptr<ssl::stream<tcp::socket&>> tls;
  std::string text;
  std::size_t maxBytes;
  // The chunk is reused for each read, and its bytes are copied into the answer before the next
  // read starts.
  std::array<char, 16384> chunk{};
  WikiHttpAnswer answer;
  bool done = false;
  bool expired = false;
};

}  // namespace

void WikiHttpClient::setResolver(Resolver resolver) {
  std::lock_guard<std::mutex> lock(resolverMutex);
  resolverSetting() = std::move(resolver);
}

WikiHttpAnswer WikiHttpClient::get(const WikiHttpRequest& request) {
  // The deadline is computed once here and bounds both the wait for the name look-up and the
  // exchange.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(request.deadlineMs);
  WikiHttpAnswer answer;
  try {
    const std::shared_ptr<Lookup> lookup =
        startLookup(request.connectHost.empty() ? request.host : request.connectHost, request.port);
    WikiHttpClient::Endpoints endpoints;
    {
      std::unique_lock<std::mutex> lock(lookup->mutex);
      // The predicate guards against spurious wake-ups. On timeout only this pointer to the
      // look-up is dropped; the thread keeps its own.
      if (!lookup->finished.wait_until(lock, deadline, [&] { return lookup->done; })) {
        answer.timedOut = true;
        answer.error = "Connection timed out";
        return answer;
      }
      if (!lookup->error.empty()) {
        answer.error = lookup->error;
        return answer;
      }
      endpoints = lookup->endpoints;
    }
    auto exchange = std::make_unique<Exchange>(request);
    // Plain HTTP skips the TLS setup. When the setup fails nothing is started, and the answer
    // keeps the setup's error with `connected` false.
    if (!request.tls || exchange->setUpTls(request)) {
      exchange->start(endpoints);
      exchange->run(deadline);
    }
    answer = std::move(exchange->answer);
  } catch (const std::exception& e) {
    answer.connected = false;
    answer.error = e.what();
  }
  // This is a last resort, so that a connection that was not made is never reported with an empty
  // error.
  if (!answer.connected && answer.error.empty()) answer.error = "Connection failed";
  return answer;
}

}  // namespace Dialog
}  // namespace ZE
