// The settings dialog driven as the user drives it: what it shows for a stored
// record, and what reaches the record for each way of closing it.
#include <gtest/gtest.h>

#include <QStyleOptionButton>
#include <QTabBar>
#include <QTest>
#include <functional>

#include "forms/FormSettings.h"
#include "tests/support/ModalDialog.h"
#include "tests/support/SettingsRecords.h"

namespace {

// A record whose geometry fields hold values the dialog must not touch.
SettingsRecord Stored(std::uint32_t maxUiLogLines, bool alwaysOnTop = false,
                      bool logToFile = false) {
  // The four geometry numbers all differ, so a dialog that reset or swapped any of them would fail
  // the comparison of whole records at the end of a test.
  return {-7, 31, 412, 523, true, alwaysOnTop, logToFile, maxUiLogLines};
}

// ---- What a user does ----------------------------------------------------------

void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

// A check box takes clicks on its box and caption only, not on empty space.
void Click(QCheckBox* box) {
  // This overload takes a box passed with its own type. Through a plain QWidget pointer the other
  // overload would run and click the middle of the widget, which may be empty space. The style is
  // asked for the clickable area because its size and place depend on the style in use.
  QStyleOptionButton option;
  option.initFrom(box);
  const QRect clickable = box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box);
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, clickable.center());
}

void ShowPage(QTabWidget* pages, QWidget* page) {
  QTabBar* tabs = pages->tabBar();
  // tabRect is in the coordinates of the tab bar, so the click goes to the bar and not to the tab
  // widget. The page must belong to pages, as indexOf gives -1 for any other and there would be no
  // tab to click.
  QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier,
                    tabs->tabRect(pages->indexOf(page)).center());
}

// Walks the list to the entry with the arrow keys, one entry per key press; an
// entry already shown is left and chosen again.
void Pick(QComboBox* list, const QString& entry) {
  const int target = list->findText(entry);
  // A failed ASSERT leaves Pick alone, not the test that called it. It also keeps a target of -1
  // out of the loops below.
  ASSERT_GE(target, 0) << entry.toStdString();
  list->setFocus();
  // Stepping off the entry and back makes a real choice of it, which the loops alone would not
  // since they have nothing to do at the target. Entry 0 has none above it, so the step goes down
  // to 1 and the last loop comes back up. Any other target steps up, and the first loop comes back
  // down.
  if (list->currentIndex() == target) QTest::keyClick(list, target > 0 ? Qt::Key_Up : Qt::Key_Down);
  while (list->currentIndex() < target) QTest::keyClick(list, Qt::Key_Down);
  while (list->currentIndex() > target) QTest::keyClick(list, Qt::Key_Up);
}

// One dialog serves all the showings within a test, which lets a test check what carries over from
// one showing to the next. Each test gets a new dialog.
class SettingsDialog : public ::testing::Test {
 protected:
  // Shows the dialog on record as the main window does.
  void ShowOn(SettingsRecord& record, const std::function<void()>& userActions) {
    // The dialog keeps a pointer to the record, not a copy, so Apply writes straight into the
    // caller's variable. The record must outlive the showing.
    dialog.appSettings = &record;
    RunModal(dialog, userActions);
  }

  // There is no parent widget, so the fixture alone owns the dialog.
  TfrmSettings dialog{nullptr};
};

// ---- Showing the stored capacity -------------------------------------------------

struct CapacityCase {
  std::uint32_t stored;
  const char* shown;
};
// GoogleTest finds this function by the namespace of its argument, so it has to stay in the same
// namespace as the struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const CapacityCase& c, std::ostream* out) {
  *out << c.stored << " shown as " << c.shown;
}

class SettingsDialogCapacity : public SettingsDialog,
                               public ::testing::WithParamInterface<CapacityCase> {};

// What the list shows and what is stored may differ. A stored 150 shows as 200, the first entry
// not below it, and a value above all entries, such as 20000, shows as the last one. Apply without
// a pick must then write back 150 or 20000, not the entry shown.
TEST_P(SettingsDialogCapacity, ShowsTheFirstEntryThatHoldsItAndApplyKeepsTheStoredValue) {
  const SettingsRecord before = Stored(GetParam().stored);
  SettingsRecord record = before;
  ShowOn(record, [&] {
    EXPECT_EQ(dialog.cmbMaxUiLogLines->currentText(), GetParam().shown);
    EXPECT_EQ(dialog.editedSettings, before);
    Click(dialog.btnApply);
  });
  EXPECT_EQ(record, before);
}

