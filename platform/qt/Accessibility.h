// What screen readers are told about the class library's windows and controls
// where Qt's own description falls short: a form is a window, a check list box
// holds check boxes that can be ticked, a check box's Toggle acts as a click,
// and a drop-down list has a name apart from its value.
#pragma once

// Called once by the application object, before any window exists.
void InstallAccessibility();
