#include "forms/FormPins.h"

#include <QAbstractItemView>
#include <QHideEvent>
#include <QShowEvent>
#include <QTimer>
#include <chrono>
#include <thread>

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

constexpr char IniSection[] = "Pins";
constexpr char IniKey[] = "Port";

const char* LevelText(bool high) { return high ? "high" : "low"; }

CLog* Log() { return CSingleton<CLog>::Instance(); }

}  // namespace

TfrmPins::TfrmPins(QWidget* owner)
    : QWidget(owner, Qt::Window), tmrPoll(new QTimer(this)), port(new CPpdevPort) {
  setupUi(this);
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
  for (const auto& [box, pin] : pinBoxes)
    if (pin->IsOutput())
      connect(box, &QCheckBox::clicked, this,
              [this, number = pin->number] { OutputPinClick(number); });
  ShowPins();
}

TfrmPins::~TfrmPins() = default;

// Texts and screen-reader names come from the pin table, so they cannot
// disagree with what a box sets.
void TfrmPins::NameCheckBoxes() {
  const std::pair<QCheckBox*, int> boxes[] = {
      {chbStrobe, 1}, {chbD0, 2},        {chbD1, 3},      {chbD2, 4},        {chbD3, 5},
      {chbD4, 6},     {chbD5, 7},        {chbD6, 8},      {chbD7, 9},        {chbAck, 10},
      {chbBusy, 11},  {chbPaperOut, 12}, {chbSelect, 13}, {chbAutoFeed, 14}, {chbError, 15},
      {chbInit, 16},  {chbSelectIn, 17}};
  for (const auto& [box, number] : boxes) {
    const Pin* pin = PinNumbered(number);
    const char* kind = pin->reg == PinRegister::Data      ? "Data"
                       : pin->reg == PinRegister::Control ? "Control"
                                                          : "Status";
    box->setText(QStringLiteral("%1 (%2)").arg(pin->name).arg(number));
    box->setAccessibleName(QStringLiteral("%1 pin %2 (%3)").arg(kind).arg(number).arg(pin->name));
    pinBoxes.emplace_back(box, pin);
  }
}

void TfrmPins::UsePortForTests(std::unique_ptr<CParallelPort> device) {
  port = std::move(device);
  registers.reset();
  FillPortList();
  ShowPins();
}

void TfrmPins::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) FormShow(this);
}

void TfrmPins::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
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
  const int last = cmbPort->findText(QString::fromStdString(LastPort()));
  if (last >= 0) cmbPort->setCurrentIndex(last);
  ShowPins();
}

std::string TfrmPins::LastPort() const {
  if (iniPath.empty()) return {};
  char name[64] = "";
  GetPrivateProfileStringA(IniSection, IniKey, "", name, sizeof name, iniPath.c_str());
  return name;
}

void TfrmPins::SaveLastPort(const std::string& name) const {
  if (!iniPath.empty())
    WritePrivateProfileStringA(IniSection, IniKey, name.c_str(), iniPath.c_str());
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
  SaveLastPort(name);
  Log()->Log("%s opened", name.c_str());
  ShowData();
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

void TfrmPins::ShowPins() {
  const bool open = registers.has_value();
  cmbPort->setEnabled(!open);
  btnOpen->setEnabled(!open && cmbPort->count() > 0);
  btnClose->setEnabled(open);
  edtHex->setEnabled(open);
  btnPulseStrobe->setEnabled(open);
  for (const auto& [box, pin] : pinBoxes) {
    box->setEnabled(open);
    box->setChecked(open && PinLevel(*pin, *registers));
  }
  pnlConnector->ShowRegisters(open ? &*registers : nullptr);
  if (open)
    lblPortState->setText(QString::fromStdString(openPort) + QStringLiteral(" open"));
  else
    lblPortState->setText(cmbPort->count() ? QStringLiteral("No port open")
                                           : QStringLiteral("No parallel port found"));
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
