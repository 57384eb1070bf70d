#include "forms/FormPins.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHideEvent>
#include <QSignalMapper>
#include <QTimer>
#include <thread>
#include <utility>

#include "forms/ErrorBox.h"
#include "log/Log.h"
#include "pins/MonotonicClock.h"

TfrmPins* frmPins = nullptr;

namespace {

// Fast enough that a hand on a switch looks immediate, slow enough to cost
// next to nothing.
constexpr int PollIntervalMs = 20;

const char* LevelText(bool high) { return high ? "high" : "low"; }

}  // namespace

TfrmPins::TfrmPins(QWidget* owner)
    : TForm(owner, Qt::Window),
      tmrPoll(new QTimer(this)),
      port(new CPpdevPort),
      pinBoxes(new QSignalMapper(this)) {
  setupUi(this);
  MapPinBoxes();
  NameCheckBoxes();
  // Screen readers on Linux name a drop-down list by its label, its pop-up
  // list by its own name.
  for (QComboBox* list : findChildren<QComboBox*>())
    list->view()->setAccessibleName(list->accessibleName());
  // Qt 6.4 leaves out of the Tab chain every control on the pages of a tab
  // widget whose focus proxy is its tab bar; the tab bar takes its own place
  // in the chain without it.
  pgcTools->setFocusProxy(nullptr);
  pgcTools->setFocusPolicy(Qt::NoFocus);
  tmrPoll->setInterval(PollIntervalMs);

  ConnectEvent(btnOpen, &QPushButton::clicked, this, &TfrmPins::btnOpenClick);
  ConnectEvent(btnClose, &QPushButton::clicked, this, &TfrmPins::btnCloseClick);
  ConnectEvent(btnPulseStrobe, &QPushButton::clicked, this, &TfrmPins::btnPulseStrobeClick);
  ConnectEvent(edtHex, &QLineEdit::textEdited, this, &TfrmPins::edtHexTextEdited);
  ConnectEvent(edtHex, &QLineEdit::returnPressed, this, &TfrmPins::edtHexReturnPressed);
  ConnectEvent(tmrPoll, &QTimer::timeout, this, &TfrmPins::tmrPollTimer);
  connect(pnlConnector, &TPinConnector::OutputPinClicked, this, &TfrmPins::OutputPinClick);
  connect(pinBoxes, &QSignalMapper::mappedInt, this, &TfrmPins::OutputPinClick);

  ConnectToolEvents();
  ShowPortState();
  ShowPins();
}

TfrmPins::~TfrmPins() = default;

CLog* TfrmPins::Log() { return CSingleton<CLog>::Instance(); }

// A QButtonGroup would do the same, but it takes every box but the focused
// one out of the Tab order.
void TfrmPins::MapPinBoxes() {
  const std::pair<QAbstractButton*, int> boxes[] = {
      {chbStrobe, 1}, {chbD0, 2},        {chbD1, 3},      {chbD2, 4},        {chbD3, 5},
      {chbD4, 6},     {chbD5, 7},        {chbD6, 8},      {chbD7, 9},        {chbAck, 10},
      {chbBusy, 11},  {chbPaperOut, 12}, {chbSelect, 13}, {chbAutoFeed, 14}, {chbError, 15},
      {chbInit, 16},  {chbSelectIn, 17}};
  for (const auto& [box, number] : boxes) {
    pinBoxes->setMapping(box, number);
    if (PinNumbered(number)->IsOutput())
      connect(box, &QAbstractButton::clicked, pinBoxes, qOverload<>(&QSignalMapper::map));
  }
}

QAbstractButton* TfrmPins::BoxOf(const Pin& pin) const {
  return static_cast<QAbstractButton*>(pinBoxes->mapping(pin.number));
}

// Texts and screen-reader names come from the pin table, so they cannot
// disagree with what a box sets.
void TfrmPins::NameCheckBoxes() {
  for (const Pin& pin : SignalPins()) {
    BoxOf(pin)->setText(QStringLiteral("%1 (%2)").arg(pin.name).arg(pin.number));
    BoxOf(pin)->setAccessibleName(
        QStringLiteral("%1 pin %2 (%3)").arg(KindOf(pin)).arg(pin.number).arg(pin.name));
  }
}

void TfrmPins::UsePortForTests(std::unique_ptr<CParallelPort> device) {
  StopJobs();
  worker.reset();
  port = std::move(device);
  registers.reset();
  FillPortList();
  ShowPins();
}

void TfrmPins::hideEvent(QHideEvent* event) {
  TForm::hideEvent(event);
  // Closing the window ends what runs on the port; minimising does not.
  if (!event->spontaneous()) StopJobs();
  UpdatePolling();
}

void TfrmPins::FormShow(TObject*) {
  // Ports come and go with their drivers; the list is fresh at every showing.
  if (!registers) FillPortList();
  UpdatePolling();
}

