#pragma once
// Remote objects of the middleware stand-in.
//
// A `GenericObject` is an in-process service object: a table of methods (name
// -> function over the call's arguments) and of signals (name -> signature and
// subscribers). Tests and in-process services script it with
// `advertiseMethod` and `advertiseSignal` and fire signals with `emit` (from
// any thread; subscribers run on the emitting thread).
//
// A method may also answer later, as a service on another process would: an
// asynchronous method (`advertiseAsyncMethod`) answers a future that it
// finishes when it likes (or never, like a service that went silent).
//
// Callers see it through `metaCall` and `connect`, which answer futures:
// - metaCall: a direct or automatic call runs the method on the caller's
//   thread and answers a finished future (an asynchronous method's own
//   future); a queued call runs it on the process-wide event loop. An unknown method, or a method that throws,
//   finishes the future with an error. The arguments reach the method as
//   values (views of the caller's objects for direct calls, copies for queued
//   ones). The expected answer signature is accepted and not checked: callers
//   convert the answer themselves.
// - connect: the subscriber's signature must equal the signal's (an untyped
//   subscriber takes any signal); otherwise, or for an unknown signal, the
//   future finishes with an error. The link number identifies the connection
//   for `disconnect`.
//
// `Object<T>` is the handle callers keep (`AnyObject` = `Object<Empty>`): it
// shares a GenericObject and forwards metaCall and connect; on a null handle
// they answer an error future.
//
// Signatures are short texts: "i" int, "l" int64, "b" bool, "f" float, "d"
// double, "s" string, "m" dynamic value, "[e]" list, "{kv}" map, "(...)" the
// arguments of a call or signal, "X" anything else.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "xu/anyvalue.h"
#include "xu/future.h"

// Qt defines `emit` as an empty macro; keep it away from GenericObject::emit
// so this header may follow Qt headers (calls of emit then need no Qt macro).
#ifdef emit
#pragma push_macro("emit")
#undef emit
#define XU_OBJECT_RESTORE_EMIT
#endif

namespace xu {

using SignalLink = std::uint64_t;

enum MetaCallType {
  MetaCallType_Auto = 0,
  MetaCallType_Direct = 1,
  MetaCallType_Queued = 2,
};

namespace detail {
template <typename T, typename Enable = void>
struct SignatureOf {
  static std::string get() { return "X"; }
};
template <>
struct SignatureOf<bool> {
  static std::string get() { return "b"; }
};
template <typename T>
struct SignatureOf<T, std::enable_if_t<std::is_integral<T>::value && !std::is_same<T, bool>::value>> {
  static std::string get() {
    const char* code = sizeof(T) == 1 ? "c" : sizeof(T) == 2 ? "w" : sizeof(T) == 4 ? "i" : "l";
    return std::is_signed<T>::value ? std::string(code) : std::string(1, static_cast<char>(code[0] - 32));
  }
};
template <>
struct SignatureOf<float> {
  static std::string get() { return "f"; }
};
template <>
struct SignatureOf<double> {
  static std::string get() { return "d"; }
};
template <>
struct SignatureOf<std::string> {
  static std::string get() { return "s"; }
};
template <>
struct SignatureOf<AnyValue> {
  static std::string get() { return "m"; }
};
template <typename E, typename A>
struct SignatureOf<std::vector<E, A>> {
  static std::string get() { return "[" + SignatureOf<E>::get() + "]"; }
};
template <typename K, typename V, typename C, typename A>
struct SignatureOf<std::map<K, V, C, A>> {
  static std::string get() { return "{" + SignatureOf<K>::get() + SignatureOf<V>::get() + "}"; }
};
}  // namespace detail

template <typename T>
std::string signatureOf() {
  return detail::SignatureOf<std::decay_t<T>>::get();
}
// "(" + the signatures of the arguments + ")".
template <typename... Args>
std::string argumentsSignature() {
  return "(" + (std::string() + ... + signatureOf<Args>()) + ")";
}

class SignalSubscriber {
public:
  using Callback = std::function<void(const std::vector<AnyValue>& args)>;

  SignalSubscriber() = default;
  // An untyped subscriber (empty signature) takes every signal.
  explicit SignalSubscriber(Callback callback, std::string signature = std::string())
      : callback_(std::move(callback)), signature_(std::move(signature)) {}
  // A typed subscriber: its signature is that of its arguments.
  template <typename... Args>
  SignalSubscriber(std::function<void(Args...)> callback)  // NOLINT: implicit on purpose
      : signature_(argumentsSignature<Args...>()) {
    callback_ = [callback](const std::vector<AnyValue>& args) {
      invoke(callback, args, std::index_sequence_for<Args...>());
    };
  }

