/*
 * Runs one service method through the service's generic call and waits for its answer up to a
 * process-wide timeout. A missing service, a thrown error, a late answer or a failed result
 * becomes an error log and an empty answer.
 */
#include "elements/remotecall.h"

#include <atomic>

namespace ZE {
namespace Dialog {

namespace {
std::atomic<int> timeoutMs{5000};
}  // namespace

// Negative values are clamped to zero; the value is atomic, so any thread can change it between
// calls.
void RemoteCall::setTimeout(int milliseconds) { timeoutMs = milliseconds < 0 ? 0 : milliseconds; }

int RemoteCall::timeout() { return timeoutMs; }

std::optional<xu::AnyValue> RemoteCall::call(const ServicePtr& service, const std::string& method,
                                             const std::vector<xu::AnyReference>& args,
                                             const std::string& signature) const {
  if (!service || !service->isValid()) {
    xFail(method, "no service");
    return std::nullopt;
  }
  xu::Future<xu::AnyValue> answer;
  try {
    answer = service->metaCall(method, args, xu::MetaCallType_Direct, signature);
  } catch (const std::exception& e) {
    xFail(method, e.what());
    return std::nullopt;
  }
  if (!answer.wait(timeout())) {
    xFail(method, "no answer within " + std::to_string(timeout()) + " ms");
    return std::nullopt;
  }
  try {
    // value() rethrows the error the call finished with, hence this second try.
    return answer.value();
  } catch (const std::exception& e) {
    xFail(method, e.what());
  } catch (...) {
    xFail(method, "unknown error");
  }
  return std::nullopt;
}

void RemoteCall::xFail(const std::string& method, const std::string& why) const {
  // The message is built only when an error-level log would be shown.
  if (!xu::log::isVisible(category_, xu::log::LogLevel_Error)) return;
  xu::log::log(xu::log::LogLevel_Error, category_, "Remote call " + method + " failed: " + why,
               __FILE__, location_, __LINE__);
}

}  // namespace Dialog
}  // namespace ZE
