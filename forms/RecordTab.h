// The Pins window's Record tab: a recording of the chosen length, at once or
// on a trigger with a pre-trigger part, made by the session's worker; its
// figures and log line; saving it as VCD or CSV, opening a saved one, and
// back to the live levels. The waveform view below the tabs shows what this
// tab chooses.
#pragma once

#include <QWidget>

#include "forms/WaveformView.h"
#include "pins/PinsSession.h"
#include "platform/qt/Forms.h"
#include "settings/Settings.h"
#include "ui_RecordTab.h"

class TRecordTab : public QWidget, public Ui::TRecordTab {
  Q_OBJECT

 public:
  explicit TRecordTab(QWidget* parent = nullptr);

  // Records the session's port, and shows in view, from now on.
  void Use(CPinsSession* session, TWaveformView* view);
  void ShowSettings(const PinsSettings& settings);
  void KeepSettings(PinsSettings& settings) const;

  void btnRecordClick(TObject* Sender);
  void btnStopRecordingClick(TObject* Sender);
  void btnSaveRecordingClick(TObject* Sender);
  void btnOpenRecordingClick(TObject* Sender);
  void btnLiveClick(TObject* Sender);
  void chbDataInputsClick(TObject* Sender);
  void cmbTriggerChange(TObject* Sender);

 signals:
  // A recording started with the tab's settings, or pins were chosen for a
  // file's signals: they are worth keeping.
  void SettingsUsed();

 private:
  RecordSettings SettingsFromControls() const;
  // The trigger pins: the status pins, and the data pins while they are to
  // be inputs.
  void FillTriggerPins();
  void ShowProgress(const RecordingProgress& progress);
  void ShowMade(SharedRecording made);
  // Opens a recording file; another program's puts its signals on chosen's
  // pins when they are for its signals.
  void OpenFile(const QString& path, const SignalsOnPins& chosen);
  void ShowOpened(const OpenResult& result, const QString& path);
  // Asks for the pins of another program's file, then opens it with them.
  void ChoosePins(const QString& path, const SignalsOnPins& guessed);
  // Saving or opening runs on the session's store while the window answers;
  // the tab shows its progress and Cancel, and goes on once it has ended.
  void WaitForFileWork();
  void ShowState();

  // Where the file dialogs start: the folder of the last recording saved or
  // opened.
  QString recordingFolder;
  CPinsSession* session = nullptr;
  TWaveformView* view = nullptr;
  // The pins last chosen for another program's signals, as [Pins] keeps them.
  String vcdSignalPins;
};
