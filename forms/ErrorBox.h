// The warning box that both port windows show when the system refuses them.
#pragma once

#include "platform/win32.h"

// Shows the system's own text for code in a warning box under caption, modal
// to owner. A code the system has no text for gives an empty box.
void ShowSystemMessage(HWND owner, const char* caption, DWORD code);
