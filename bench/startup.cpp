// Start-up cost of pinlatch against a minimal Qt Widgets program: the time from
// starting the process to its main window being mapped on an X server as a
// user sees it, framed by a real window manager (openbox), and the peak
// resident memory. The two run in turn, many times, on a private Xvfb; the
// figure is the lower quartile of each, since other load on a shared machine
// only ever adds time.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Sample {
  double seconds;
  long peakKiB;
};

pid_t Spawn(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t child = -1;
  return posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? child : -1;
}

void Stop(pid_t child) {
  if (child <= 0) return;
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
}

class PrivateXServer {
 public:
  PrivateXServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // The server writes its display number and a line end, and gives up if
    // the pipe closes before the line end is through.
    std::string number;
    char digit = 0;
    while (read(fds[0], &digit, 1) == 1 && digit != '\n') number += digit;
    close(fds[0]);
    if (!number.empty()) display = ":" + number;
  }
  ~PrivateXServer() { Stop(pid); }
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  std::string display;

 private:
  pid_t pid = -1;
};

using Clock = std::chrono::steady_clock;

// Watches the root window for a window being framed by the window manager and
// the frame being mapped: the moment it appears on screen.
class MapWatcher {
 public:
  MapWatcher(xcb_connection_t* connection, xcb_window_t root) : connection(connection), root(root) {
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
  }

  // Drops what earlier windows left in the queue.
  void Forget() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) free(event);
  }

  // Whether a framed window was mapped before the deadline.
  bool WaitForFramedMap(Clock::time_point deadline) {
    std::vector<xcb_window_t> frames;
    while (xcb_generic_event_t* event = NextEvent(deadline)) {
      const uint8_t type = event->response_type & 0x7f;
      bool mapped = false;
      if (type == XCB_REPARENT_NOTIFY) {
        const auto* reparent = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
        if (reparent->parent != root) frames.push_back(TopLevelOf(reparent->parent));
      } else if (type == XCB_MAP_NOTIFY) {
        const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
        mapped = std::find(frames.begin(), frames.end(), map->window) != frames.end();
      }
      free(event);
      if (mapped) return true;
    }
    return false;
  }

 private:
  xcb_generic_event_t* NextEvent(Clock::time_point deadline) {
    for (;;) {
      if (xcb_generic_event_t* event = xcb_poll_for_event(connection)) return event;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
      if (left <= 0 || poll(&descriptor, 1, static_cast<int>(left)) <= 0) return nullptr;
    }
  }

  // The root's child that holds window.
  xcb_window_t TopLevelOf(xcb_window_t window) const {
    for (;;) {
      std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
          xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr), &free);
      if (!tree || tree->parent == root || tree->parent == XCB_NONE) return window;
      window = tree->parent;
    }
  }

  xcb_connection_t* connection;
  xcb_window_t root;
};

// The display's window manager, ready once it frames a window mapped to try
// it: openbox announces itself before it is through starting, and a window
// mapped meanwhile may stay unmapped for good.
class WindowManager {
 public:
  WindowManager(xcb_connection_t* connection, xcb_window_t root, MapWatcher& watcher) {
    pid = Spawn({"openbox", "--sm-disable"});
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (pid > 0 && !ready && Clock::now() < deadline) {
      const xcb_window_t trial = xcb_generate_id(connection);
      xcb_create_window(connection, XCB_COPY_FROM_PARENT, trial, root, 0, 0, 1, 1, 0,
                        XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
      xcb_map_window(connection, trial);
      xcb_flush(connection);
      ready = watcher.WaitForFramedMap(Clock::now() + std::chrono::seconds(1));
      xcb_destroy_window(connection, trial);
      xcb_flush(connection);
    }
  }
  ~WindowManager() { Stop(pid); }
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  bool ready = false;

 private:
  pid_t pid = -1;
};

// The time until program's window is on screen, and its peak memory; none when
// it did not show within a time that only a fault explains.
std::optional<Sample> StartAndMeasure(const char* program, MapWatcher& watcher) {
  watcher.Forget();
  const auto start = Clock::now();
  const pid_t child = Spawn({program});
  if (child <= 0) return std::nullopt;
  const bool shown = watcher.WaitForFramedMap(start + std::chrono::seconds(20));
  const std::chrono::duration<double> elapsed = Clock::now() - start;
  kill(child, SIGTERM);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  if (!shown) return std::nullopt;
  return Sample{elapsed.count(), usage.ru_maxrss};
}

// Every run's figures.
struct Samples {
  std::vector<double> seconds;
  std::vector<double> kib;

  void Add(const Sample& sample) {
    seconds.push_back(sample.seconds);
    kib.push_back(static_cast<double>(sample.peakKiB));
  }
  double LowerQuartileSeconds() const { return Quantile(seconds, 4); }
  double MedianKiB() const { return Quantile(kib, 2); }

  // The value below which one part in parts of the values lie.
  static double Quantile(std::vector<double> values, size_t parts) {
    const auto at = values.begin() + values.size() / parts;
    std::nth_element(values.begin(), at, values.end());
    return *at;
  }
} pinlatchSamples, minimalSamples;

void BM_StartupInTurn(benchmark::State& state) {
  PrivateXServer server;
  if (server.display.empty()) return state.SkipWithError("Xvfb did not start");
  setenv("DISPLAY", server.display.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
      xcb_connect(server.display.c_str(), nullptr), &xcb_disconnect);
  if (xcb_connection_has_error(connection.get()))
    return state.SkipWithError("cannot connect to Xvfb");
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data->root;
  MapWatcher watcher(connection.get(), root);
  WindowManager windowManager(connection.get(), root, watcher);
  if (!windowManager.ready) return state.SkipWithError("openbox did not start");
  // One start of each first, so that neither pays alone for a cold disk cache.
  StartAndMeasure(PINLATCH_EXE, watcher);
  StartAndMeasure(MINIMAL_EXE, watcher);
  int lost = 0;
  for (auto _ : state) {
    const std::optional<Sample> app = StartAndMeasure(PINLATCH_EXE, watcher);
    const std::optional<Sample> minimal = StartAndMeasure(MINIMAL_EXE, watcher);
    if (!app || !minimal) {
      ++lost;
      continue;
    }
    pinlatchSamples.Add(*app);
    minimalSamples.Add(*minimal);
    state.SetIterationTime(app->seconds);
  }
  if (pinlatchSamples.seconds.empty()) return state.SkipWithError("no window was ever shown");
  state.counters["pinlatch_ms"] = pinlatchSamples.LowerQuartileSeconds() * 1000;
  state.counters["minimal_ms"] = minimalSamples.LowerQuartileSeconds() * 1000;
  state.counters["pinlatch_KiB"] = pinlatchSamples.MedianKiB();
  state.counters["minimal_KiB"] = minimalSamples.MedianKiB();
  state.counters["lost_pairs"] = lost;
}
BENCHMARK(BM_StartupInTurn)->UseManualTime()->Iterations(41)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (!pinlatchSamples.seconds.empty()) {
    std::printf("start-up time pinlatch/minimal ratio: %.2f (target <= 1.10)\n",
                pinlatchSamples.LowerQuartileSeconds() / minimalSamples.LowerQuartileSeconds());
    std::printf("peak memory pinlatch/minimal ratio: %.2f (target <= 1.2)\n",
                pinlatchSamples.MedianKiB() / minimalSamples.MedianKiB());
  }
  benchmark::Shutdown();
}
