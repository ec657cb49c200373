/*
 * GenericObject keeps its method and signal tables under one mutex: the scripting calls fill them,
 * while metaCall, connect and emit read them. Each call copies the method or subscriber list out
 * under the lock and runs it only after releasing the lock, so a method or subscriber may call
 * back into the same object without blocking on the non-recursive mutex. Plain methods are stored
 * wrapped as asynchronous ones answering a ready future, so metaCall handles one kind only. Link
 * numbers come from one counter shared by all signals, which is why disconnect needs only the
 * link.
 */
#include "xu/object.h"

#include "xu/eventloop.h"
#include "xu/log.h"

namespace xu {
namespace {

// The function-local static registers the category once, on the first log from this file.
log::CategoryHandle category() {
  static log::CategoryHandle handle = log::addCategory("xu.object");
  return handle;
}

}  // namespace

GenericObject::GenericObject(std::string name) : name_(std::move(name)) {}

void GenericObject::advertiseMethod(const std::string& method, Method function) {
  // The wrapper captures the function by value; an exception it throws leaves the wrapper, and
  // metaCall's direct path turns it into an error future.
  advertiseAsyncMethod(method, [function](const std::vector<AnyValue>& args) {
    return makeReadyFuture(function(args));
  });
}

void GenericObject::advertiseAsyncMethod(const std::string& method, AsyncMethod function) {
  std::lock_guard<std::mutex> lock(mutex_);
  methods_[method] = std::move(function);
}

void GenericObject::advertiseSignal(const std::string& signal, const std::string& signature) {
  std::lock_guard<std::mutex> lock(mutex_);
  // operator[] creates the signal when new; advertising an existing one again changes only its
  // signature and keeps subscribers already connected, which are not checked again.
  signals_[signal].signature = signature;
}

void GenericObject::emit(const std::string& signal, const std::vector<AnyValue>& args) {
  std::vector<SignalSubscriber> subscribers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = signals_.find(signal);
    if (it == signals_.end()) throw std::runtime_error("Can't find signal: " + signal);
    // Subscribers are copied so they run without the lock; one connected or disconnected during
    // this emit does not change this round. The map is ordered by link, so they run in connection
    // order.
    for (const auto& entry : it->second.subscribers) subscribers.push_back(entry.second);
  }
  for (const SignalSubscriber& subscriber : subscribers) {
    try {
      subscriber(args);
    } catch (const std::exception& e) {
      log::log(log::LogLevel_Warning, category(),
               "Subscriber of " + name_ + "." + signal + " failed: " + e.what(), __FILE__,
               "xu::GenericObject::emit", __LINE__);
    }
  }
}

std::size_t GenericObject::subscriberCount(const std::string& signal) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = signals_.find(signal);
  return it == signals_.end() ? 0 : it->second.subscribers.size();
}

Future<AnyValue> GenericObject::metaCall(const std::string& method, const std::vector<AnyReference>& args,
                                         MetaCallType callType, const std::string&) {
  AsyncMethod function;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = methods_.find(method);
    if (it == methods_.end()) return makeFutureError<AnyValue>("Can't find method: " + method);
    function = it->second;
  }
  // Queued calls copy the arguments, because the caller's referenced objects may be gone when the
  // loop runs the task.
  if (callType == MetaCallType_Queued) {
    std::vector<AnyValue> copies;
    copies.reserve(args.size());
    for (const AnyReference& arg : args) copies.emplace_back(arg);
    return getEventLoop()->async([function, copies] { return function(copies).value(); });
  }
  std::vector<AnyValue> views;
  views.reserve(args.size());
  for (const AnyReference& arg : args) views.emplace_back(arg, false, false);
  // Auto and Direct both land here, on the caller's thread.
  try {
    return function(views);
  } catch (const std::exception& e) {
    return makeFutureError<AnyValue>(e.what());
  } catch (...) {
    return makeFutureError<AnyValue>("Unknown error in method " + method);
  }
}

Future<SignalLink> GenericObject::connect(const std::string& signal, const SignalSubscriber& subscriber) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = signals_.find(signal);
  if (it == signals_.end()) return makeFutureError<SignalLink>("Can't find signal: " + signal);
  if (!subscriber.isValid()) return makeFutureError<SignalLink>("Invalid subscriber");
  // An empty subscriber signature accepts any signal. Example: signal "(i)" accepts a
  // std::function<void(int)> subscriber ("(i)") but rejects std::function<void(std::string)>
  // ("(s)").
  if (!subscriber.signature().empty() && subscriber.signature() != it->second.signature)
    return makeFutureError<SignalLink>("Signature mismatch: signal " + signal + " has " +
                                       it->second.signature + ", subscriber takes " + subscriber.signature());
  // The counter starts at 1 and serves every signal, so a link is unique within this object.
  const SignalLink link = nextLink_++;
  it->second.subscribers.emplace(link, subscriber);
  return makeReadyFuture(link);
}

Future<void> GenericObject::disconnect(SignalLink link) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& entry : signals_) {
    // erase answers the number removed, so the first signal holding the link ends the search.
    if (entry.second.subscribers.erase(link)) return makeReadyFuture();
  }
  return makeFutureError<void>("Can't find signal link");
}

}  // namespace xu
