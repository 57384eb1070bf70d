// The log window a main window under test wires itself to when first shown,
// for tests that build the main window without starting the whole program.
#pragma once

#include "forms/FormLog.h"
#include "log/Log.h"

class LogWindowStandIn {
 public:
  LogWindowStandIn() { frmLog = &window; }
  ~LogWindowStandIn() {
    CSingleton<CLog>::ReleaseInstance();
    frmLog = nullptr;
  }
  LogWindowStandIn(const LogWindowStandIn&) = delete;
  LogWindowStandIn& operator=(const LogWindowStandIn&) = delete;

 private:
  TfrmLog window{nullptr};
};
