#include "decode/LibraryProbe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace {

constexpr char ProbeName[] = "pinlatch-decoder-probe";
// The probe's reason is its last line; Python may write its path settings
// before it. Only the end is kept.
constexpr std::size_t KeptOutput = 4096;

std::filesystem::path FolderOfProgram() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
}

// A pipe whose ends no other child inherits, the probe's copy of the
// writing end aside.
class CPipe {
 public:
  CPipe() {
    if (pipe2(ends, O_CLOEXEC) != 0) ends[0] = ends[1] = -1;
  }
  ~CPipe() {
    CloseWriting();
    if (ends[0] >= 0) close(ends[0]);
  }
  CPipe(const CPipe&) = delete;
  CPipe& operator=(const CPipe&) = delete;

  bool Open() const { return ends[0] >= 0; }
  int Reading() const { return ends[0]; }
  int Writing() const { return ends[1]; }
  void CloseWriting() {
    if (ends[1] >= 0) close(ends[1]);
    ends[1] = -1;
  }

 private:
  int ends[2];
};

// Starts the probe with its standard error into writing, its signals at
// their defaults: 0 and child its id, or the errno value of the failure.
int Spawn(const std::string& probe, const std::string& path, int writing, pid_t& child) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writing, STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  char* const arguments[] = {const_cast<char*>(probe.c_str()), const_cast<char*>(path.c_str()),
                             nullptr};
  const int error = posix_spawn(&child, probe.c_str(), &actions, &attributes, arguments, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

void KeepTail(std::string& output, const char* data, std::size_t size) {
  output.append(data, size);
  if (output.size() > KeptOutput) output.erase(0, output.size() - KeptOutput);
}

// Reads the probe's output until it ends or the limit passes; the probe's
// status, or false when the limit passed first (the probe is then killed).
bool Wait(pid_t child, int reading, std::chrono::milliseconds limit, std::string& output,
          int& status) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + limit;
  bool open = true;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    if (open) {
      pollfd polled{reading, POLLIN, 0};
      if (poll(&polled, 1, static_cast<int>(left.count())) > 0) {
        char data[1024];
        const ssize_t size = read(reading, data, sizeof data);
        if (size > 0) KeepTail(output, data, static_cast<std::size_t>(size));
        if (size == 0) open = false;  // the probe ended, or closed it
      }
      continue;
    }
    const pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child) return true;
    usleep(10'000);
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return false;
}

std::string LastLine(std::string output) {
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output.substr(output.rfind('\n') + 1);  // all of it without a line break
}

std::string Outcome(const std::string& path, int status, const std::string& output) {
  if (WIFSIGNALED(status)) {
    const int number = WTERMSIG(status);
    return path + ": loading it ended the probe with signal " + std::to_string(number) + " (" +
           strsignal(number) + ")";
  }
  if (WEXITSTATUS(status) == 0) return "";
  const std::string reason = LastLine(output);
  if (!reason.empty()) return reason;
  return path + ": the probe ended with status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

std::string DecoderProbePath() {
  const std::filesystem::path folder = FolderOfProgram();
  const std::filesystem::path beside = folder / ProbeName;
  if (access(beside.c_str(), X_OK) == 0) return beside;
  return (folder / PINLATCH_PROBE_INSTALLED).lexically_normal();
}

std::string ProbeLibrary(const std::string& path, const std::string& probe,
                         std::chrono::milliseconds limit) {
  CPipe pipe;
  if (!pipe.Open()) return path + ": no pipe for the probe: " + std::strerror(errno);
  pid_t child = 0;
  const int error = Spawn(probe, path, pipe.Writing(), child);
  pipe.CloseWriting();
  if (error == ENOENT) return path + ": the probe " + probe + " is missing";
  if (error) return path + ": the probe " + probe + " did not start: " + std::strerror(error);
  std::string output;
  int status = 0;
  if (!Wait(child, pipe.Reading(), limit, output, status))
    return path + ": the probe did not finish loading it within " + std::to_string(limit.count()) +
           " ms";
  return Outcome(path, status, output);
}
