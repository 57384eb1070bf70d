#include "forms/ErrorBox.h"

void ShowSystemMessage(HWND owner, const char* caption, DWORD code) {
  LPSTR text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
      nullptr, code, LANG_USER_DEFAULT, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  MessageBoxA(owner, length ? text : "", caption, MB_OK | MB_ICONWARNING);
  if (length) LocalFree(text);
}
