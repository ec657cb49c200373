#pragma once
// memoryIsLimited: whether memory the process reserves but never touches
// still counts against a limit: a limit on its data or address space
// (RLIMIT_DATA, RLIMIT_AS), or the system's commit limit (strict
// overcommit). Threads reserve such memory (a stack each, an allocator area
// each, the writers' buffers), and so does the large-page heap: under such a
// limit the tool does without them, so it fits in whatever its run uses.
// Linux only; elsewhere false. Allocates nothing (it runs before the
// program could catch a failure).
namespace ZE {
namespace Dialog {

bool memoryIsLimited() noexcept;

}  // namespace Dialog
}  // namespace ZE
