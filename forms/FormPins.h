// The Pins window: one parallel port driven pin by pin. The eight data pins
// and the four control pins are set directly, with no strobe and no
// handshake; the five status pins are watched while the window is shown.
// Every user write and every status change goes to the program's log.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "pins/ParallelPort.h"
#include "pins/Pins.h"
#include "platform/qt/Forms.h"
#include "settings/Settings.h"
#include "ui_FormPins.h"

class QAbstractButton;
class QSignalMapper;
class QTimer;

class TfrmPins : public TForm<QWidget, TfrmPins>, public Ui::TfrmPins {
  Q_OBJECT

 public:
  explicit TfrmPins(QWidget* owner);
  ~TfrmPins() override;

  // Reads the status pins while the window is shown and a port is open.
  QTimer* tmrPoll;
  // The INI file that keeps this window's settings; the main window sets it
  // before it shows this window.
  std::string iniPath;

  void FormShow(TObject* Sender);
  void btnOpenClick(TObject* Sender);
  void btnCloseClick(TObject* Sender);
  void btnPulseStrobeClick(TObject* Sender);
  void edtHexTextEdited(TObject* Sender);
  void edtHexReturnPressed(TObject* Sender);
  void tmrPollTimer(TObject* Sender);
  // A data or control pin's toggle, or its pin on the connector, was clicked.
  void OutputPinClick(int number);

  // Tests put a double of the port in place of the ppdev driver.
  void UsePortForTests(std::unique_ptr<CParallelPort> device);

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  // Maps every pin's check box to its pin number in pinBoxes, and an output
  // box's click to OutputPinClick.
  void MapPinBoxes();
  QAbstractButton* BoxOf(const Pin& pin) const;
  void NameCheckBoxes();
  void FillPortList();
  // Reads all three registers of the port just opened; 0 or the errno value.
  int ReadRegisters(PortRegisters& read);
  void WriteData(std::uint8_t value);
  void WriteControl(const PortRegisters& wanted, const Pin& changed);
  void LogStatusChanges(std::uint8_t status) const;
  // Polls while shown with a port open, and only then.
  void UpdatePolling();
  // Whether a port is open: which controls take input, and the state text.
  void ShowPortState();
  // Every pin's check box and the connector, from the registers.
  void ShowPins();
  // The data byte in the hex field and as decimal and binary text.
  void ShowData();
  void MarkHexField(bool valid);
  // A warning box with the system's text for error; the port stays as it is.
  void ShowError(const char* caption, int error);

  std::unique_ptr<CParallelPort> port;
  std::string openPort;
  // The registers as last read or written: the one state every control shows.
  // Empty while no port is open.
  std::optional<PortRegisters> registers;
  // Each pin's check box, by pin number.
  QSignalMapper* pinBoxes;
  PinsSettings settings;
};

extern TfrmPins* frmPins;
