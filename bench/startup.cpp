// Start-up cost of pinlatch against a minimal Qt Widgets program: the time from
// starting the process to its main window being mapped on an X server, and the
// peak resident memory. Both run in turn under a private Xvfb.
#include <benchmark/benchmark.h>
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
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Sample {
  double seconds;
  long peakKiB;
};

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
  ~PrivateXServer() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  std::string display;

 private:
  pid_t pid = -1;
};

// Watches the root window for top-level windows being mapped.
class MapWatcher {
 public:
  explicit MapWatcher(const std::string& display) {
    connection = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection)) return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
  }
  ~MapWatcher() { xcb_disconnect(connection); }
  bool Ok() const { return !xcb_connection_has_error(connection); }

  void WaitForMap() {
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
      const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
      free(event);
      if (mapped) return;
    }
  }

 private:
  xcb_connection_t* connection;
};

Sample StartAndMeasure(const char* program, MapWatcher& watcher, const std::string& display) {
  setenv("DISPLAY", display.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  char* argv[] = {const_cast<char*>(program), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t child = -1;
  if (posix_spawn(&child, program, nullptr, nullptr, argv, environ) != 0) return {0, 0};
  watcher.WaitForMap();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  kill(child, SIGTERM);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  return {elapsed.count(), usage.ru_maxrss};
}

// Every run's figures; medians keep one slow start on a busy machine from
// deciding the ratio.
struct Samples {
  std::vector<double> seconds;
  std::vector<double> kib;

  void Add(const Sample& sample) {
    seconds.push_back(sample.seconds);
    kib.push_back(static_cast<double>(sample.peakKiB));
  }
  double MedianSeconds() const { return Median(seconds); }
  double MedianKiB() const { return Median(kib); }

  static double Median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
  }
} pinlatchSamples, minimalSamples;

void BM_StartupInTurn(benchmark::State& state) {
  PrivateXServer server;
  if (server.display.empty()) return state.SkipWithError("Xvfb did not start");
  MapWatcher watcher(server.display);
  if (!watcher.Ok()) return state.SkipWithError("cannot connect to Xvfb");
  for (auto _ : state) {
    const Sample app = StartAndMeasure(PINLATCH_EXE, watcher, server.display);
    const Sample minimal = StartAndMeasure(MINIMAL_EXE, watcher, server.display);
    pinlatchSamples.Add(app);
    minimalSamples.Add(minimal);
    state.SetIterationTime(app.seconds);
  }
  state.counters["pinlatch_ms"] = pinlatchSamples.MedianSeconds() * 1000;
  state.counters["minimal_ms"] = minimalSamples.MedianSeconds() * 1000;
  state.counters["pinlatch_KiB"] = pinlatchSamples.MedianKiB();
  state.counters["minimal_KiB"] = minimalSamples.MedianKiB();
}
BENCHMARK(BM_StartupInTurn)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (!pinlatchSamples.seconds.empty()) {
    std::printf("start-up time pinlatch/minimal ratio: %.2f (target <= 1.15)\n",
                pinlatchSamples.MedianSeconds() / minimalSamples.MedianSeconds());
    std::printf("peak memory pinlatch/minimal ratio: %.2f (target <= 1.2)\n",
                pinlatchSamples.MedianKiB() / minimalSamples.MedianKiB());
  }
  benchmark::Shutdown();
}