// The pairs 100 and 101, and 5001 and 10000, sit on the edges between entries: an exact match
// keeps its own entry and one more moves to the next. The two negative INI values are huge as
// unsigned numbers, so they show the last entry and not the first.
INSTANTIATE_TEST_SUITE_P(
    StoredValues, SettingsDialogCapacity,
    ::testing::Values(CapacityCase{0, "100"}, CapacityCase{1, "100"}, CapacityCase{100, "100"},
                      CapacityCase{101, "200"}, CapacityCase{150, "200"},
                      CapacityCase{1000, "1000"}, CapacityCase{5001, "10000"},
                      CapacityCase{10000, "10000"}, CapacityCase{20000, "10000"},
                      // What the INI file's -5 and -2147483648 become in the record.
                      CapacityCase{4294967291u, "10000"}, CapacityCase{0x80000000u, "10000"}));

// ---- Choosing and applying ---------------------------------------------------------

TEST_F(SettingsDialog, ApplyStoresTheLastPickedEntry) {
  SettingsRecord record = Stored(1000);
  ShowOn(record, [&] {
    // From 1000 the first pick walks up the list to 100 and the second walks down past 1000 to
    // 5000. None of the entries passed on the way may reach the record.
    Pick(dialog.cmbMaxUiLogLines, "100");
    Pick(dialog.cmbMaxUiLogLines, "5000");
    Click(dialog.btnApply);
  });
  SettingsRecord expected = Stored(5000);
  EXPECT_EQ(record, expected);
}

// The stored 150 already shows as 200, so the text in the list does not change. The act of
// choosing is what counts: here Apply must store 200, while without a pick it keeps 150.
TEST_F(SettingsDialog, PickingTheEntryAlreadyShownStoresItsValue) {
  SettingsRecord record = Stored(150);
  ShowOn(record, [&] {
    Pick(dialog.cmbMaxUiLogLines, "200");
    Click(dialog.btnApply);
  });
  EXPECT_EQ(record.MaxUiLogLines, 200u);
}

struct BoxCase {
  bool alwaysOnTop;
  bool logToFile;
  bool clickAlwaysOnTop;
  bool clickLogToFile;
};
void PrintTo(const BoxCase& c, std::ostream* out) {
  *out << "stored AlwaysOnTop=" << c.alwaysOnTop << " LogToFile=" << c.logToFile
       << ", clicked AlwaysOnTop=" << c.clickAlwaysOnTop << " LogToFile=" << c.clickLogToFile;
}

class SettingsDialogBoxes : public SettingsDialog, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(SettingsDialogBoxes, ApplyStoresEachBoxInItsOwnFieldOnly) {
  const BoxCase& box = GetParam();
  SettingsRecord record = Stored(500, box.alwaysOnTop, box.logToFile);
  ShowOn(record, [&] {
    // The order follows the pages. A new dialog opens on the logging page, so that box can be
    // clicked at once, but the other one is on TabSheet1 and has to be brought into view first.
    if (box.clickLogToFile) Click(dialog.chbLogToFile);
    ShowPage(dialog.pcGeneral, dialog.TabSheet1);
    if (box.clickAlwaysOnTop) Click(dialog.chbAlwaysOnTop);
    Click(dialog.btnApply);
  });
  // A click toggles, so the expected value is the stored one compared for inequality with the
  // click. Stored true and clicked gives false, and stored true without a click stays true.
  const SettingsRecord expected =
      Stored(500, box.alwaysOnTop != box.clickAlwaysOnTop, box.logToFile != box.clickLogToFile);
  EXPECT_EQ(record, expected);
}

// The cases start from different stored pairs, so a handler that wrote to the wrong field, or set
// a box instead of toggling it, would be seen. The last case clicks nothing and must keep both
// ticks.
INSTANTIATE_TEST_SUITE_P(
    Clicks, SettingsDialogBoxes,
    ::testing::Values(BoxCase{false, false, false, true}, BoxCase{true, false, false, true},
                      BoxCase{true, true, false, true}, BoxCase{false, false, true, false},
                      BoxCase{true, false, true, false}, BoxCase{false, true, true, true},
                      BoxCase{true, true, false, false}));

// ---- Closing without Apply ------------------------------------------------------------

struct CloseCase {
  const char* description;
  // The dialog is passed in when the action runs, because the parameter values are built before
  // any fixture, and so any dialog, exists.
  std::function<void(TfrmSettings&)> close;
};
void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.description; }

class SettingsDialogClosed : public SettingsDialog,
                             public ::testing::WithParamInterface<CloseCase> {};