  const std::string& signature() const { return signature_; }
  bool isValid() const { return static_cast<bool>(callback_); }
  void operator()(const std::vector<AnyValue>& args) const { callback_(args); }

private:
  template <typename... Args, std::size_t... I>
  static void invoke(const std::function<void(Args...)>& callback, const std::vector<AnyValue>& args,
                     std::index_sequence<I...>) {
    if (args.size() != sizeof...(Args)) throw std::runtime_error("Wrong number of signal arguments");
    callback(args[I].template to<std::decay_t<Args>>()...);
  }

  Callback callback_;
  std::string signature_;
};

class GenericObject {
public:
  using Method = std::function<AnyValue(const std::vector<AnyValue>& args)>;
  using AsyncMethod = std::function<Future<AnyValue>(const std::vector<AnyValue>& args)>;

  explicit GenericObject(std::string name = std::string());
  GenericObject(const GenericObject&) = delete;
  GenericObject& operator=(const GenericObject&) = delete;

  const std::string& name() const { return name_; }

  // ---- scripting ----------------------------------------------------------
  // Adds or replaces a method.
  void advertiseMethod(const std::string& method, Method function);
  // Adds or replaces a method that answers through its own future.
  void advertiseAsyncMethod(const std::string& method, AsyncMethod function);
  // Adds a signal with the signature of its arguments, e.g. "(i)" or "(ssss)".
  void advertiseSignal(const std::string& signal, const std::string& signature);
  // Calls every subscriber of the signal on this thread; a subscriber that
  // throws is logged and the others still run. Throws std::runtime_error for
  // an unknown signal.
  void emit(const std::string& signal, const std::vector<AnyValue>& args);
  template <typename... Args>
  void emitValues(const std::string& signal, Args... args) {
    emit(signal, std::vector<AnyValue>{AnyValue::from(std::move(args))...});
  }
  // Number of subscribers of a signal.
  std::size_t subscriberCount(const std::string& signal) const;

  // ---- remote interface ---------------------------------------------------
  Future<AnyValue> metaCall(const std::string& method, const std::vector<AnyReference>& args,
                            MetaCallType callType = MetaCallType_Auto,
                            const std::string& returnSignature = std::string());
  Future<SignalLink> connect(const std::string& signal, const SignalSubscriber& subscriber);
  Future<void> disconnect(SignalLink link);

private:
  struct Signal {
    std::string signature;
    std::map<SignalLink, SignalSubscriber> subscribers;
  };

  const std::string name_;
  mutable std::mutex mutex_;
  std::map<std::string, AsyncMethod> methods_;
  std::map<std::string, Signal> signals_;
  SignalLink nextLink_ = 1;
};

template <typename T>
class Object {
public:
  Object() = default;
  Object(std::shared_ptr<GenericObject> object) : object_(std::move(object)) {}  // NOLINT

  bool isValid() const { return object_ != nullptr; }
  explicit operator bool() const { return isValid(); }
  GenericObject* operator->() const { return object_.get(); }
  GenericObject& operator*() const { return *object_; }
  const std::shared_ptr<GenericObject>& asGenericObject() const { return object_; }

  Future<AnyValue> metaCall(const std::string& method, const std::vector<AnyReference>& args,
                            MetaCallType callType = MetaCallType_Auto,
                            const std::string& returnSignature = std::string()) const {
    if (!object_) return makeFutureError<AnyValue>("This object is null");
    return object_->metaCall(method, args, callType, returnSignature);
  }
  Future<SignalLink> connect(const std::string& signal, const SignalSubscriber& subscriber) const {
    if (!object_) return makeFutureError<SignalLink>("This object is null");
    return object_->connect(signal, subscriber);
  }

  bool operator==(const Object& other) const { return object_ == other.object_; }
  bool operator!=(const Object& other) const { return object_ != other.object_; }

private:
  std::shared_ptr<GenericObject> object_;
};

}  // namespace xu

#ifdef XU_OBJECT_RESTORE_EMIT
#undef XU_OBJECT_RESTORE_EMIT
#pragma pop_macro("emit")
#endif
