// vantorex: writes the example sentences of every topic of one language.
//   vantorex <language> <output root> <topic directory>...
// Exit status: 0 when every topic was loaded and every sentence file written,
// 1 when a topic folder was missing or unreadable, a topic skipped or a file
// not written, 2 for a usage error (fewer than two arguments, an empty
// language code).
#include <QByteArray>
#include <QString>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>

#include "contenttester.h"
#include "largepageheap.h"
#include "standarddescriptors.h"
#include "stopsignals.h"
#include "xu/log.h"
#include "xu/logstream.h"

static xu::log::CategoryHandle kLog = xu::log::addCategory("Dialog.ContentTester");

namespace {
// The run's exit status, kept for the teardown after main returns.
int finalStatus = 1;

// Qt's text codecs, destroyed at exit, allocate as they go (each walks the
// table of codecs looked up by name, emptied just before); a run out of
// memory would then abort after every file was written and closed. Once main
// has its answer, a failure there ends the process with that answer.
[[noreturn]] void endWithFinalStatus() {
  std::fflush(nullptr);
  std::_Exit(finalStatus);
}

int finish(int status) {
  finalStatus = status;
  std::set_terminate(&endWithFinalStatus);
  return status;
}
}  // namespace

int main(int argc, char** argv) {
  // First: a closed standard descriptor would hand its number, and the log
  // written there, to a file of the run.
  if (!ZE::Dialog::openClosedStandardDescriptors()) {
    // Standard error may be one of those closed: the message then goes nowhere.
    if (errno == ENODEV)
      std::fprintf(stderr, "vantorex: a standard descriptor is closed and /dev/null is not the null device\n");
    else
      std::fprintf(stderr, "vantorex: a standard descriptor is closed and /dev/null cannot be opened: %s\n",
                   std::strerror(errno));
    return 1;
  }
  // An empty language code (an unset shell variable) would select every
  // topic file of every language and write them beside the output folder.
  if (argc < 3 || argv[1][0] == '\0') {
    if (argc >= 3) std::cerr << "vantorex: the language code is empty\n";
    std::cerr << "usage: vantorex <language> <output root> <topic directory>...\n";
    return 2;
  }
  using ZE::Dialog::ContentTester;
  // Everything past the usage check may run out of memory: all of it is in
  // the try.
  try {
    // The model's category is a personal one (a caller that matches logs
    // heard sentences there); the tool matches nothing, and its lines there
    // name the topics and files it writes.
    xu::log::treatAsOrdinary("Dialog.Model.personalData");
    // Under a file-size limit a write past it then fails (and is reported,
    // the earlier sentence file kept) instead of killing the run.
    std::signal(SIGXFSZ, SIG_IGN);
    // Stopped (Ctrl-C, a kill, a closed terminal), the run leaves no
    // temporary sentence file behind.
    ZE::Dialog::removeTemporaryFilesOnStop();
    // The model's many small pieces live until the end: room for them in
    // large pages costs a fraction of the page faults (see the header).
    ZE::Dialog::reserveLargePageHeap(size_t{64} << 20);
    // The model is never freed: it lives until the process ends, and the
    // system takes its memory back at once, where freeing its many small
    // pieces one by one would cost a good share of a run. Held here, it stays
    // reachable for leak checkers.
    static ContentTester& tester = *new ContentTester(false);
    const QString language = QString::fromUtf8(argv[1]);
    // Folders are the bytes given: a name that is not UTF-8 would not
    // survive decoding.
    const QByteArray outputRoot(argv[2]);
    for (int i = 3; i < argc; ++i) ContentTester::rootDirs().append(QByteArray(argv[i]));
    const int limit = language == QLatin1String("jpj") ? 2000 : -1;
    tester.generateSentences(language, outputRoot, limit);
    return finish(tester.hasFailures() ? 1 : 0);
  } catch (const std::exception& error) {
    XU_LOG_ERROR(kLog) << error.what();
    return finish(1);
  }
}
