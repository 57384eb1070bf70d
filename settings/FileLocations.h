// Where the INI file and the log file live. Beside the executable when its
// folder can be written, so a copy run from its build folder or a USB stick
// keeps its files with it; otherwise, and always for a program installed
// under /usr, /usr/local or /opt (root included), in the user's own
// configuration and state folders.
#pragma once

#include "platform/vcl/SysUtils.h"

struct FileLocations {
  String IniPath;
  String LogPath;
};

// Chooses for the executable at exeName. Beside it the files take its name
// with ".ini" and ".log"; elsewhere they are $XDG_CONFIG_HOME/pinlatch/pinlatch.ini
// and $XDG_STATE_HOME/pinlatch/pinlatch.log (by default below ~/.config and
// ~/.local/state), and those folders are created here.
FileLocations ChooseFileLocations(const String& exeName);
