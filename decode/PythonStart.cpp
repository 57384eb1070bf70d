#include "decode/PythonStart.h"

#include <Python.h>

#include "decode/Symbols.h"

namespace {

// Python's functions from the library's handle: the program links no Python.
struct PythonApi {
  decltype(&PyImport_AppendInittab) appendInittab = nullptr;
  PyObject* (*initSigrokModule)() = nullptr;
  decltype(&PyPreConfig_InitPythonConfig) preConfigInit = nullptr;
  decltype(&Py_PreInitialize) preInitialize = nullptr;
  decltype(&PyConfig_InitPythonConfig) configInit = nullptr;
  decltype(&PyConfig_Read) configRead = nullptr;
  decltype(&Py_InitializeFromConfig) initializeFromConfig = nullptr;
  decltype(&PyStatus_Exception) isFailure = nullptr;
  decltype(&PyConfig_Clear) configClear = nullptr;
};

// Empty, or the first function missing.
std::string ResolvePython(void* handle, PythonApi& api) {
  std::string missing;
  ResolveSymbol(handle, "PyImport_AppendInittab", api.appendInittab, missing);
  ResolveSymbol(handle, "PyInit_sigrokdecode", api.initSigrokModule, missing);
  ResolveSymbol(handle, "PyPreConfig_InitPythonConfig", api.preConfigInit, missing);
  ResolveSymbol(handle, "Py_PreInitialize", api.preInitialize, missing);
  ResolveSymbol(handle, "PyConfig_InitPythonConfig", api.configInit, missing);
  ResolveSymbol(handle, "PyConfig_Read", api.configRead, missing);
  ResolveSymbol(handle, "Py_InitializeFromConfig", api.initializeFromConfig, missing);
  ResolveSymbol(handle, "PyStatus_Exception", api.isFailure, missing);
  ResolveSymbol(handle, "PyConfig_Clear", api.configClear, missing);
  return missing;
}

std::string Failure(const PyStatus& status) {
  std::string reason = "sigrok's decoder library did not start Python: ";
  if (status.func) reason.append(status.func).append(": ");
  if (status.err_msg) return reason + status.err_msg;
  return reason + "it exited with status " + std::to_string(status.exitcode);
}

}  // namespace

std::string StartPython(void* handle, const std::string& path) {
  PythonApi api;
  const std::string missing = ResolvePython(handle, api);
  if (!missing.empty()) return path + " is not sigrok's decoder library 0.5: it has no " + missing;
  // The library adds its module to Python's built-in ones in srd_init, which
  // counts only before Python starts.
  if (api.appendInittab("sigrokdecode", api.initSigrokModule) != 0)
    return "sigrok's decoder library did not start Python: no room for its module";
  // Python's own configuration would set LC_CTYPE in the environment under
  // the C locale; the program's threads read the environment meanwhile.
  PyPreConfig preConfig;
  api.preConfigInit(&preConfig);
  preConfig.coerce_c_locale = 0;
  PyStatus status = api.preInitialize(&preConfig);
  if (api.isFailure(status)) return Failure(status);
  PyConfig config;
  api.configInit(&config);
  config.install_signal_handlers = 0;  // the program keeps its own, as Py_InitializeEx(0)
  status = api.configRead(&config);
  if (!api.isFailure(status)) status = api.initializeFromConfig(&config);
  api.configClear(&config);
  return api.isFailure(status) ? Failure(status) : "";
}
