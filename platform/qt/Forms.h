// What the windows need of the class library beyond Qt itself: the sender type
// of event handlers and their binding to signals, the close action, modal
// showing, and the window handle that Win32 calls such as MessageBoxA take for
// an owner window.
#pragma once

#include <QDialog>
#include <QObject>
#include <QWidget>

#include "platform/win32.h"

using TObject = QObject;

enum TCloseAction { caNone, caHide, caFree, caMinimize };

// Binds an event handler, a member function of form that takes the sender as
// the class library passes it, to signal of sender; a queued handler runs once
// the code that raised the signal has returned.
template <class Sender, class Signal, class Form>
void ConnectEvent(Sender* sender, Signal signal, Form* form, void (Form::*handler)(TObject*),
                  Qt::ConnectionType type = Qt::AutoConnection) {
  QObject::connect(
      sender, signal, form, [sender, form, handler] { (form->*handler)(sender); }, type);
}

// On this platform a window handle is the widget itself.
inline HWND HandleOf(QWidget* widget) { return reinterpret_cast<HWND>(widget); }
inline QWidget* WidgetOf(HWND handle) { return reinterpret_cast<QWidget*>(handle); }

// Shows dialog modally above every window of the program. A window kept on top
// (the log window, or the main window with "Window always on top") would
// otherwise cover the dialog that blocks it, and the program would look
// frozen. Where the dialog appears stays as its layout says.
inline int ShowModal(QDialog* dialog) {
  dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
  return dialog->exec();
}
