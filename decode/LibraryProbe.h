// A trial load of sigrok's decoder library in a process of its own, before
// the program loads it: a damaged library file (cut short, its pages beyond
// the file's end) ends the process that maps it with SIGBUS inside dlopen,
// and a Python that cannot start may end it too. The trial is the program
// pinlatch-decoder-probe (app/DecoderProbe.cpp), which loads the library and
// starts its Python as the program does.
#pragma once

#include <chrono>
#include <string>

// How long a trial load may take: Python starts in tens of milliseconds, a
// cold disk may take seconds.
inline constexpr std::chrono::milliseconds ProbeTimeLimit{20'000};

// The probe beside the running program (the build folder), else the one
// installed with it (/usr/libexec/pinlatch for /usr/bin/pinlatch).
std::string DecoderProbePath();

// Loads the library at path with the probe, on the calling thread (call it
// off the GUI thread). Empty when the probe loaded it and started its
// Python; else why not: the probe's reason, the signal that ended it, the
// time limit, or a probe that is missing.
std::string ProbeLibrary(const std::string& path, const std::string& probe,
                         std::chrono::milliseconds limit = ProbeTimeLimit);
