/*
 * Asks which pin each signal of a file belongs to, and passes the answer to a callback. The table
 * has a row per signal, with a pin list preset to the guess; each change runs ShowProblem, which
 * allows OK only for a usable choice. AskForSignalPins opens the dialog without waiting, or takes
 * the answer from a recorder function if one is set.
 */
#include "forms/SignalPinsDialog.h"

#include <QComboBox>
#include <QPushButton>
#include <algorithm>

#include "pins/Pins.h"

namespace {

constexpr int kSignalColumn = 0;
constexpr int kPinColumn = 1;

SignalPinsRecorder& Recorder() {
  static SignalPinsRecorder recorder;
  return recorder;
}

QComboBox* PinList(QWidget* parent, int chosen) {
  auto* list = new QComboBox(parent);
  // Data 0 stands for no pin. A guess that is not in the list also ends on this row, as findData's
  // -1 is raised to 0.
  list->addItem(QStringLiteral("Not shown"), 0);
  for (const Pin& pin : SignalPins())
    list->addItem(QString::fromStdString(PinText(pin)), pin.number);
  list->setCurrentIndex(std::max(list->findData(chosen), 0));
  return list;
}

}  // namespace

TSignalPinsDialog::TSignalPinsDialog(QWidget* parent, const SignalsOnPins& guessed)
    : QDialog(parent) {
  setupUi(this);
  tblSignals->setRowCount(static_cast<int>(guessed.size()));
  for (int row = 0; row < tblSignals->rowCount(); ++row) {
    const SignalOnPin& signalOnPin = guessed[static_cast<std::size_t>(row)];
    auto* name = new QTableWidgetItem(QString::fromStdString(signalOnPin.signal));
    // Leaves out the editable flag: Chosen reads the signal's name back from this cell, so an edit
    // would rename the signal.
    name->setFlags(Qt::ItemIsEnabled);
    tblSignals->setItem(row, kSignalColumn, name);
    QComboBox* pins = PinList(tblSignals, signalOnPin.pin);
    pins->setAccessibleName(QStringLiteral("Pin for %1").arg(name->text()));
    tblSignals->setCellWidget(row, kPinColumn, pins);
    connect(pins, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &TSignalPinsDialog::ShowProblem);
  }
  tblSignals->resizeColumnsToContents();
  connect(btnsAnswer, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(btnsAnswer, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The guess itself may be unusable, so OK must be right before the first change.
  ShowProblem();
}

SignalsOnPins TSignalPinsDialog::Chosen() const {
  SignalsOnPins chosen;
  for (int row = 0; row < tblSignals->rowCount(); ++row)
    chosen.push_back(
        {tblSignals->item(row, kSignalColumn)->text().toStdString(),
         static_cast<QComboBox*>(tblSignals->cellWidget(row, kPinColumn))->currentData().toInt()});
  return chosen;
}

void TSignalPinsDialog::ShowProblem() {
  // Only the shown signals are checked, so several rows may say "Not shown", while two signals on
  // pin 3 grey OK.
  const SignalsOnPins shown = ShownOnly(Chosen());
  QString problem;
  if (shown.empty())
    problem = QStringLiteral("Choose a pin for at least one signal.");
  else if (!EachOnItsOwnPin(shown))
    problem = QStringLiteral("Two signals are on the same pin: each pin shows one signal.");
  lblProblem->setText(problem);
  lblProblem->setVisible(!problem.isEmpty());
  btnsAnswer->button(QDialogButtonBox::Ok)->setEnabled(problem.isEmpty());
}

void SetSignalPinsRecorder(SignalPinsRecorder recorder) { Recorder() = std::move(recorder); }

void AskForSignalPins(QWidget* owner, const SignalsOnPins& guessed, SignalPinsAnswer answer) {
  if (Recorder()) {
    const SignalsOnPins chosen = Recorder()(guessed);
    // An empty list counts as a cancelled dialog: answer is not called.
    if (!chosen.empty()) answer(chosen);
    return;
  }
  auto* dialog = new TSignalPinsDialog(owner, guessed);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QDialog::accepted, dialog,
                   [dialog, answer = std::move(answer)] { answer(dialog->Chosen()); });
  // open() returns at once. Answer runs later, on OK only, so whatever it captures must live until
  // then.
  dialog->open();
}
