/*
 * Lets the user type a byte sequence or fill it from a preset, then has the session send it step
 * by step. The text field is the single source: a preset merely writes its bytes there, and Start
 * parses whatever the field holds. Start reports just acceptance or refusal; the steps and the
 * outcome arrive through the session's signals. Use must be called before the buttons are clicked,
 * as the session is null until then.
 */
#include "forms/SequenceTab.h"

#include <cerrno>
#include <cstring>

#include "forms/GreyedReason.h"
#include "log/Log.h"
#include "pins/Units.h"

namespace {

// The preset list's entries after "Typed bytes", in order.
const SequencePreset Presets[] = {SequencePreset::WalkingOne, SequencePreset::WalkingZero,
                                  SequencePreset::CountUp, SequencePreset::Alternate};

QString SystemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

TSequenceTab::TSequenceTab(QWidget* parent) : QWidget(parent) {
  setupUi(this);
  // activated and textEdited fire for the user's actions only. So a preset filling the field does
  // not reset the list to row 0, and that reset does not fill the field. Signals that also fire on
  // changes by code would make the two handlers trigger each other.
  ConnectEvent(cmbPreset, qOverload<int>(&QComboBox::activated), this,
               &TSequenceTab::cmbPresetChange);
  ConnectEvent(edtSequence, &QLineEdit::textEdited, this, &TSequenceTab::edtSequenceTextEdited);
  ConnectEvent(btnStartSequence, &QPushButton::clicked, this, &TSequenceTab::btnStartSequenceClick);
  ConnectEvent(btnStopSequence, &QPushButton::clicked, this, &TSequenceTab::btnStopSequenceClick);
}

void TSequenceTab::Use(CPinsSession* used) {
  session = used;
  connect(session, &CPinsSession::SequenceProgressed, this, &TSequenceTab::ShowProgress);
  connect(session, &CPinsSession::SequenceFinished, this, &TSequenceTab::ShowSequenceResult);
  connect(session, &CPinsSession::JobsChanged, this, &TSequenceTab::ShowState);
  ShowState();
}

void TSequenceTab::ShowSettings(const PinsSettings& settings) {
  edtSequence->setText(QString::fromStdString(settings.Sequence));
  spnStep->setValue(units::InMilliseconds(units::FromMicroseconds(settings.StepUs)));
  spnRepeats->setValue(settings.Repeats);
}

void TSequenceTab::KeepSettings(PinsSettings& settings) const {
  settings.Sequence = edtSequence->text().toStdString();
  // Kept in whole microseconds, shown in milliseconds: a step of 5 ms is stored as 5000.
  settings.StepUs = units::WholeMicroseconds(units::FromMilliseconds(spnStep->value()));
  settings.Repeats = spnRepeats->value();
}

void TSequenceTab::cmbPresetChange(TObject*) {
  const int preset = cmbPreset->currentIndex();
  // Row 0 is "Typed bytes" and has no preset, hence the shift by one: row 3 takes Presets[2],
  // CountUp. Choosing row 0 leaves the text as it is.
  if (preset > 0) edtSequence->setText(SequenceText(PresetBytes(Presets[preset - 1])));
}

void TSequenceTab::edtSequenceTextEdited(TObject*) { cmbPreset->setCurrentIndex(0); }

void TSequenceTab::btnStartSequenceClick(TObject*) {
  QString refusal;
  const std::optional<std::vector<std::uint8_t>> bytes =
      ParseSequence(edtSequence->text(), refusal);
  // ParseSequence puts the reason into refusal, which is shown as it stands; nothing is sent.
  if (!bytes) {
    lblSequenceState->setText(refusal);
    return;
  }
  SequenceRequest request;
  request.bytes = *bytes;
  request.step = units::FromMilliseconds(spnStep->value());
  request.repeats = spnRepeats->value();
  const int error = session->StartSequence(request);
  if (error == EBUSY)
    lblSequenceState->setText(
        QStringLiteral("A pulse or a sequence runs: wait for it or stop it first"));
  else if (error)
    lblSequenceState->setText(SystemText(error));
  else
    lblSequenceState->setText(QStringLiteral("Starting"));
  // A refused start leaves the kept settings alone.
  if (!error) emit SettingsUsed();
}

void TSequenceTab::btnStopSequenceClick(TObject*) {
  if (session->OutputsRun()) session->StopOutputs();
}

void TSequenceTab::ShowProgress(const SequenceProgress& progress) {
  // Steps count from 0 in the session and from 1 on screen: step 0 with byte 0x01 reads "Sending
  // step 1: 0x01".
  lblSequenceState->setText(
      QStringLiteral("Sending step %1: 0x%2").arg(progress.step + 1).arg(HexText(progress.byte)));
}

void TSequenceTab::ShowSequenceResult(const SequenceOutcome& outcome) {
  CSingleton<CLog>::Instance()->Log("%s", DescribeSequence(outcome).c_str());
  // The error is tested first, so a port failure is not shown as a stop or as done. A stop with
  // stepReached 4 and byte 0x10 reads "Stopped at step 5: the pins stay at 0x10". A stop before
  // the first step has no byte to name and falls to the last branch, with 0 steps.
  if (outcome.error)
    lblSequenceState->setText(
        QStringLiteral("Stopped by the port: %1").arg(SystemText(outcome.error)));
  else if (outcome.stopped && outcome.stepsSent > 0)
    lblSequenceState->setText(QStringLiteral("Stopped at step %1: the pins stay at 0x%2")
                                  .arg(outcome.stepReached + 1)
                                  .arg(HexText(outcome.byteReached)));
  else
    lblSequenceState->setText(QStringLiteral("Done: %1 steps").arg(outcome.stepsSent));
}

void TSequenceTab::ShowState() {
  const bool open = session->IsOpen();
  btnStartSequence->setEnabled(open && !session->OutputsRun() && !session->FinderRuns());
  btnStopSequence->setEnabled(session->OutputsRun());
  ShowGreyedReason(lblSequenceState, QStringLiteral("Open a port to send a sequence"), !open);
}