void TfrmPins::FillPortList() {
  cmbPort->clear();
  for (const std::string& name : port->PortNames()) cmbPort->addItem(QString::fromStdString(name));
  settings.Read(iniPath);
  const int last = cmbPort->findText(QString::fromStdString(settings.Port));
  if (last >= 0) cmbPort->setCurrentIndex(last);
  ShowToolSettings();
  ShowPortState();
}

void TfrmPins::btnOpenClick(TObject*) {
  const std::string name = cmbPort->currentText().toStdString();
  if (registers || name.empty()) return;
  if (const int error = port->Open(name)) {
    ShowError("Could not open port", error);
    return;
  }
  // Only reads: whatever drives the pins now keeps driving them.
  PortRegisters read;
  if (const int error = ReadRegisters(read)) {
    port->Close();
    ShowError("Could not open port", error);
    return;
  }
  openPort = name;
  registers = read;
  worker = std::make_unique<CPortWorker>(*port);
  settings.Port = name;
  settings.Write(iniPath);
  Log()->Log("%s opened", name.c_str());
  ShowData();
  ShowPortState();
  ShowPins();
  UpdatePolling();
}

int TfrmPins::ReadRegisters(PortRegisters& read) {
  if (const int error = port->ReadData(read.data)) return error;
  if (const int error = port->ReadControl(read.control)) return error;
  return port->ReadStatus(read.status);
}

void TfrmPins::btnCloseClick(TObject*) {
  if (!registers) return;
  StopJobs();
  worker.reset();
  port->Close();
  wavPins->ClearLive();
  registers.reset();
  Log()->Log("%s closed", openPort.c_str());
  ShowData();
  ShowPortState();
  ShowPins();
  UpdatePolling();
}

void TfrmPins::OutputPinClick(int number) {
  const Pin* pin = PinNumbered(number);
  if (!registers || !pin || !pin->IsOutput()) return;
  const PortRegisters wanted = WithPinLevel(*pin, *registers, !PinLevel(*pin, *registers));
  if (pin->reg == PinRegister::Data)
    WriteData(wanted.data);
  else
    WriteControl(wanted, *pin);
  // A refused write leaves the box as the pin is, not as it was clicked.
  ShowPins();
}

int TfrmPins::Put(const OutputWrite& write) {
  if (worker && worker->Write(write)) return 0;
  switch (write.kind) {
    case OutputWrite::Kind::Data:
      return port->WriteData(write.value);
    case OutputWrite::Kind::Control:
      return port->WriteControl(write.value);
    case OutputWrite::Kind::StrobePulse:
      break;
  }
  const Pin& strobe = *PinNumbered(1);
  const PortRegisters low = WithPinLevel(strobe, *registers, false);
  if (const int error = port->WriteControl(low.control)) return error;
  std::this_thread::sleep_for(StrobeWidth);
  return port->WriteControl(WithPinLevel(strobe, *registers, true).control);
}

void TfrmPins::WriteData(std::uint8_t value) {
  if (const int error = Put({OutputWrite::Kind::Data, value})) {
    ShowError("Write error", error);
    return;
  }
  registers->data = value;
  Log()->Log("data 0x%02X", value);
  ShowData();
}

void TfrmPins::WriteControl(const PortRegisters& wanted, const Pin& changed) {
  if (const int error = Put({OutputWrite::Kind::Control, wanted.control})) {
    ShowError("Write error", error);
    return;
  }
  registers->control = wanted.control;
  Log()->Log("pin %d %s %s", changed.number, changed.name, LevelText(PinLevel(changed, wanted)));
}

void TfrmPins::btnPulseStrobeClick(TObject*) {
  if (!registers) return;
  if (const int error = Put({OutputWrite::Kind::StrobePulse})) {
    ShowError("Write error", error);
    return;
  }
  const Pin& strobe = *PinNumbered(1);
  registers->control = WithPinLevel(strobe, *registers, true).control;
  Log()->Log("pin %d %s pulse", strobe.number, strobe.name);
  ShowPins();
}

void TfrmPins::edtHexTextEdited(TObject*) {
  // Half-typed text is not wrong yet; only text that can never be a byte is.
  const QString text = edtHex->text().trimmed();
  MarkHexField(text.isEmpty() || text.compare(QLatin1String("0x"), Qt::CaseInsensitive) == 0 ||
               ParseDataByte(text).has_value());
}

void TfrmPins::edtHexReturnPressed(TObject*) {
  const std::optional<std::uint8_t> value = ParseDataByte(edtHex->text());
  MarkHexField(value.has_value());
  if (!value || !registers) return;
  WriteData(*value);
  ShowPins();
}

void TfrmPins::MarkHexField(bool valid) {
  QPalette colours = edtHex->palette();
  colours.setColor(QPalette::Base, valid ? palette().color(QPalette::Base) : QColor(255, 160, 160));
  edtHex->setPalette(colours);
}

