// The main window: the port controls and the three port operations on the one
// port handle, with their status text and warning boxes. It owns the settings
// record, applies it, wires the log to the log window and opens the other
// windows from its menu.
#pragma once

#include <QMainWindow>

#include "platform/qt/Forms.h"
#include "platform/win32.h"
#include "settings/FileLocations.h"
#include "settings/Settings.h"
#include "ui_FormMain.h"

// The time-outs, in milliseconds, that the main window gives the port device
// at every open.
COMMTIMEOUTS PortTimeouts();

// The controls (cbLpt, btnOpen...), the menus and their actions are the
// Designer's, from FormMain.ui.
class TfrmMain : public TForm<QMainWindow, TfrmMain>, public Ui::TfrmMain {
  Q_OBJECT

 public:
  explicit TfrmMain(QWidget* owner);

  // The one copy of the settings; the settings dialog edits it in place.
  SettingsRecord settings;
  // The open port device; INVALID_HANDLE_VALUE while no port is open.
  HANDLE hPort;

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormDestroy(TObject* Sender);
  void actShowAboutExecute(TObject* Sender);
  void actShowSettingsExecute(TObject* Sender);
  void actShowLogExecute(TObject* Sender);
  void actShowPinsExecute(TObject* Sender);

  void btnOpenClick(TObject* Sender);
  void btnCloseClick(TObject* Sender);
  void btnWriteClick(TObject* Sender);

  // A warning box captioned caption with the system's text for the last error.
  void ShowLastError(const char* caption);
  // Replaces the status text with the printf-style formatted text, whatever
  // its length.
  void SetStatus(const char* format, ...) __attribute__((format(printf, 2, 3)));

 protected:
  bool event(QEvent* event) override;

 private:
  void FixBorder();
  // Stay-on-top from the settings, without hiding, moving or re-showing.
  void ApplyFormStyle();
  // Names the log file to the log core, or none, as the settings say.
  void ApplyLogFileChoice();

  // Where this run reads and saves its settings and appends its log.
  FileLocations files;
};

extern TfrmMain* frmMain;
