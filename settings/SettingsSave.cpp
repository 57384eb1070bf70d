/*
 * One template does the work for both overloads: a successful write returns at once, a failed one
 * is logged first, and either way the caller gets the record's own result.
 */
#include "settings/SettingsSave.h"

#include <cstring>

#include "log/Log.h"

namespace {

template <class Record>
bool WriteOrLog(const Record& record, const String& path, const char* what) {
  int error = 0;
  if (record.Write(path, &error)) return true;
  CSingleton<CLog>::Instance()->Log("%s not saved to %s: %s", what, path.c_str(),
                                    std::strerror(error));
  return false;
}

}  // namespace

bool WriteOrLogRefusal(const SettingsRecord& record, const String& path) {
  return WriteOrLog(record, path, "settings");
}

bool WriteOrLogRefusal(const PinsSettings& settings, const String& path) {
  return WriteOrLog(settings, path, "Pins settings");
}
