/*
 * Produces only the Graphviz frame: header, empty body and closing brace.
 */
#include "compiler/dfatodotconverter.h"

namespace ZE {
namespace Dialog {

// The name and the flag are ignored.
DfaToDotConverter::DfaToDotConverter(const QString&, bool) : header(QStringLiteral("digraph model {\n")) {}

DfaToDotConverter::~DfaToDotConverter() = default;

// Writes nothing, so the body stays empty.
void DfaToDotConverter::visit(DfaNode*) {}

QString DfaToDotConverter::getText() const { return header + body + QStringLiteral("}\n"); }

}  // namespace Dialog
}  // namespace ZE
