/*
 * Turns the tab's controls into a PulseRequest, starts it on the session and reports in
 * lblPulseState. Both Send handlers end in Start, which learns only whether the pulse was
 * accepted. The outcome comes later through PulseFinished, and JobsChanged refreshes which buttons
 * are enabled. The session is null until Use is called and is not checked afterwards, so Use must
 * come before a click.
 */
#include "forms/PulseTab.h"

#include <QComboBox>
#include <cerrno>
#include <cstring>

#include "forms/ErrorBox.h"
#include "forms/GreyedReason.h"
#include "log/Log.h"
#include "pins/Units.h"

TPulseTab::TPulseTab(QWidget* parent) : QWidget(parent) {
  setupUi(this);
  for (const Pin& pin : SignalPins())
    if (pin.IsOutput()) cmbPulsePin->addItem(QString::fromStdString(PinText(pin)), pin.number);
  ConnectEvent(btnSendPulse, &QPushButton::clicked, this, &TPulseTab::btnSendPulseClick);
  ConnectEvent(btnSendPinPulse, &QPushButton::clicked, this, &TPulseTab::btnSendPinPulseClick);
}

// To be called once: each call adds connections, so a repeat with the same session would show and
// log an outcome twice.
void TPulseTab::Use(CPinsSession* used) {
  session = used;
  connect(session, &CPinsSession::PulseFinished, this, &TPulseTab::ShowPulseResult);
  connect(session, &CPinsSession::JobsChanged, this, &TPulseTab::ShowState);
  ShowState();
}

void TPulseTab::ShowSettings(const PinsSettings& settings) {
  // The setting is in microseconds and the box in milliseconds: 2000 is shown as 2.
  edtPulseByte->setText(QString::fromStdString(settings.PulseByte));
  spnPulseWidth->setValue(units::InMilliseconds(units::FromMicroseconds(settings.PulseWidthUs)));
}

void TPulseTab::KeepSettings(PinsSettings& settings) const {
  settings.PulseByte = edtPulseByte->text().toStdString();
  settings.PulseWidthUs = units::WholeMicroseconds(units::FromMilliseconds(spnPulseWidth->value()));
}

std::optional<std::uint8_t> TPulseTab::PulseByte() {
  const std::optional<std::uint8_t> byte = ParseDataByte(edtPulseByte->text());
  if (!byte)
    lblPulseState->setText(QStringLiteral("The byte is one or two hex digits, such as 81"));
  return byte;
}

void TPulseTab::btnSendPulseClick(TObject*) {
  const std::optional<std::uint8_t> byte = PulseByte();
  if (!byte) return;
  // Pin 0 marks a request for the whole byte: "81" becomes {0, 0x81, width}. The pin pulse below
  // does the opposite, a real pin number with byte 0.
  Start({0, *byte, units::FromMilliseconds(spnPulseWidth->value())},
        QStringLiteral("Sending 0x%1 for %2").arg(HexText(*byte), spnPulseWidth->text()));
}

void TPulseTab::btnSendPinPulseClick(TObject*) {
  Start({cmbPulsePin->currentData().toInt(), 0, units::FromMilliseconds(spnPulseWidth->value())},
        QStringLiteral("Pulsing %1 for %2").arg(cmbPulsePin->currentText(), spnPulseWidth->text()));
}

void TPulseTab::Start(const PulseRequest& request, const QString& running) {
  const int error = session->StartPulse(request);
  if (error == EBUSY)
    lblPulseState->setText(
        QStringLiteral("A pulse or a sequence runs: wait for it or stop it first"));
  else if (error)
    lblPulseState->setText(QString::fromLocal8Bit(std::strerror(error)));
  else
    lblPulseState->setText(running);
  // Only a pulse that the session accepted makes its settings worth keeping.
  if (!error) emit SettingsUsed();
}

void TPulseTab::ShowPulseResult(const PulseOutcome& outcome) {
  const std::string line = DescribePulse(outcome);
  CSingleton<CLog>::Instance()->Log("%s", line.c_str());
  lblPulseState->setText(QString::fromStdString(line));
  // The log line and the label are written first, so the outcome is on record before the error is
  // shown.
  if (outcome.error)
    ShowPortError(this, "Write error", outcome.error, session->DevicePath(session->PortName()));
}

// A greyed Send says why beside it.
void TPulseTab::ShowState() {
  const bool open = session->IsOpen();
  const bool canSend = open && !session->OutputsRun() && !session->FinderRuns();
  btnSendPulse->setEnabled(canSend);
  btnSendPinPulse->setEnabled(canSend);
  ShowGreyedReason(lblPulseState, QStringLiteral("Open a port to send pulses"), !open);
}
