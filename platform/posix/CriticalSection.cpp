// Critical sections as standard recursive mutexes: the thread that holds one
// may enter it again and must leave it as often.
#include "platform/win32.h"

void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  lpCriticalSection->Lock.emplace();
}

void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) { lpCriticalSection->Lock->lock(); }

void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  lpCriticalSection->Lock->unlock();
}

void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  lpCriticalSection->Lock.reset();
}
