// The calling thread's last-error code, as Win32 keeps it: each thread sees only
// the codes its own failed calls left behind.
#include "platform/win32.h"

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD code) { lastError = code; }
