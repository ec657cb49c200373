/*
 * Implements the user-information query element. Instantiation checks the service, renders the
 * arguments and dispatches on the function id to a "get" or "has" remote call made through
 * RemoteCall. The answer is a text command, the inherited function command, or the unsatisfied
 * command carrying the element's name. Matching the empty word runs a full instantiation, so each
 * such match makes remote calls.
 */
#include "elements/dlggetuserinfo.h"

#include <boost/lexical_cast.hpp>
#include <string>

#include "elements/remotecall.h"
#include "xu/logstream.h"

namespace ZE {
namespace Dialog {

static xu::log::CategoryHandle kLog = xu::log::addCategory("DlgGetUserInfo");

namespace {
const std::string kDomain = "com.vormelund.userinfo";
const char* const kLocation = "ZE::Dialog::DlgGetUserInfo::instantiate";

// Every message of the element names the instantiation as its place.
void logError(const std::string& text) {
  if (xu::log::isVisible(kLog, xu::log::LogLevel_Error))
    xu::log::log(xu::log::LogLevel_Error, kLog, text, __FILE__, kLocation, __LINE__);
}
}  // namespace

DlgGetUserInfo::DlgGetUserInfo(const QString& name, int functionId, ServicePtr userInfoService,
                               const QString& text)
    : DlgFunction(name, functionId, text), userInfoService_(std::move(userInfoService)) {}

DlgGetUserInfo::~DlgGetUserInfo() = default;

OutputCommand DlgGetUserInfo::xUnsatisfied() const { return OutputCommand(OutputType::Unsatisfied, name_); }

OutputCommand DlgGetUserInfo::instantiate() {
  if (!userInfoService_ || !userInfoService_->isValid())
    return xUnsatisfied();
  const QStringList arguments = xRenderArguments();
  // value(0) gives an empty key when there are no arguments, and the size checks below reject that
  // case before the key is used.
  const std::string key = arguments.value(0).toStdString();
  switch (functionId_) {
    case kGetId:
      if (arguments.size() != 1) {
        XU_LOG_ERROR(kLog) << "getUserInfo can only have one argument";
        return xUnsatisfied();
      }
      return xGet(key);
    case kHasId:
      if (arguments.size() != 1) {
        XU_LOG_ERROR(kLog) << "hasUserInfo can only have one argument";
        return xUnsatisfied();
      }
      return xHas(key);
    // Any other function id is unsatisfied without calling the service.
    default:
      return xUnsatisfied();
  }
}

OutputCommand DlgGetUserInfo::xGet(const std::string& key) {
  const RemoteCall remote(kLog, kLocation);
  const auto value = remote.call(userInfoService_, "get", {xu::AnyReference::from(key)}, "m");
  // A failed call or a reply that is not a value stops here, before the type is asked, so that
  // case costs one remote call.
  if (!value || !value->isValue())
    return xUnsatisfied();
  const auto type = remote.callAs<std::string>(
      userInfoService_, "getType", {xu::AnyReference::from(kDomain), xu::AnyReference::from(key)});
  if (!type)
    return xUnsatisfied();
  // The conversions may throw when the stored value does not hold the announced type; the log
  // message names the type and the error but not the value.
  try {
    if (*type == "string")
      return OutputCommand(OutputType::Text, QString::fromUtf8(value->toString().c_str()));
    if (*type == "int")
      return OutputCommand(OutputType::Text,
                           QString::fromStdString(boost::lexical_cast<std::string>(value->toInt())));
    // A true bool answers the inherited command (the function id with the rendered arguments); a
    // false bool is unsatisfied.
    if (*type == "bool")
      return value->toBool() ? DlgFunction::instantiate() : xUnsatisfied();
  } catch (const std::exception& e) {
    logError("The value does not hold its announced type " + *type + ": " + e.what());
    return xUnsatisfied();
  }
  // Reached for any announced type other than "string", "int" and "bool".
  logError("argument not supported by dialog");
  return xUnsatisfied();
}

OutputCommand DlgGetUserInfo::xHas(const std::string& key) {
  const RemoteCall remote(kLog, kLocation);
  const auto has = remote.callAs<bool>(userInfoService_, "has", {xu::AnyReference::from(key)});
  // A failed call and a false answer both give the unsatisfied command.
  return has && *has ? DlgFunction::instantiate() : xUnsatisfied();
}

bool DlgGetUserInfo::isType(int code) const { return code == ElementType::Query; }

bool DlgGetUserInfo::match(const QString& word) {
  // The check short-circuits, so a non-empty word never reaches the service.
  return word.isEmpty() && instantiate().getType() != OutputType::Unsatisfied;
}

void DlgGetUserInfo::setServices(const DataManagerPtr&, const ServicePtr&, const ServicePtr& userInfoService) {
  userInfoService_ = userInfoService;
}

}  // namespace Dialog
}  // namespace ZE
