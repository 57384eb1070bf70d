// Functions looked up by name in a library opened with dlopen.
#pragma once

#include <dlfcn.h>

#include <string>

// Sets function to the library's function name; where it has none, null,
// and missing names it unless an earlier one is missing already.
template <typename Function>
void ResolveSymbol(void* handle, const char* name, Function& function, std::string& missing) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
  if (!function && missing.empty()) missing = name;
}
