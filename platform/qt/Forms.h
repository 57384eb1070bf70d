// What the windows need of the class library beyond Qt itself: the sender type
// of event handlers and their binding to signals, the close action, the base
// that raises a window's own events, and the window handle that Win32 calls
// such as MessageBoxA take for an owner window.
//
// How a form's events are reached: a window names a handler after its event
// (FormCreate, FormShow, FormCloseQuery, FormClose, FormDestroy), as a public
// member, and binds it nowhere. TForm, the base of each window, turns Qt's
// show and close events into FormShow, FormCloseQuery and FormClose;
// TApplication::CreateForm raises FormCreate once the window is constructed
// and FormDestroy when the application lets the window go. A handler that a
// window does not declare is skipped: formevents finds out which it has.
#pragma once

#include <QCloseEvent>
#include <QObject>
#include <QShowEvent>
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

namespace formevents {

template <class Form, class Raise>
auto CallIfDeclared(Form* form, Raise raise, int) -> decltype(raise(form), void()) {
  raise(form);
}
template <class Form, class Raise>
void CallIfDeclared(Form*, Raise, long) {}

// Calls raise(form) when it compiles, that is when the form declares the
// handler that raise calls; does nothing otherwise.
template <class Form, class Raise>
void IfDeclared(Form* form, Raise raise) {
  CallIfDeclared(form, raise, 0);
}

template <class Form>
void RaiseCreate(Form* form) {
  IfDeclared(form, [](auto* f) -> decltype(f->FormCreate(f)) { f->FormCreate(f); });
}
template <class Form>
void RaiseShow(Form* form) {
  IfDeclared(form, [](auto* f) -> decltype(f->FormShow(f)) { f->FormShow(f); });
}
template <class Form>
void RaiseCloseQuery(Form* form, bool& CanClose) {
  IfDeclared(form, [&](auto* f) -> decltype(f->FormCloseQuery(f, CanClose)) {
    f->FormCloseQuery(f, CanClose);
  });
}
template <class Form>
void RaiseClose(Form* form, TCloseAction& Action) {
  IfDeclared(form, [&](auto* f) -> decltype(f->FormClose(f, Action)) { f->FormClose(f, Action); });
}
template <class Form>
void RaiseDestroy(Form* form) {
  IfDeclared(form, [](auto* f) -> decltype(f->FormDestroy(f)) { f->FormDestroy(f); });
}

}  // namespace formevents

// The base of a window Form over the Qt widget class Widget (QWidget,
// QMainWindow, QDialog): class TfrmLog : public TForm<QWidget, TfrmLog>.
template <class Widget, class Form>
class TForm : public Widget {
 public:
  using Widget::Widget;

 protected:
  void showEvent(QShowEvent* event) override {
    Widget::showEvent(event);
    // The system's own showings (a restore from minimised) are no show event
    // of the form's.
    if (!event->spontaneous()) formevents::RaiseShow(AsForm());
  }

  // The close query may refuse; then the close event may keep the window
  // (caNone). Any other action closes it, which for every window but the main
  // one only hides it.
  void closeEvent(QCloseEvent* event) override {
    bool CanClose = true;
    formevents::RaiseCloseQuery(AsForm(), CanClose);
    TCloseAction Action = caHide;
    if (CanClose) formevents::RaiseClose(AsForm(), Action);
    if (!CanClose || Action == caNone) return event->ignore();
    Widget::closeEvent(event);
  }

 private:
  Form* AsForm() { return static_cast<Form*>(this); }
};

// On this platform a window handle is the widget itself.
inline HWND HandleOf(QWidget* widget) { return reinterpret_cast<HWND>(widget); }
inline QWidget* WidgetOf(HWND handle) { return reinterpret_cast<QWidget*>(handle); }
