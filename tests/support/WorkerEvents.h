// The events a port worker tells, gathered from its thread for a test to
// wait on: each wait has a limit that only a fault reaches, and says what it
// waited for when it fails.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "pins/PortWorker.h"

class WorkerEvents {
 public:
  static constexpr std::chrono::seconds Limit{20};

  WorkerEventSink Sink() {
    return [this](WorkerEvent event) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(std::move(event));
        taken.push_back(false);
      }
      told.notify_all();
    };
  }

  // The first event of its kind not taken yet, waited for; none at the limit.
  template <typename Event>
  std::optional<Event> Next() {
    std::optional<Event> found;
    WaitFor([&found](const WorkerEvent& event) {
      if (const auto* wanted = std::get_if<Event>(&event)) found = *wanted;
      return found.has_value();
    });
    return found;
  }

  // Waits until an event not taken yet satisfies wanted, and takes it; false
  // at the limit.
  bool WaitFor(const std::function<bool(const WorkerEvent&)>& wanted) {
    std::unique_lock<std::mutex> lock(mutex);
    return told.wait_for(lock, Limit, [&] {
      for (std::size_t i = 0; i < events.size(); ++i)
        if (!taken[i] && wanted(events[i])) {
          taken[i] = true;
          return true;
        }
      return false;
    });
  }

  // Takes every event told so far: later waits see only what comes next.
  void Forget() {
    std::lock_guard<std::mutex> lock(mutex);
    taken.assign(taken.size(), true);
  }

  // How many events of a kind were told so far.
  template <typename Event>
  std::size_t Count() const {
    std::lock_guard<std::mutex> lock(mutex);
    std::size_t count = 0;
    for (const WorkerEvent& event : events) count += std::holds_alternative<Event>(event);
    return count;
  }

 private:
  mutable std::mutex mutex;
  std::condition_variable told;
  std::vector<WorkerEvent> events;
  std::vector<bool> taken;
};
