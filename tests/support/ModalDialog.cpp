/*
 * Queues the user's actions and a time limit before entering the dialog's own event loop, since
 * exec() does not return until the dialog closes.
 */
#include "tests/support/ModalDialog.h"

#include <gtest/gtest.h>

#include <QTimer>

#include "platform/qt/MessageBox.h"

int RunModal(QDialog& dialog, const std::function<void()>& userActions) {
  QTimer actions;
  actions.setSingleShot(true);
  QObject::connect(&actions, &QTimer::timeout, &dialog, [&] { userActions(); });
  // A zero timeout fires only when an event loop runs, so the actions wait for exec().
  actions.start(0);

  QTimer stuck;
  stuck.setSingleShot(true);
  QObject::connect(&stuck, &QTimer::timeout, &dialog, [&] {
    ADD_FAILURE() << "the dialog was still open after the user's actions";
    dialog.done(-1);
  });
  stuck.start(10000);

  SetMessageBoxRecorder([](const MessageBoxCall& call) {
    ADD_FAILURE() << "unexpected message box: " << call.caption << ": " << call.text;
    return IDOK;
  });
  const int result = dialog.exec();
  SetMessageBoxRecorder(nullptr);
  return result;
}
