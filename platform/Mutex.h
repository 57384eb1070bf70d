// A re-entrant lock over a Win32 critical section, and a guard that holds it
// for a scope: the thread that holds the lock may take it again and must
// release it as often.
#pragma once

#include "platform/win32.h"

class Mutex {
 public:
  Mutex() { InitializeCriticalSection(&section); }
  ~Mutex() { DeleteCriticalSection(&section); }
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() { EnterCriticalSection(&section); }
  void Unlock() { LeaveCriticalSection(&section); }

 private:
  CRITICAL_SECTION section;
};

template <class Lockable>
class ScopedLock {
 public:
  explicit ScopedLock(Lockable& lockable) : held(&lockable) { held->Lock(); }
  ~ScopedLock() { held->Unlock(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  Lockable* held;
};
