#pragma once
// Runs of the built tool (VX_TOOL) over paths named by bytes that are not
// UTF-8: its arguments passed as they stand (QProcess would encode them from
// QStrings, which cannot hold such bytes), its standard error kept as bytes;
// and a scratch folder for such paths.
#include <QTemporaryDir>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test {

struct ByteRun {
  int exitCode = -1;
  std::string log;
};

inline ByteRun runToolWithBytes(const std::vector<std::string>& arguments) {
  std::vector<char*> argv{const_cast<char*>(VX_TOOL)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return ByteRun{};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipeEnds[1], STDERR_FILENO);
    ::execv(VX_TOOL, argv.data());
    ::_exit(127);
  }
  ::close(pipeEnds[1]);
  ByteRun run;
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    run.log.append(buffer, static_cast<size_t>(got));
  }
  ::close(pipeEnds[0]);
  int status = 0;
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

// A scratch folder whose entries are all removed at the end by their bytes:
// QTemporaryDir removes by decoded names, which miss such entries.
class ByteScratch {
public:
  ByteScratch() {
    if (folder.isValid()) bytes = folder.path().toStdString();
  }
  ~ByteScratch() {
    std::error_code ignored;
    if (!bytes.empty()) std::filesystem::remove_all(bytes, ignored);
  }
  ByteScratch(const ByteScratch&) = delete;
  ByteScratch& operator=(const ByteScratch&) = delete;
  bool isValid() const { return !bytes.empty(); }
  const std::string& path() const { return bytes; }

private:
  QTemporaryDir folder;
  std::string bytes;
};

}  // namespace test
