#pragma once
// Test support for the elements that call services: a scripted service
// object that records every call (method and arguments as texts) and answers
// from a table; a method may also fail or stay silent.
#include <boost/make_shared.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "elements/dlgelement.h"
#include "xu/object.h"

namespace ZE {
namespace Dialog {
namespace test {

class ScriptedService {
public:
  struct Call {
    std::string method;
    std::vector<std::string> arguments;
  };

  explicit ScriptedService(const std::string& name) : object_(std::make_shared<xu::GenericObject>(name)) {}

  // `method` answers `value`.
  void answer(const std::string& method, xu::AnyValue value) {
    object_->advertiseMethod(method, [this, method, value](const std::vector<xu::AnyValue>& args) {
      record(method, args);
      return value;
    });
  }
  // `method` finishes with an error.
  void fail(const std::string& method) {
    object_->advertiseMethod(method, [this, method](const std::vector<xu::AnyValue>& args) -> xu::AnyValue {
      record(method, args);
      throw std::runtime_error("service failure");
    });
  }
  // `method` never answers.
  void silence(const std::string& method) {
    object_->advertiseAsyncMethod(method, [this, method](const std::vector<xu::AnyValue>& args) {
      record(method, args);
      return silent_.future();
    });
  }

  ServicePtr handle() const { return boost::make_shared<xu::AnyObject>(object_); }
  const std::vector<Call>& calls() const { return calls_; }
  void clearCalls() { calls_.clear(); }

private:
  void record(const std::string& method, const std::vector<xu::AnyValue>& args) {
    Call call{method, {}};
    for (const xu::AnyValue& arg : args) call.arguments.push_back(arg.toString());
    calls_.push_back(call);
  }

  std::shared_ptr<xu::GenericObject> object_;
  xu::Promise<xu::AnyValue> silent_;
  std::vector<Call> calls_;
};

inline xu::AnyValue texts(std::vector<std::string> rows) { return xu::AnyValue::from(std::move(rows)); }

}  // namespace test
}  // namespace Dialog
}  // namespace ZE
