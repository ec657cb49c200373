/*
 * Defines the logging call that typeDispatch makes for function, signal and property kinds; its
 * category is added on the first call.
 */
#include "xu/typedispatch.h"

#include "xu/log.h"

namespace xu {
namespace detail {

void logUnhandledKind() {
  static log::CategoryHandle category = log::addCategory("xutype.typedispatcher");
  log::log(log::LogLevel_Error, category, "Signal and Property not handled", __FILE__,
           "xu::typeDispatch", __LINE__);
}

}  // namespace detail
}  // namespace xu
