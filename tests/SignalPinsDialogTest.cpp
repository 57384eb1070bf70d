// The dialog that asks which pin shows each signal of another program's
// file: it starts from the pins the names gave, and OK waits, saying why,
// until each shown signal has a pin of its own.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>

#include "forms/SignalPinsDialog.h"

namespace {

QComboBox* PinListOf(TSignalPinsDialog& dialog, int row) {
  return static_cast<QComboBox*>(dialog.tblSignals->cellWidget(row, 1));
}

void ChoosePin(TSignalPinsDialog& dialog, int row, int pin) {
  QComboBox* list = PinListOf(dialog, row);
  list->setCurrentIndex(list->findData(pin));
}

TEST(SignalPinsDialog, OkWaitsUntilEachShownSignalHasAPinOfItsOwn) {
  TSignalPinsDialog dialog(nullptr, {{"clk", 0}, {"D2", 4}, {"mosi", 0}});
  QPushButton* ok = dialog.btnsAnswer->button(QDialogButtonBox::Ok);
  EXPECT_EQ(dialog.tblSignals->item(2, 0)->text().toStdString(), "mosi");
  EXPECT_EQ(PinListOf(dialog, 1)->currentText().toStdString(), "pin 4 D2");
  EXPECT_TRUE(ok->isEnabled()) << "clk and mosi are not shown, D2 is";

  const struct {
    int row;
    int pin;
    bool okEnabled;
    const char* problem;
  } steps[] = {
      {0, 4, false, "Two signals are on the same pin: each pin shows one signal."},
      {0, 11, true, ""},
      {1, 0, true, ""},
      {0, 0, false, "Choose a pin for at least one signal."},
      {2, 17, true, ""},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.problem);
    ChoosePin(dialog, step.row, step.pin);
    EXPECT_EQ(ok->isEnabled(), step.okEnabled);
    EXPECT_EQ(dialog.lblProblem->text().toStdString(), step.problem);
  }
  const SignalsOnPins chosen = dialog.Chosen();
  ASSERT_EQ(chosen.size(), 3u);
  EXPECT_EQ(chosen[2].signal, "mosi");
  EXPECT_EQ(chosen[2].pin, 17);
  EXPECT_EQ(chosen[0].pin, 0);
}

}  // namespace
