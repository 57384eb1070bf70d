// Test seam for MessageBoxA: a recorder installed here is called instead of
// showing a real modal box, so window tests never block on one.
#pragma once

#include <functional>
#include <string>

#include "platform/win32.h"

struct MessageBoxCall {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
};

using MessageBoxRecorder = std::function<int(const MessageBoxCall&)>;

// Installs recorder; an empty recorder brings back the real box.
void SetMessageBoxRecorder(MessageBoxRecorder recorder);
