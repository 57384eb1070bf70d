// Test seam for the message boxes: a recorder installed here is called instead
// of showing a real modal box, so window tests never block on one.
#pragma once

#include <functional>
#include <string>

#include "platform/win32.h"

struct MessageBoxCall {
  HWND owner;
  std::string heading;  // the box's bold first line; empty for MessageBoxA
  std::string text;
  std::string caption;
  UINT type;
};

using MessageBoxRecorder = std::function<int(const MessageBoxCall&)>;

// Installs recorder; an empty recorder brings back the real box.
void SetMessageBoxRecorder(MessageBoxRecorder recorder);

// MessageBoxA in the form desktop message boxes take (a task dialog's main
// instruction on Windows): heading as the box's own bold first line, text
// below it, caption as the window title, which window managers may cut or
// leave out.
int MessageBoxWithHeading(HWND owner, const std::string& heading, const std::string& text,
                          const std::string& caption, UINT type);
