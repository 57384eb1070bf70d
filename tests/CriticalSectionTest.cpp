// The re-entrant lock of the log window's store.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/Mutex.h"

namespace {

// The owner takes the lock twice and gives it back in two steps; a contender
// waiting meanwhile must get it only after the second. The owner runs on a
// thread of its own so that a lock which is not re-entrant fails the test
// instead of hanging it.
TEST(CriticalSection, OwnerMayReenterAndOnlyTheLastLeaveReleases) {
  Mutex mutex;
  std::atomic<bool> fullyReleased{false};
  std::atomic<bool> contenderSawRelease{false};
  std::promise<void> ownerDone;
  std::future<void> ownerFinished = ownerDone.get_future();

  std::thread owner([&] {
    mutex.Lock();
    { ScopedLock<Mutex> inner(mutex); }
    std::thread contender([&] {
      ScopedLock<Mutex> lock(mutex);
      contenderSawRelease = fullyReleased.load();
    });
    // Give the contender every chance to slip in after the inner unlock.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    fullyReleased = true;
    mutex.Unlock();
    contender.join();
    ownerDone.set_value();
  });

  const bool finished =
      ownerFinished.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!finished) {
    owner.detach();
    FAIL() << "the owner deadlocked on its own lock";
  }
  owner.join();
  EXPECT_TRUE(contenderSawRelease);
}

}  // namespace
