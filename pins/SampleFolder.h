// Where the sample recordings are (see samples/): in samples/ beside a program
// run from its build folder, else where the package installs them, in
// share/pinlatch/samples beside the program's bin/ (/usr/share/pinlatch/samples
// for /usr/bin/pinlatch).
#pragma once

#include <string>

// The folder for the program at exePath; empty when neither is there.
std::string SampleFolder(const std::string& exePath);
