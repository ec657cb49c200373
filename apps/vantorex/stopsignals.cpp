#include "stopsignals.h"

#include <cerrno>
#include <csignal>

#include "model/temporaryfiles.h"

namespace ZE {
namespace Dialog {

namespace {

// SIGPIPE is the stop a pipeline gives: the reader of the log (or of the
// standard output) left, and the next line written there raises it. A
// sentence file that is a FIFO raises none: its writes take their own off
// (xu::writeWithoutSigpipe) and fail that file alone.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Only async-signal-safe calls. The signal is blocked while this runs
// (and so are the other stop signals on this thread); raised again with the
// default action, it ends the process once the handler returns. The
// removal first waits for the other threads' creations and renamings under
// way, and refuses those that come later: no temporary file appears after
// it looked.
extern "C" void onStop(int signalNumber) {
  // The code it interrupted finds errno as it left it.
  const int savedErrno = errno;
  TemporaryFiles::removeAllNow();
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  ::sigaction(signalNumber, &defaultAction, nullptr);
  ::raise(signalNumber);
  errno = savedErrno;
}

}  // namespace

void removeTemporaryFilesOnStop() {
  sigset_t handled;
  sigemptyset(&handled);
  for (const int signalNumber : kStopSignals) {
    struct sigaction current {};
    if (::sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    sigaddset(&handled, signalNumber);
  }
  // Named before a handler can run: a thread creating or renaming a
  // temporary file then holds these signals, so the removal that waits for
  // that step never runs on the thread taking it.
  TemporaryFiles::setRemovalSignals(handled);
  struct sigaction action {};
  action.sa_handler = &onStop;
  sigemptyset(&action.sa_mask);
  for (const int signalNumber : kStopSignals) sigaddset(&action.sa_mask, signalNumber);
  for (const int signalNumber : kStopSignals)
    if (sigismember(&handled, signalNumber)) ::sigaction(signalNumber, &action, nullptr);
}

}  // namespace Dialog
}  // namespace ZE
