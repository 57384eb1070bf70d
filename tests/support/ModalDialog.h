// Drives a dialog through its modal showing, as the program shows it.
#pragma once

#include <QDialog>
#include <functional>

// Shows dialog with exec(), runs userActions once it is up and returns exec's
// result. Actions that leave the dialog open fail the test, and the dialog is
// then closed after a generous wait rather than hanging the run. A message box
// raised meanwhile (an escaped exception, say) fails the test instead of
// blocking it.
int RunModal(QDialog& dialog, const std::function<void()>& userActions);
