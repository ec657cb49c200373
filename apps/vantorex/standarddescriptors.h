#pragma once
// Standard input, output and error taken as open at the start of the run.
// A tool started with one of them closed (`2>&-`, a parent that closed its
// descriptors) would give that number to the first file it opens, and its
// log, written to standard error, would land in that file: a topic, the
// output folder or a sentence file. Each closed one is opened on
// "/dev/null" instead, before anything else is opened, so no file of the
// run takes those numbers and what would go there is dropped.
// Called first thing in main, while the process has one thread. False,
// with errno, when that cannot be made sure: the run must not go on.
// "/dev/null" cannot be opened, or it is no null device (ENODEV: a FIFO or
// a file bound over it would take the log, or hold the run once full; it is
// closed without a byte written).

namespace ZE {
namespace Dialog {

bool openClosedStandardDescriptors();

}  // namespace Dialog
}  // namespace ZE
