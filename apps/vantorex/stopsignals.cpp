#include "stopsignals.h"

#include <cerrno>
#include <csignal>

#include "model/temporaryfiles.h"

namespace ZE {
namespace Dialog {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Only async-signal-safe calls. The signal is blocked while this runs
// (and so are the other stop signals: one removal at a time); raised again
// with the default action, it ends the process once the handler returns.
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
  struct sigaction action {};
  action.sa_handler = &onStop;
  sigemptyset(&action.sa_mask);
  for (const int signalNumber : kStopSignals) sigaddset(&action.sa_mask, signalNumber);
  for (const int signalNumber : kStopSignals) {
    struct sigaction current {};
    if (::sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    ::sigaction(signalNumber, &action, nullptr);
  }
}

}  // namespace Dialog
}  // namespace ZE
