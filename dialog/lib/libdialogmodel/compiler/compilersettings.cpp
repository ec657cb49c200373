/*
 * Holds the process-wide compiler switches as plain file-local variables that start false and
 * zero. They change only through these setters, with no locking around reads or writes.
 */
#include "compiler/compilersettings.h"

namespace ZE {
namespace Dialog {

namespace {
bool gDynamicRules = false;
bool gDynamicGroups = false;
int gMaxScopeDepth = 0;
}  // namespace

// Getters read the variable at each call, so a setter's change reaches every model on its next
// read.
bool CompilerSettings::dynamicRules() { return gDynamicRules; }
void CompilerSettings::setDynamicRules(bool on) { gDynamicRules = on; }
bool CompilerSettings::dynamicGroups() { return gDynamicGroups; }
void CompilerSettings::setDynamicGroups(bool on) { gDynamicGroups = on; }
int CompilerSettings::maxScopeDepth() { return gMaxScopeDepth; }
void CompilerSettings::setMaxScopeDepth(int depth) { gMaxScopeDepth = depth; }

}  // namespace Dialog
}  // namespace ZE
