// Asks which pin shows each one-bit signal of another program's VCD file
// whose names do not say: one row per signal with a list of the pins. OK is
// greyed, and says why, while two signals share a pin or none is shown.
#pragma once

#include <QDialog>
#include <functional>

#include "pins/SignalsOnPins.h"
#include "ui_SignalPinsDialog.h"

class TSignalPinsDialog : public QDialog, public Ui::TSignalPinsDialog {
  Q_OBJECT

 public:
  TSignalPinsDialog(QWidget* parent, const SignalsOnPins& guessed);

  SignalsOnPins Chosen() const;

 private:
  void ShowProblem();
};

// Gets the pins once the user chose them; never on Cancel.
using SignalPinsAnswer = std::function<void(const SignalsOnPins& chosen)>;

// Test seam: a recorder installed here answers in place of the dialog, at
// once; an empty choice stands for Cancel. An empty recorder brings back the
// dialog.
using SignalPinsRecorder = std::function<SignalsOnPins(const SignalsOnPins& guessed)>;
void SetSignalPinsRecorder(SignalPinsRecorder recorder);

// Opens the dialog, window-modal to owner, starting from guessed, and
// returns at once; answer comes when the user takes a choice.
void AskForSignalPins(QWidget* owner, const SignalsOnPins& guessed, SignalPinsAnswer answer);
