#include "forms/FormPins.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHideEvent>
#include <QScreen>
#include <QSignalMapper>
#include <utility>

#include "forms/ErrorBox.h"
#include "log/Log.h"
#include "settings/SettingsSave.h"

TfrmPins* frmPins = nullptr;

namespace {

const char* LevelText(bool high) { return high ? "high" : "low"; }

}  // namespace

TfrmPins::TfrmPins(QWidget* owner, std::unique_ptr<CParallelPort> port)
    : TForm(owner, Qt::Window), session(std::move(port)), pinBoxes(new QSignalMapper(this)) {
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

  ConnectEvent(btnOpen, &QPushButton::clicked, this, &TfrmPins::btnOpenClick);
  ConnectEvent(btnClose, &QPushButton::clicked, this, &TfrmPins::btnCloseClick);
  ConnectEvent(btnPulseStrobe, &QPushButton::clicked, this, &TfrmPins::btnPulseStrobeClick);
  ConnectEvent(edtHex, &QLineEdit::textEdited, this, &TfrmPins::edtHexTextEdited);
  ConnectEvent(edtHex, &QLineEdit::returnPressed, this, &TfrmPins::edtHexReturnPressed);
  connect(pnlConnector, &TPinConnector::OutputPinClicked, this, &TfrmPins::OutputPinClick);
  connect(pinBoxes, &QSignalMapper::mappedInt, this, &TfrmPins::OutputPinClick);
  connect(cmbPort, &QComboBox::currentIndexChanged, this, &TfrmPins::ShowPortState);
  ConnectSession();

  wavPins->ShowLive(&session.LiveHistory());
  tabRecord->Use(&session, wavPins);
  tabPulse->Use(&session);
  tabSequence->Use(&session);
  tabFinder->Use(&session);
  tabDecode->Use(&decoder, wavPins);
  connect(tabRecord, &TRecordTab::SettingsUsed, this, &TfrmPins::KeepToolSettings);
  connect(tabPulse, &TPulseTab::SettingsUsed, this, &TfrmPins::KeepToolSettings);
  connect(tabSequence, &TSequenceTab::SettingsUsed, this, &TfrmPins::KeepToolSettings);
  connect(tabDecode, &TDecodeTab::SettingsUsed, this, &TfrmPins::KeepToolSettings);
  connect(wavPins, &TWaveformView::ArrangementChanged, this, &TfrmPins::KeepArrangement);
  // A recording is looked at, not driven: its traces and the Decode tab take
  // the pins' room, which comes back with the live port.
  connect(wavPins, &TWaveformView::RecordingChanged, this,
          [this] { pnlPins->setVisible(wavPins->ShownRecording() == nullptr); });
  FillPortList();
  FitScreen();
}

TfrmPins::~TfrmPins() = default;

// A laptop's screen (1280 x 720, less its panels) has no room for every
// trace at once: the window opens as tall as the screen's free area allows
// and the waveforms scroll.
void TfrmPins::FitScreen() {
  constexpr QSize kFrame{16, 48};  // what a window manager's frame takes, at most
  const QSize room = screen()->availableGeometry().size() - kFrame;
  resize(sizeHint().boundedTo(room).expandedTo(minimumSizeHint()));
  // The tools as small as they go, the waveforms the rest; the handle
  // between them moves.
  splTools->setStretchFactor(1, 1);
  splTools->setSizes({pgcTools->minimumSizeHint().height(), height()});
}

CLog* TfrmPins::Log() { return CSingleton<CLog>::Instance(); }

void TfrmPins::ConnectSession() {
  connect(&session, &CPinsSession::InputsChanged, this,
          [this](const PortRegisters& before, const PortRegisters& now) {
            LogStatusChanges(before, now);
            ShowPins();
            if (before.data != now.data) ShowData();
          });
  connect(&session, &CPinsSession::OutputsChanged, this, [this] {
    ShowData();
    ShowPins();
  });
  connect(&session, &CPinsSession::LiveMoved, wavPins, &TWaveformView::LiveMoved);
  connect(&session, &CPinsSession::JobsChanged, this, &TfrmPins::ShowPortState);
  connect(&session, &CPinsSession::PortFailed, this, &TfrmPins::ShowPortFailure);
}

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

