// Saving the settings so that a refusal is said: a save runs unseen (the main
// window saves as it closes), so a failed one leaves one line in the program's
// log with the system's reason, such as
//   settings not saved to /home/me/.config/pinlatch/pinlatch.ini: Permission denied
// The windows save through these; the records' own Write says nothing, so the
// line is made here, once.
#pragma once

#include "settings/Settings.h"

// Each writes as the record's Write does and gives its result.
bool WriteOrLogRefusal(const SettingsRecord& record, const String& path);
bool WriteOrLogRefusal(const PinsSettings& settings, const String& path);
