// Opening a log file to append lines to it, and only a log file.
#pragma once

#include <cstdio>
#include <string>

// Opens the file at path for binary appending (the log writes its own CR LF)
// with read access ("ab+"), as it has always been opened, creating it if it is missing; null unless
// it is a regular file. A FIFO, device or socket at the path is left alone: it is not even opened
// where it is seen in time, and is closed unwritten where it appears meanwhile, and nothing waits
// for one. Symbolic links are followed as far as the kernel lets this process follow them.
std::FILE* OpenForAppending(const std::string& path);
