// The Pins window's Pulse tab: a byte on the data pins, or one output pin at
// its other level, for a width, and back. The session's worker times it;
// the outcome, with what was asked and what was achieved, goes to the log.
#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>

#include "pins/PinsSession.h"
#include "platform/qt/Forms.h"
#include "settings/Settings.h"
#include "ui_PulseTab.h"

class TPulseTab : public QWidget, public Ui::TPulseTab {
  Q_OBJECT

 public:
  explicit TPulseTab(QWidget* parent = nullptr);

  // Sends on the session's port from now on.
  void Use(CPinsSession* session);
  void ShowSettings(const PinsSettings& settings);
  void KeepSettings(PinsSettings& settings) const;

  void btnSendPulseClick(TObject* Sender);
  void btnSendPinPulseClick(TObject* Sender);

 signals:
  // A pulse started with the tab's settings: they are worth keeping.
  void SettingsUsed();

 private:
  std::optional<std::uint8_t> PulseByte();
  void Start(const PulseRequest& request, const QString& running);
  void ShowPulseResult(const PulseOutcome& outcome);
  void ShowState();

  CPinsSession* session = nullptr;
};
