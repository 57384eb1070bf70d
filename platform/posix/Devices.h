// Test seams of the device calls (CreateFileA, SetCommTimeouts, WriteFile,
// CloseHandle). The program itself never calls these.
#pragma once

// Makes CreateFileA look for the port devices in folder instead of "/dev";
// null brings "/dev" back.
void SetDeviceFolderForTests(const char* folder);

// How many device calls this process has made so far, failed ones included.
unsigned long DeviceCallsForTests();
