// The Pins window: one parallel port driven pin by pin. The eight data pins
// and the four control pins are set directly, with no strobe and no
// handshake; the five status pins are watched while the window is shown.
// Every user write and every status change goes to the program's log.
//
// Below the pins, the tool tabs (recording and its files, pulses, byte
// sequences, the connection finder), each a widget of its own, and the
// waveforms of the live levels or of a recording. The window owns no port
// and no data: the Pins session does, and the window talks to it in
// intents and hears back through its signals.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "decode/RecordingDecoder.h"
#include "pins/ParallelPort.h"
#include "pins/Pins.h"
#include "pins/PinsSession.h"
#include "pins/PortsWithDemo.h"
#include "platform/qt/Forms.h"
#include "settings/Settings.h"
#include "ui_FormPins.h"

class CLog;
class QAbstractButton;
class QSignalMapper;

class TfrmPins : public TForm<QWidget, TfrmPins>, public Ui::TfrmPins {
  Q_OBJECT

 public:
  // The ports are the kernel's ppdev driver's and the demo port, unless a
  // test gives its own.
  explicit TfrmPins(QWidget* owner,
                    std::unique_ptr<CParallelPort> port =
                        std::make_unique<CPortsWithDemo>(std::make_unique<CPpdevPort>()));
  ~TfrmPins() override;

  // The INI file that keeps this window's settings; the main window sets it
  // before it shows this window.
  std::string iniPath;

  void FormShow(TObject* Sender);
  void btnOpenClick(TObject* Sender);
  void btnCloseClick(TObject* Sender);
  void btnPulseStrobeClick(TObject* Sender);
  void edtHexTextEdited(TObject* Sender);
  void edtHexReturnPressed(TObject* Sender);
  // A data or control pin's toggle, or its pin on the connector, was clicked.
  void OutputPinClick(int number);

  CPinsSession& Session() { return session; }
  CRecordingDecoder& Decoder() { return decoder; }

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  // Maps every pin's check box to its pin number in pinBoxes, and an output
  // box's click to OutputPinClick.
  void MapPinBoxes();
  QAbstractButton* BoxOf(const Pin& pin) const;
  void NameCheckBoxes();
  void FitScreen();
  void ConnectSession();
  static CLog* Log();
  void FillPortList();
  // The port chosen in the list, by its name; empty for none.
  std::string ChosenPort() const;
  int HardwarePortCount() const;
  void LogStatusChanges(const PortRegisters& before, const PortRegisters& now) const;
  void ShowPortFailure(int error);
  // Reads the status pins while shown with a port open, and only then.
  void UpdateWatching();
  // Whether a port is open and what runs: which controls take input, and the
  // state text.
  void ShowPortState();
  // Every pin's check box and the connector, from the session's registers.
  void ShowPins();
  // The data byte in the hex field and as decimal and binary text.
  void ShowData();
  void MarkHexField(bool valid);
  // The tools' settings from and into the [Pins] keys.
  void ShowToolSettings();
  void KeepToolSettings();
  // The waveforms' arrangement into the [Pins] keys, as the user changes it.
  void KeepArrangement();
  // A warning box with the system's text for error and a line on the device
  // of the port chosen.
  void ShowError(const char* caption, int error);

  CPinsSession session;
  CRecordingDecoder decoder;
  // Each pin's check box, by pin number.
  QSignalMapper* pinBoxes;
  PinsSettings settings;
};

extern TfrmPins* frmPins;
