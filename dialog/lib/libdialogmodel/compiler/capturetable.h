#pragma once
// CaptureTable: rule id -> the signed 8-bit capture mark (1..127) that the
// NFA nodes of that rule carry on one element. Carried by the DFA edges; the
// matchers name a captured variable by the decimal text of the mark.
#include <QHash>
#include <QtGlobal>

namespace ZE {
namespace Dialog {

using CaptureTable = QHash<int, qint8>;

}  // namespace Dialog
}  // namespace ZE
