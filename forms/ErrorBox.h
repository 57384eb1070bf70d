// The warning box that both port windows show when the system refuses them.
#pragma once

#include <string>

#include "platform/win32.h"

class QWidget;

// Shows a warning box modal to owner: caption as its title and again as its
// bold first line, then the system's own text for code (nothing when the
// system has no text for it), then hint, when there is one, as the last line.
void ShowSystemMessage(HWND owner, const char* caption, DWORD code, const std::string& hint = {});

// The last line of a box about the port device at path that failed with
// code: the device, and what usually helps on a real port. Empty without a path.
std::string PortDeviceHint(const std::string& path, DWORD code);

// A warning box, modal to owner's window, about the port device at path that
// refused with error: the system's text, then the device and what helps.
void ShowPortError(QWidget* owner, const char* caption, int error, const std::string& path);
