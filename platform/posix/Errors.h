// Failing the way Win32 calls fail: the error code goes to the calling
// thread's last error, and the call returns its own failure value.
#pragma once

#include "platform/win32.h"

template <typename Result>
Result FailWith(DWORD code, Result failure) {
  SetLastError(code);
  return failure;
}