void TfrmPins::hideEvent(QHideEvent* event) {
  TForm::hideEvent(event);
  // Closing the window ends what runs on the port; minimising does not.
  if (!event->spontaneous()) session.StopJobs();
  UpdateWatching();
}

void TfrmPins::FormShow(TObject*) {
  // Ports come and go with their drivers; the list is fresh at every showing.
  if (!session.IsOpen()) FillPortList();
  UpdateWatching();
}

// The demo port is only ever the user's own choice: never the one kept in
// the settings, never the one chosen at first, not even when it is alone.
void TfrmPins::FillPortList() {
  cmbPort->clear();
  for (const std::string& name : session.PortNames())
    cmbPort->addItem(QString::fromStdString(name == CDemoPort::Name ? CDemoPort::Title : name),
                     QString::fromStdString(name));
  settings.Read(iniPath);
  const int last = settings.Port == CDemoPort::Name
                       ? -1
                       : cmbPort->findData(QString::fromStdString(settings.Port));
  cmbPort->setCurrentIndex(last >= 0 ? last : HardwarePortCount() > 0 ? 0 : -1);
  ShowToolSettings();
  ShowPortState();
  ShowData();
  ShowPins();
}

std::string TfrmPins::ChosenPort() const { return cmbPort->currentData().toString().toStdString(); }

int TfrmPins::HardwarePortCount() const {
  int count = 0;
  for (int item = 0; item < cmbPort->count(); ++item)
    count += cmbPort->itemData(item).toString() != QLatin1String(CDemoPort::Name);
  return count;
}

void TfrmPins::btnOpenClick(TObject*) {
  const std::string name = ChosenPort();
  if (session.IsOpen() || name.empty()) return;
  if (const int error = session.Open(name)) {
    ShowError("Could not open port", error);
    return;
  }
  if (name != CDemoPort::Name) {
    settings.Port = name;
    WriteOrLogRefusal(settings, iniPath);
  }
  Log()->Log("%s opened", name.c_str());
  ShowData();
  ShowPins();
  UpdateWatching();
}

void TfrmPins::btnCloseClick(TObject*) {
  if (!session.IsOpen()) return;
  const std::string name = session.PortName();
  session.Close();
  Log()->Log("%s closed", name.c_str());
  ShowData();
  ShowPins();
}

void TfrmPins::ShowPortFailure(int error) {
  Log()->Log("%s closed", session.PortName().c_str());
  ShowData();
  ShowPins();
  ShowError("Read error", error);
}

void TfrmPins::OutputPinClick(int number) {
  const Pin* pin = PinNumbered(number);
  const std::optional<PortRegisters>& registers = session.Registers();
  if (registers && pin && pin->IsOutput()) {
    const bool high = !PinLevel(*pin, *registers);
    if (const int error = session.SetPin(number, high))
      ShowError("Write error", error);
    else if (pin->reg == PinRegister::Data)
      Log()->Log("data 0x%02X", session.Registers()->data);
    else
      Log()->Log("pin %d %s %s", pin->number, pin->name, LevelText(high));
    ShowData();
  }
  // A refused write leaves the box as the pin is, not as it was clicked.
  ShowPins();
}

void TfrmPins::btnPulseStrobeClick(TObject*) {
  if (!session.IsOpen()) return;
  if (const int error = session.PulseStrobe()) {
    ShowError("Write error", error);
  } else {
    const Pin& strobe = *PinNumbered(1);
    Log()->Log("pin %d %s pulse", strobe.number, strobe.name);
  }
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
  if (!value || !session.IsOpen()) return;
  if (const int error = session.SetData(*value)) {
    ShowError("Write error", error);
  } else {
    Log()->Log("data 0x%02X", *value);
    ShowData();
  }
  ShowPins();
}

