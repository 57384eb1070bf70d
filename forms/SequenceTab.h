// The Pins window's Sequence tab: bytes sent to the data pins one step time
// apart, for a number of runs or until Stop, timed by the session's worker;
// the step being sent is shown, and the outcome goes to the log.
#pragma once

#include <QWidget>

#include "pins/PinsSession.h"
#include "platform/qt/Forms.h"
#include "settings/Settings.h"
#include "ui_SequenceTab.h"

class TSequenceTab : public QWidget, public Ui::TSequenceTab {
  Q_OBJECT

 public:
  explicit TSequenceTab(QWidget* parent = nullptr);

  // Sends on the session's port from now on.
  void Use(CPinsSession* session);
  void ShowSettings(const PinsSettings& settings);
  void KeepSettings(PinsSettings& settings) const;

  void cmbPresetChange(TObject* Sender);
  void edtSequenceTextEdited(TObject* Sender);
  void btnStartSequenceClick(TObject* Sender);
  void btnStopSequenceClick(TObject* Sender);

 signals:
  // A sequence started with the tab's settings: they are worth keeping.
  void SettingsUsed();

 private:
  void ShowProgress(const SequenceProgress& progress);
  void ShowSequenceResult(const SequenceOutcome& outcome);
  void ShowState();

  CPinsSession* session = nullptr;
};
