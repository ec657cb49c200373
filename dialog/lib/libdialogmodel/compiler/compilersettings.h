#pragma once
// CompilerSettings: the process-wide switches that rules, topics and the
// sub-rule scope read. The model facade owns their meaning and sets them;
// every model of the process shares them.
//
// - dynamic rules (false at start): trigger and proposal rules (types 1, 2
//   and 5) are active from creation and stay active when their topic is
//   deactivated;
// - dynamic groups (false at start): topics report their trigger rules under
//   the " dyn" group instead of the " trig" group;
// - maximum scope depth (0 at start): how many earlier sets of sub-rules the
//   scope keeps, demoted, in its history.
// Plain values: set them from the thread that drives the models.
namespace ZE {
namespace Dialog {

struct CompilerSettings {
  static bool dynamicRules();
  static void setDynamicRules(bool on);
  static bool dynamicGroups();
  static void setDynamicGroups(bool on);
  static int maxScopeDepth();
  static void setMaxScopeDepth(int depth);
};

}  // namespace Dialog
}  // namespace ZE