void TfrmPins::MarkHexField(bool valid) {
  QPalette colours = edtHex->palette();
  colours.setColor(QPalette::Base, valid ? palette().color(QPalette::Base) : QColor(255, 160, 160));
  edtHex->setPalette(colours);
}

void TfrmPins::LogStatusChanges(const PortRegisters& before, const PortRegisters& now) const {
  for (const Pin& pin : SignalPins()) {
    const bool high = PinLevel(pin, now);
    if (pin.reg == PinRegister::Status && high != PinLevel(pin, before))
      Log()->Log("pin %d %s %s", pin.number, pin.name, LevelText(high));
  }
}

void TfrmPins::UpdateWatching() { session.Watch(isVisible() && session.IsOpen()); }

void TfrmPins::ShowPortState() {
  const bool open = session.IsOpen();
  cmbPort->setEnabled(!open);
  btnOpen->setEnabled(!open && cmbPort->currentIndex() >= 0);
  btnClose->setEnabled(open);
  // The finder sets every output in turn: a pin set meanwhile would be lost.
  const bool settable = open && !session.FinderRuns();
  edtHex->setEnabled(settable);
  btnPulseStrobe->setEnabled(settable);
  for (const Pin& pin : SignalPins()) BoxOf(pin)->setEnabled(pin.IsOutput() ? settable : open);
  // Writes to the data pins would not show while they are inputs.
  const std::optional<RecordSettings>& recording = session.RecordingAsked();
  pnlData->setEnabled(!(recording && recording->dataPinsAsInputs));
  if (session.FinderRuns())
    lblPortState->setText(
        QString::fromStdString(session.PortName()) +
        QStringLiteral(" open; the pins wait while the finder sets every output in turn"));
  else if (open)
    lblPortState->setText(QString::fromStdString(session.PortName()) + QStringLiteral(" open"));
  else if (HardwarePortCount() > 0)
    lblPortState->setText(QStringLiteral("No port open"));
  else
    lblPortState->setText(
        QStringLiteral("No parallel port found: load the drivers with sudo modprobe parport_pc "
                       "ppdev") +
        (cmbPort->count() ? QStringLiteral(", or choose %1 to try the window without one")
                                .arg(QLatin1String(CDemoPort::Title))
                          : QString()));
}

void TfrmPins::ShowPins() {
  const std::optional<PortRegisters>& registers = session.Registers();
  for (const Pin& pin : SignalPins())
    BoxOf(pin)->setChecked(registers && PinLevel(pin, *registers));
  pnlConnector->ShowRegisters(registers);
}

void TfrmPins::ShowData() {
  MarkHexField(true);
  const std::optional<PortRegisters>& registers = session.Registers();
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

void TfrmPins::ShowToolSettings() {
  tabRecord->ShowSettings(settings);
  tabPulse->ShowSettings(settings);
  tabSequence->ShowSettings(settings);
  tabDecode->ShowSettings(settings);
  wavPins->Arrange(
      TraceArrangement::FromText(settings.TraceOrder, settings.HiddenPins, settings.TraceHeight));
}

void TfrmPins::KeepToolSettings() {
  tabRecord->KeepSettings(settings);
  tabPulse->KeepSettings(settings);
  tabSequence->KeepSettings(settings);
  tabDecode->KeepSettings(settings);
  WriteOrLogRefusal(settings, iniPath);
}

void TfrmPins::KeepArrangement() {
  const TraceArrangement& arranged = wavPins->Arrangement();
  settings.TraceOrder = arranged.OrderText();
  settings.HiddenPins = arranged.HiddenText();
  settings.TraceHeight = arranged.height;
  WriteOrLogRefusal(settings, iniPath);
}

void TfrmPins::ShowError(const char* caption, int error) {
  ShowPortError(this, caption, error, session.DevicePath(ChosenPort()));
}
