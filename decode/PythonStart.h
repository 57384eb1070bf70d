// Python's start inside sigrok's decoder library, checked. The library's own
// start (srd_init) calls Py_InitializeEx, which ends the whole process when
// Python cannot start (PYTHONHOME pointing nowhere, an unreadable standard
// library); started here first through Python's configuration API, a failure
// is a reason to show instead, and srd_init then finds Python running.
#pragma once

#include <string>

// Starts the Python that the library at path (dlopen's handle) links, as
// Py_InitializeEx(0) would and with the library's own module built in, on
// the calling thread, which then holds Python's lock. Empty, or why Python
// did not start; then nothing of the library may be called.
std::string StartPython(void* handle, const std::string& path);
