// Helper processes for the timing tests inside the test machine: a driver
// that plays the status lines on a schedule and an observer that samples a
// port register, each with its own clock, reporting through memory shared
// with the test. They reach the ports through /dev/port, never through the
// program's code, so what they see is independent of it.
#pragma once

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <new>
#include <stdexcept>

// A T in memory that stays shared with child processes forked after it.
template <typename T>
class SharedMemory {
 public:
  SharedMemory() {
    void* memory =
        mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::runtime_error("no shared memory");
    value = new (memory) T();
  }
  ~SharedMemory() {
    value->~T();
    munmap(value, sizeof(T));
  }
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  T* operator->() { return value; }
  T& operator*() { return *value; }

 private:
  T* value;
};

// Runs body in a child process, which exits when it returns.
class HelperProcess {
 public:
  template <typename Body>
  explicit HelperProcess(Body body) : pid(fork()) {
    if (pid == 0) {
      body();
      _exit(0);
    }
  }
  ~HelperProcess() { Wait(); }
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  void Wait() {
    if (pid > 0) waitpid(pid, nullptr, 0);
    pid = -1;
  }

 private:
  pid_t pid;
};
