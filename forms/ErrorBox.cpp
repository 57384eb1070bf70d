/*
 * Shows a system error as a warning box: the system's text for the code, then a hint. For a port,
 * ShowPortError passes the errno value and the device's path to PortDeviceHint, which picks advice
 * by code and by kind of device. ShowSystemMessage also takes a hint of the caller's own.
 */
#include "forms/ErrorBox.h"

#include <QWidget>
#include <cerrno>

#include "platform/qt/Forms.h"
#include "platform/qt/MessageBox.h"

namespace {

std::string SystemText(DWORD code) {
  LPSTR text = nullptr;
  // With ALLOCATE_BUFFER the call allocates the text itself, so it is copied and then released
  // with LocalFree. Zero length means no text was found, and the result is empty.
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
      nullptr, code, LANG_USER_DEFAULT, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  if (!length) return {};
  std::string copy(text);
  LocalFree(text);
  return copy;
}

// The Pins window's devices, /dev/parportN, as against the printer devices.
bool IsPinsDevice(const std::string& path) { return path.find("parport") != std::string::npos; }

// What a printer reports through the lp driver, as the README's table says.
std::string PrinterHelpFor(DWORD code) {
  switch (code) {
    case ETIME:
      return "nothing answers the handshake, or the printer stays busy; View \u203a Pins "
             "shows the status pins";
    case ENOSPC:
      return "the printer reports paper out";
    case EIO:
      return "the printer is offline or reports a fault";
    case ENOTTY:
      return "not a port device, so it takes no time-outs";
    default:
      return {};
  }
}

// What the refusal usually means on a real port.
std::string HelpFor(const std::string& path, DWORD code) {
  switch (code) {
    case EACCES:
    case EPERM:
      return "add your user to the group lp (sudo usermod -aG lp $USER) and log in again";
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return std::string("no such port, or its driver is not loaded (sudo modprobe ") +
             (IsPinsDevice(path) ? "parport_pc ppdev)" : "parport_pc lp)");
    case EBUSY:
      return "another program or window holds the port";
    default:
      // The printer meanings apply only to paths without "parport".
      return IsPinsDevice(path) ? std::string() : PrinterHelpFor(code);
  }
}

}  // namespace

void ShowSystemMessage(HWND owner, const char* caption, DWORD code, const std::string& hint) {
  std::string text = SystemText(code);
  if (!text.empty() && !hint.empty()) text += "\n";
  text += hint;
  MessageBoxWithHeading(owner, caption, text, caption, MB_OK | MB_ICONWARNING);
}

// EBUSY on /dev/parport0 gives "Device /dev/parport0: another program or window holds the port.";
// a code without advice gives just "Device /dev/parport0."
std::string PortDeviceHint(const std::string& path, DWORD code) {
  if (path.empty()) return {};
  const std::string help = HelpFor(path, code);
  return "Device " + path + (help.empty() ? "." : ": " + help + ".");
}

// owner must not be null, as its top-level window becomes the box's owner.
void ShowPortError(QWidget* owner, const char* caption, int error, const std::string& path) {
  const DWORD code = static_cast<DWORD>(error);
  ShowSystemMessage(HandleOf(owner->window()), caption, code, PortDeviceHint(path, code));
}
