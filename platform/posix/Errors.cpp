// The last-error code and its text. Codes are errno values, so the text is the
// C library's own message, in the language of the current locale.
#include "platform/posix/Errors.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

constexpr DWORD kSupportedFlags =
    FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER;

// The C library's message for code with its closing line break, or nothing
// for a code that the library does not know.
std::optional<std::string> SystemMessage(DWORD code) {
  if (code > INT_MAX || strerrorname_np(static_cast<int>(code)) == nullptr) return std::nullopt;
  char buffer[256];
  return std::string(strerror_r(static_cast<int>(code), buffer, sizeof buffer)) + "\n";
}

bool SupportedLanguage(DWORD languageId) {
  return languageId == LANG_NEUTRAL || languageId == LANG_USER_DEFAULT;
}

DWORD AllocateCopy(const std::string& message, DWORD minimumSize, LPSTR* result) {
  const size_t size = std::max<size_t>(message.size() + 1, minimumSize);
  char* buffer = static_cast<char*>(std::malloc(size));
  if (!buffer) return FailWith(ENOMEM, DWORD{0});
  std::memcpy(buffer, message.c_str(), message.size() + 1);
  *result = buffer;
  return static_cast<DWORD>(message.size());
}

DWORD CopyInto(const std::string& message, LPSTR buffer, DWORD size) {
  if (message.size() + 1 > size) return FailWith(ERANGE, DWORD{0});
  std::memcpy(buffer, message.c_str(), message.size() + 1);
  return static_cast<DWORD>(message.size());
}

}  // namespace

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD code) { lastError = code; }

DWORD FormatMessageA(DWORD dwFlags, LPCVOID, DWORD dwMessageId, DWORD dwLanguageId, LPSTR lpBuffer,
                     DWORD nSize, va_list*) {
  const bool fromSystem = (dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) != 0;
  if (!fromSystem || (dwFlags & ~kSupportedFlags) || !SupportedLanguage(dwLanguageId) || !lpBuffer)
    return FailWith(EINVAL, DWORD{0});
  const std::optional<std::string> message = SystemMessage(dwMessageId);
  if (!message) return FailWith(EINVAL, DWORD{0});
  if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER)
    return AllocateCopy(*message, nSize, reinterpret_cast<LPSTR*>(lpBuffer));
  return CopyInto(*message, lpBuffer, nSize);
}

HLOCAL LocalFree(HLOCAL hMem) {
  std::free(hMem);
  return nullptr;
}
