// The built program as a process: what its command line does.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace {

// Waits up to limit for child to end; true with its status when it did.
bool WaitForExit(pid_t child, std::chrono::milliseconds limit, int& status) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(child, &status, WNOHANG) == child) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(ProgramTest, CommandLineArgumentsChangeNothing) {
  // Were Qt shown these, it would give up at once on the unknown platform.
  char program[] = PINLATCH_PROGRAM_PATH;
  char platformOption[] = "-platform";
  char unknownPlatform[] = "no-such-platform";
  char* argv[] = {program, platformOption, unknownPlatform, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  pid_t child = -1;
  ASSERT_EQ(posix_spawn(&child, program, nullptr, nullptr, argv, environ), 0);

  int status = 0;
  const bool endedByItself = WaitForExit(child, std::chrono::milliseconds(1500), status);
  EXPECT_FALSE(endedByItself) << "status " << status;
  if (!endedByItself) {
    kill(child, SIGTERM);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
  }
}

}  // namespace
