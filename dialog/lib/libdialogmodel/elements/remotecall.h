#pragma once
// RemoteCall: one synchronous call of a method of a service object that the
// model's creator handed to the elements (knowledge, user information).
//
// Contract:
// - The call goes through the service's generic call (direct call type) and
//   waits for the answer at most `timeout()` milliseconds (process-wide, 5000
//   at start, settable for the whole process).
// - A missing service, a call that finishes with an error, an answer that
//   does not come in time, or one that cannot be converted to the expected
//   type is logged at level 2 in the caller's category under the caller's
//   location, and answered with nothing: the element then answers the
//   unsatisfied command. Nothing is thrown.
#include <optional>
#include <string>
#include <vector>

#include "elements/dlgelement.h"
#include "xu/anyvalue.h"
#include "xu/object.h"
#include "xu/log.h"

namespace ZE {
namespace Dialog {

class RemoteCall {
public:
  // Where failures are logged: the element's category and qualified function.
  RemoteCall(xu::log::CategoryHandle category, const char* location)
      : category_(category), location_(location) {}

  // The answer of `method` called with `args`; `signature` is the signature
  // of the expected answer.
  std::optional<xu::AnyValue> call(const ServicePtr& service, const std::string& method,
                                   const std::vector<xu::AnyReference>& args,
                                   const std::string& signature) const;

  // The same, converted to T.
  template <typename T>
  std::optional<T> callAs(const ServicePtr& service, const std::string& method,
                          const std::vector<xu::AnyReference>& args) const {
    const std::optional<xu::AnyValue> answer = call(service, method, args, xu::signatureOf<T>());
    if (!answer) return std::nullopt;
    try {
      return answer->to<T>();
    } catch (const std::exception& e) {
      xFail(method, std::string("unexpected answer: ") + e.what());
      return std::nullopt;
    }
  }

  static void setTimeout(int milliseconds);
  static int timeout();

private:
  void xFail(const std::string& method, const std::string& why) const;

  xu::log::CategoryHandle category_;
  const char* location_;
};

}  // namespace Dialog
}  // namespace ZE