TEST_P(SettingsDialogClosed, LeavesTheRecordAndTheNextShowingAsTheyWere) {
  const SettingsRecord before = Stored(1000, false, true);
  SettingsRecord record = before;
  ShowOn(record, [&] {
    Click(dialog.chbLogToFile);
    Pick(dialog.cmbMaxUiLogLines, "5000");
    ShowPage(dialog.pcGeneral, dialog.TabSheet1);
    Click(dialog.chbAlwaysOnTop);
    // This proves that the click landed. Otherwise the unticked box in the second showing would
    // say nothing about discarded edits.
    ASSERT_TRUE(dialog.chbAlwaysOnTop->isChecked());
    GetParam().close(dialog);
  });
  EXPECT_EQ(record, before);

  // The same dialog opens again on the same record. Its controls and working copy must be loaded
  // afresh, and the Apply at the end shows that no abandoned edit was kept to be written later.
  ShowOn(record, [&] {
    EXPECT_FALSE(dialog.chbAlwaysOnTop->isChecked());
    EXPECT_TRUE(dialog.chbLogToFile->isChecked());
    EXPECT_EQ(dialog.cmbMaxUiLogLines->currentText(), "1000");
    EXPECT_EQ(dialog.editedSettings, before);
    Click(dialog.btnApply);
  });
  EXPECT_EQ(record, before);
}

// The last argument turns the description into part of the test name, so descriptions may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Ways, SettingsDialogClosed,
    ::testing::Values(CloseCase{"Cancel", [](TfrmSettings& d) { Click(d.btnCancel); }},
                      CloseCase{"CloseBox", [](TfrmSettings& d) { d.close(); }},
                      CloseCase{"Escape",
                                [](TfrmSettings& d) { QTest::keyClick(&d, Qt::Key_Escape); }}),
    [](const auto& info) { return std::string(info.param.description); });

TEST_F(SettingsDialog, EnterNeitherAppliesNorCloses) {
  const SettingsRecord before = Stored(1000);
  SettingsRecord record = before;
  ShowOn(record, [&] {
    Click(dialog.chbLogToFile);
    // A QDialog normally passes Enter on to a default button, and a focused push button can become
    // that one. So the key is tried on a box and on both buttons.
    for (QWidget* focus :
         {static_cast<QWidget*>(dialog.chbLogToFile), static_cast<QWidget*>(dialog.btnApply),
          static_cast<QWidget*>(dialog.btnCancel)}) {
      focus->setFocus();
      QTest::keyClick(focus, Qt::Key_Return);
      EXPECT_TRUE(dialog.isVisible()) << focus->objectName().toStdString();
    }
    // Checked while the dialog is still open, so that the Cancel below cannot be what kept the
    // record unchanged.
    EXPECT_EQ(record, before);
    Click(dialog.btnCancel);
  });
  EXPECT_EQ(record, before);
}

// ---- Loading -------------------------------------------------------------------------

// Each showing flips boxes that the last one left ticked or clear, which raises
// their click handler while the controls are loaded.
TEST_F(SettingsDialog, LoadingTheControlsLeavesTheWorkingCopyAsStored) {
  // None of the capacities 150, 20000, 0 and 4294967291 is an entry of the list. If selecting the
  // entry to show counted as a pick, the working copy would no longer equal the stored record.
  for (const SettingsRecord& stored :
       {Stored(150, true, false), Stored(150, false, true), Stored(20000, true, true),
        Stored(0, false, false), Stored(4294967291u, false, true)}) {
    SettingsRecord record = stored;
    ShowOn(record, [&] {
      EXPECT_EQ(dialog.chbAlwaysOnTop->isChecked(), stored.AlwaysOnTop);
      EXPECT_EQ(dialog.chbLogToFile->isChecked(), stored.LogToFile);
      EXPECT_EQ(dialog.editedSettings, stored);
      Click(dialog.btnCancel);
    });
  }
}

// The page belongs to the dialog object and not to the record, so it is kept after Cancel as well
// as after Apply.
TEST_F(SettingsDialog, OpensOnLoggingFirstAndThenOnThePageLastChosen) {
  SettingsRecord record = Stored(1000);
  ShowOn(record, [&] {
    EXPECT_EQ(dialog.pcGeneral->currentWidget(), dialog.pcLogging);
    ShowPage(dialog.pcGeneral, dialog.TabSheet1);
    Click(dialog.btnCancel);
  });
  ShowOn(record, [&] {
    EXPECT_EQ(dialog.pcGeneral->currentWidget(), dialog.TabSheet1);
    ShowPage(dialog.pcGeneral, dialog.pcLogging);
    Click(dialog.btnApply);
  });
  ShowOn(record, [&] {
    EXPECT_EQ(dialog.pcGeneral->currentWidget(), dialog.pcLogging);
    Click(dialog.btnCancel);
  });
}

TEST_F(SettingsDialog, StartsWithoutARecordAndApplyThenOnlyCloses) {
  EXPECT_EQ(dialog.appSettings, nullptr);
  // RunModal is called directly, because ShowOn would set a record. With none to write to, Apply
  // still ends the dialog, with the result Rejected.
  EXPECT_EQ(RunModal(dialog, [&] { Click(dialog.btnApply); }), QDialog::Rejected);
}

}  // namespace
