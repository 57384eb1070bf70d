// The profile functions over INI files: reads pick one value out of the file,
// writes change one value and keep every other byte of the file.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "platform/posix/Errors.h"
#include "platform/posix/ProfileFile.h"

namespace {

// Copies what fits of value, up to its first NUL, and ends it with one.
DWORD CopyOut(const std::string& value, LPSTR buffer, DWORD size) {
  const std::size_t length = std::min<std::size_t>(std::strlen(value.c_str()), size - 1);
  std::memcpy(buffer, value.data(), length);
  buffer[length] = '\0';
  return static_cast<DWORD>(length);
}

// A default loses its trailing blanks, as in the system's own call.
std::string ReadValue(LPCSTR section, LPCSTR key, LPCSTR fallback, LPCSTR fileName) {
  const std::string_view trimmedFallback = initext::TrimRightBlanks(fallback ? fallback : "");
  std::string text;
  if (const int error = profilefile::Load(fileName, text))
    return FailWith(error, std::string(trimmedFallback));
  return std::string(initext::FindValue(text, section, key).value_or(trimmedFallback));
}

}  // namespace

// Only single values are supported: a null section or key (listing names)
// fails with EINVAL and an empty result.
DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                               LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
  if (!lpReturnedString || nSize == 0) return FailWith(EINVAL, DWORD{0});
  if (!lpAppName || !lpKeyName || !lpFileName)
    return FailWith(EINVAL, CopyOut("", lpReturnedString, nSize));
  try {
    return CopyOut(ReadValue(lpAppName, lpKeyName, lpDefault, lpFileName), lpReturnedString, nSize);
  } catch (const std::bad_alloc&) {
    return FailWith(ENOMEM, CopyOut("", lpReturnedString, nSize));
  }
}

// Only setting one value is supported: a null section, key or value (deleting)
// fails with EINVAL, as do names and values that would not read back.
BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                LPCSTR lpFileName) {
  if (!lpAppName || !lpKeyName || !lpString || !lpFileName ||
      !initext::CanWrite(lpAppName, lpKeyName, lpString))
    return FailWith(EINVAL, FALSE);
  try {
    const int error = profilefile::Store(lpFileName, {{lpAppName, lpKeyName, lpString}});
    return error ? FailWith(error, FALSE) : TRUE;
  } catch (const std::bad_alloc&) {
    return FailWith(ENOMEM, FALSE);
  }
}
