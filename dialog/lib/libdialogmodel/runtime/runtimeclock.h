#pragma once
// RuntimeClock: where the runtime services take "now" from (local time).
// Sessions and interaction logs read it; tests put a fixed clock in place.
#include <QDateTime>
#include <functional>

namespace ZE {
namespace Dialog {

using RuntimeClock = std::function<QDateTime()>;

inline QDateTime systemNow() { return QDateTime::currentDateTime(); }

}  // namespace Dialog
}  // namespace ZE
