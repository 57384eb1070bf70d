// The built program as a process: what its command line does.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/support/ChildProcess.h"

namespace {

TEST(ProgramTest, CommandLineArgumentsChangeNothing) {
  // Were Qt shown these, it would give up at once on the unknown platform.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const pid_t child = StartProcess({PINLATCH_PROGRAM_PATH, "-platform", "no-such-platform"});
  ASSERT_GT(child, 0);

  int status = 0;
  const bool endedByItself = WaitForExitWithin(child, std::chrono::milliseconds(1500), status);
  EXPECT_FALSE(endedByItself) << "status " << status;
  if (!endedByItself) {
    kill(child, SIGTERM);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
  }
}

}  // namespace
