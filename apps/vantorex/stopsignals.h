#pragma once
// What the tool does when it is asked to stop (SIGINT, SIGTERM, SIGHUP), or
// when the reader of its log or output leaves (SIGPIPE, raised by the next
// line written there; a sentence file that is a FIFO raises none):
// the temporary files of the sentence files being written are removed (see
// TemporaryFiles), then the process ends with the signal, as it would have
// without a handler, whatever the moment the signal comes and whichever
// thread takes it (no thread of its own is needed: a run without threads is
// covered alike). The sentence files already in place are untouched.
// A signal the tool was started with ignored (nohup, a background job) stays
// ignored. Called at the start, before any thread writes a sentence file.

namespace ZE {
namespace Dialog {

void removeTemporaryFilesOnStop();

}  // namespace Dialog
}  // namespace ZE
