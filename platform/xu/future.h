#pragma once
// Futures and promises of the middleware stand-in.
//
// A Promise is fulfilled once, with a value or an error; every Future taken
// from it sees the same result. `Future::value()` waits without a time limit,
// then returns the value or rethrows the error (an error set as text is thrown
// as std::runtime_error). A default-constructed Future is invalid: `value()`
// throws at once. Fulfilling a promise twice throws std::logic_error.
// Thread-safe.
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace xu {
namespace detail {

template <typename T>
struct FutureSlot {
  std::optional<T> value;
};
template <>
struct FutureSlot<void> {};

template <typename T>
struct FutureShared {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::exception_ptr error;
  FutureSlot<T> slot;

  void finish(std::unique_lock<std::mutex>& lock) {
    done = true;
    lock.unlock();
    finished.notify_all();
  }
  std::unique_lock<std::mutex> lockUnfinished() {
    std::unique_lock<std::mutex> lock(mutex);
    if (done) throw std::logic_error("Promise already satisfied");
    return lock;
  }
};

template <typename T>
struct FutureResult {
  using type = const T&;
};
template <>
struct FutureResult<void> {
  using type = void;
};

}  // namespace detail

template <typename T>
class Future {
public:
  Future() = default;
  explicit Future(std::shared_ptr<detail::FutureShared<T>> state) : state_(std::move(state)) {}

  bool isValid() const { return state_ != nullptr; }
  bool isFinished() const {
    if (!state_) return true;
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->done;
  }
  // True once finished with an error (an invalid future counts as one).
  bool hasError() const {
    if (!state_) return true;
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->done && state_->error;
  }
  // The error's text once finished with an error, else empty.
  std::string error() const {
    if (!hasError()) return std::string();
    try {
      value();
    } catch (const std::exception& e) {
      return e.what();
    } catch (...) {
      return "unknown error";
    }
    return std::string();
  }
  // Waits at most msecs milliseconds (a negative number: without limit); true
  // when the future has finished.
  bool wait(int msecs = -1) const {
    if (!state_) return true;
    std::unique_lock<std::mutex> lock(state_->mutex);
    if (msecs < 0) {
      state_->finished.wait(lock, [this] { return state_->done; });
      return true;
    }
    return state_->finished.wait_for(lock, std::chrono::milliseconds(msecs), [this] { return state_->done; });
  }
  // Waits, then gives the value or rethrows the error.
  typename detail::FutureResult<T>::type value() const {
    if (!state_) throw std::runtime_error("Invalid future");
    wait();
    if (state_->error) std::rethrow_exception(state_->error);
    if constexpr (!std::is_void<T>::value) return *state_->slot.value;
  }

private:
  std::shared_ptr<detail::FutureShared<T>> state_;
};

template <typename T>
class Promise {
public:
  Promise() : state_(std::make_shared<detail::FutureShared<T>>()) {}

  Future<T> future() const { return Future<T>(state_); }

  template <typename U = T, typename = std::enable_if_t<!std::is_void<U>::value>>
  void setValue(U value) {
    auto lock = state_->lockUnfinished();
    state_->slot.value.emplace(std::move(value));
    state_->finish(lock);
  }
  template <typename U = T, typename = std::enable_if_t<std::is_void<U>::value>>
  void setValue() {
    auto lock = state_->lockUnfinished();
    state_->finish(lock);
  }
  void setError(const std::string& message) {
    setException(std::make_exception_ptr(std::runtime_error(message)));
  }
  void setException(std::exception_ptr error) {
    auto lock = state_->lockUnfinished();
    state_->error = std::move(error);
    state_->finish(lock);
  }
  bool isFinished() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->done;
  }

private:
  std::shared_ptr<detail::FutureShared<T>> state_;
};

// A future already finished with the value.
template <typename T>
Future<T> makeReadyFuture(T value) {
  Promise<T> promise;
  promise.setValue(std::move(value));
  return promise.future();
}
inline Future<void> makeReadyFuture() {
  Promise<void> promise;
  promise.setValue();
  return promise.future();
}
// A future already finished with the error.
template <typename T>
Future<T> makeFutureError(const std::string& message) {
  Promise<T> promise;
  promise.setError(message);
  return promise.future();
}

}  // namespace xu
