#include "forms/FormPins.h"

#include <QAbstractItemView>
#include <QHideEvent>
#include <QSignalMapper>
#include <QTimer>
#include <chrono>
#include <thread>
#include <utility>

#include "forms/ErrorBox.h"
#include "log/Log.h"

TfrmPins* frmPins = nullptr;

namespace {

// Fast enough that a hand on a switch looks immediate, slow enough to cost
// next to nothing.
constexpr int PollIntervalMs = 20;

// How long Pulse STROBE holds pin 1 low: a latch needs nanoseconds, but the
// optocouplers of many hobby boards need tens of microseconds.
constexpr std::chrono::microseconds StrobePulse{100};

const char* LevelText(bool high) { return high ? "high" : "low"; }

CLog* Log() { return CSingleton<CLog>::Instance(); }

}  // namespace

TfrmPins::TfrmPins(QWidget* owner)
    : TForm(owner, Qt::Window),
      tmrPoll(new QTimer(this)),
      port(new CPpdevPort),
      pinBoxes(new QSignalMapper(this)) {
  setupUi(this);
  MapPinBoxes();
  NameCheckBoxes();
  // Screen readers on Linux name the drop-down list by its label, its
  // pop-up list by its own name.
  cmbPort->view()->setAccessibleName(cmbPort->accessibleName());
  tmrPoll->setInterval(PollIntervalMs);

  ConnectEvent(btnOpen, &QPushButton::clicked, this, &TfrmPins::btnOpenClick);
  ConnectEvent(btnClose, &QPushButton::clicked, this, &TfrmPins::btnCloseClick);
  ConnectEvent(btnPulseStrobe, &QPushButton::clicked, this, &TfrmPins::btnPulseStrobeClick);
  ConnectEvent(edtHex, &QLineEdit::textEdited, this, &TfrmPins::edtHexTextEdited);
  ConnectEvent(edtHex, &QLineEdit::returnPressed, this, &TfrmPins::edtHexReturnPressed);
  ConnectEvent(tmrPoll, &QTimer::timeout, this, &TfrmPins::tmrPollTimer);
  connect(pnlConnector, &TPinConnector::OutputPinClicked, this, &TfrmPins::OutputPinClick);
  connect(pinBoxes, &QSignalMapper::mappedInt, this, &TfrmPins::OutputPinClick);
  ShowPortState();
  ShowPins();
}

TfrmPins::~TfrmPins() = default;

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
  port = std::move(device);
  registers.reset();
  FillPortList();
  ShowPins();
}

void TfrmPins::hideEvent(QHideEvent* event) {
  TForm::hideEvent(event);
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
  port->Close();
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

void TfrmPins::WriteData(std::uint8_t value) {
  if (const int error = port->WriteData(value)) {
    ShowError("Write error", error);
    return;
  }
  registers->data = value;
  Log()->Log("data 0x%02X", value);
  ShowData();
}

void TfrmPins::WriteControl(const PortRegisters& wanted, const Pin& changed) {
  if (const int error = port->WriteControl(wanted.control)) {
    ShowError("Write error", error);
    return;
  }
  registers->control = wanted.control;
  Log()->Log("pin %d %s %s", changed.number, changed.name, LevelText(PinLevel(changed, wanted)));
}

void TfrmPins::btnPulseStrobeClick(TObject*) {
  if (!registers) return;
  const Pin& strobe = *PinNumbered(1);
  const PortRegisters low = WithPinLevel(strobe, *registers, false);
  const PortRegisters high = WithPinLevel(strobe, *registers, true);
  int error = port->WriteControl(low.control);
  if (!error) {
    registers->control = low.control;
    std::this_thread::sleep_for(StrobePulse);
    error = port->WriteControl(high.control);
  }
  if (!error) {
    registers->control = high.control;
    Log()->Log("pin %d %s pulse", strobe.number, strobe.name);
  }
  ShowPins();
  if (error) ShowError("Write error", error);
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
  std::uint8_t status;
  if (const int error = port->ReadStatus(status)) {
    btnCloseClick(tmrPoll);
    ShowError("Read error", error);
    return;
  }
  if (status == registers->status) return;
  LogStatusChanges(status);
  registers->status = status;
  ShowPins();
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
                                           : QStringLiteral("No parallel port found"));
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
  ShowSystemMessage(HandleOf(this), caption, static_cast<DWORD>(error));
}