void TfrmPins::tmrPollTimer(TObject*) {
  if (!registers) return;
  TakeWorkerResults();
  if (worker->Busy())
    FollowWorker();
  else
    PollPort();
}

void TfrmPins::PollPort() {
  std::uint8_t status;
  if (const int error = port->ReadStatus(status)) {
    btnCloseClick(tmrPoll);
    ShowError("Read error", error);
    return;
  }
  wavPins->AddLiveSample(MonotonicNow(), {registers->data, registers->control, status});
  if (status == registers->status) return;
  LogStatusChanges(status);
  registers->status = status;
  ShowPins();
}

void TfrmPins::FollowWorker() {
  const WorkerSnapshot now = worker->Snapshot();
  // Until the worker has taken up its job, its snapshot is that of the job
  // before.
  if (!now.recording && !now.pulseRunning && !now.sequenceRunning && !now.finderRunning) return;
  if (now.registers.status != registers->status) LogStatusChanges(now.registers.status);
  const bool dataChanged = now.registers.data != registers->data;
  registers = now.registers;
  if (dataChanged) ShowData();
  ShowPins();
  wavPins->AddLiveSample(MonotonicNow(), *registers);
  if (now.recording) ShowRecordingProgress(now);
  // A write the worker made for the window failed: once per failure.
  if (now.writeError && now.writeError != workerWriteError)
    ShowError("Write error", now.writeError);
  workerWriteError = now.writeError;
  if (now.sequenceRunning)
    lblSequenceState->setText(QStringLiteral("Sending step %1: 0x%2")
                                  .arg(now.sequenceStep + 1)
                                  .arg(HexText(now.sequenceByte)));
}

void TfrmPins::TakeWorkerResults() {
  std::vector<WorkerResult> results = worker->TakeResults();
  for (WorkerResult& result : results) {
    if (auto* recorded = std::get_if<Recording>(&result))
      ShowRecordingResult(std::move(*recorded));
    else if (auto* pulse = std::get_if<PulseOutcome>(&result))
      ShowPulseResult(*pulse);
    else if (auto* sequence = std::get_if<SequenceOutcome>(&result))
      ShowSequenceResult(*sequence);
    else
      ShowFinderResult(std::get<FinderOutcome>(result));
  }
  if (!results.empty()) readBack = true;
  if (!readBack || worker->Busy()) return;
  // The jobs may have left the outputs anywhere, and the status changed
  // meanwhile.
  readBack = false;
  PortRegisters read;
  if (ReadRegisters(read)) return;
  if (read.status != registers->status) LogStatusChanges(read.status);
  registers = read;
  ShowData();
  ShowPins();
  ShowToolState();
}

void TfrmPins::StopJobs() {
  if (!worker) return;
  worker->StopAll();
  if (registers) TakeWorkerResults();
}

void TfrmPins::LogStatusChanges(std::uint8_t status) const {
  PortRegisters now = *registers;
  now.status = status;
  for (const Pin& pin : SignalPins()) {
    const bool high = PinLevel(pin, now);
    if (pin.reg == PinRegister::Status && high != PinLevel(pin, *registers))
      Log()->Log("pin %d %s %s", pin.number, pin.name, LevelText(high));
  }
}

void TfrmPins::UpdatePolling() {
  if (isVisible() && registers)
    tmrPoll->start();
  else
    tmrPoll->stop();
}

void TfrmPins::ShowPortState() {
  ShowToolState();
  const bool open = registers.has_value();
  cmbPort->setEnabled(!open);
  btnOpen->setEnabled(!open && cmbPort->count() > 0);
  btnClose->setEnabled(open);
  edtHex->setEnabled(open);
  btnPulseStrobe->setEnabled(open);
  for (const Pin& pin : SignalPins()) BoxOf(pin)->setEnabled(open);
  if (open)
    lblPortState->setText(QString::fromStdString(openPort) + QStringLiteral(" open"));
  else
    lblPortState->setText(cmbPort->count() ? QStringLiteral("No port open")
                                           : QStringLiteral("No parallel port found: load the "
                                                            "drivers with sudo modprobe "
                                                            "parport_pc ppdev"));
}

void TfrmPins::ShowPins() {
  for (const Pin& pin : SignalPins())
    BoxOf(pin)->setChecked(registers && PinLevel(pin, *registers));
  pnlConnector->ShowRegisters(registers);
}

void TfrmPins::ShowData() {
  MarkHexField(true);
  if (!registers) {
    edtHex->clear();
    lblDecimal->clear();
    lblBinary->clear();
    return;
  }
  edtHex->setText(HexText(registers->data));
  lblDecimal->setText(DecimalText(registers->data));
  lblBinary->setText(BinaryText(registers->data));
}

void TfrmPins::ShowError(const char* caption, int error) {
  const std::string device = port->DevicePath(cmbPort->currentText().toStdString());
  const DWORD code = static_cast<DWORD>(error);
  ShowSystemMessage(HandleOf(this), caption, code, PortDeviceHint(device, code));
}
