// The main window: the port controls and the three port operations on the one
// port handle, with their status text and warning boxes.
#pragma once

#include <QMainWindow>
#include <memory>

#include "platform/qt/Forms.h"
#include "platform/win32.h"

class QAction;
class QComboBox;
class QListWidget;
class QMenu;
class QMenuBar;
class QPushButton;
class QStatusBar;

namespace Ui {
class TfrmMain;
}

class TfrmMain : public QMainWindow {
  Q_OBJECT

 public:
  explicit TfrmMain(QWidget* owner);
  ~TfrmMain() override;

  QMenuBar* MainMenu;
  QMenu* miFile;
  QMenu* miSettings;
  QMenu* miHelp;
  QAction* miAbout;
  QAction* miCommonSettings;
  QAction* actShowAbout;
  QAction* actShowSettings;
  QStatusBar* StatusBar;
  QMenu* miView;
  QAction* miViewLog;
  QAction* actShowLog;
  QComboBox* cbLpt;
  QPushButton* btnOpen;
  QPushButton* btnClose;
  QListWidget* chblistValue;
  QPushButton* btnWrite;

  // The open port device; INVALID_HANDLE_VALUE while no port is open.
  HANDLE hPort;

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

  std::unique_ptr<Ui::TfrmMain> ui;
};

extern TfrmMain* frmMain;
