// What the user sees of the main window before touching it: places, captions,
// entries, the fixed border, the menus and the tab order.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <vector>

#include "forms/FormMain.h"
#include "tests/support/LogWindowStandIn.h"

namespace {

// Turns the text into a std::string, which GoogleTest prints readably when a comparison fails.
std::string Text(const QString& text) { return text.toStdString(); }

class FormMainLayoutTest : public ::testing::Test {
 protected:
  // The window is shown before each test, so that sizes and places are settled when they are
  // measured.
  void SetUp() override { form.show(); }

  // Where widget sits in the client area, the part of the window below the menu bar.
  QRect PlaceOf(const QWidget* widget) const {
    // mapTo counts from the top of the whole window, menu bar included. Taking off the bar's
    // height makes the result independent of how tall the style draws it: a control 8 pixels below
    // a bar of 22 is at 30 in the window and at 8 here.
    const QPoint topLeft = widget->mapTo(&form, QPoint(0, 0)) - QPoint(0, form.MainMenu->height());
    return QRect(topLeft, widget->size());
  }

  LogWindowStandIn logWindow;
  TfrmMain form{nullptr};
};

TEST_F(FormMainLayoutTest, ControlsSitInTheirPlaces) {
  // Places are given as left, top, width and height in the client area. The status bar starts at
  // 112 and is 19 high, so it ends at 131, the height of the client area checked in the next test.
  const std::pair<QWidget*, QRect> places[] = {
      {form.cbLpt, QRect(8, 8, 73, 21)},       {form.btnOpen, QRect(96, 6, 75, 25)},
      {form.btnClose, QRect(184, 6, 75, 25)},  {form.chblistValue, QRect(8, 55, 251, 17)},
      {form.btnWrite, QRect(184, 78, 75, 25)}, {form.StatusBar, QRect(0, 112, 267, 19)},
  };
  for (const auto& [widget, place] : places) {
    EXPECT_EQ(PlaceOf(widget), place) << Text(widget->objectName());
  }
}

TEST_F(FormMainLayoutTest, WindowHasAFixedClientAreaAndNoMaximiseBox) {
  EXPECT_EQ(Text(form.windowTitle()), "Pinlatch");
  EXPECT_EQ(form.width(), 267);
  // The menu bar is part of the form's height, so it is taken off to leave the client area.
  EXPECT_EQ(form.height() - form.MainMenu->height(), 131);
  // Equal smallest and largest sizes are what keep the user from resizing the window.
  EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "the border must not resize";
  const Qt::WindowFlags flags = form.windowFlags();
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
}

TEST_F(FormMainLayoutTest, ControlsStartWithTheirCaptionsAndEntries) {
  EXPECT_EQ(Text(form.btnOpen->text()), "Open");
  EXPECT_EQ(Text(form.btnClose->text()), "Close");
  EXPECT_EQ(Text(form.btnWrite->text()), "Write");

  EXPECT_FALSE(form.cbLpt->isEditable()) << "the port list takes no typed text";
  // The count is asserted first, so the loop does not ask for entries that are not there.
  ASSERT_EQ(form.cbLpt->count(), 4);
  for (int index = 0; index < 4; ++index)
    EXPECT_EQ(Text(form.cbLpt->itemText(index)), "LPT" + std::to_string(index + 1));
  EXPECT_EQ(form.cbLpt->currentIndex(), 0);

  ASSERT_EQ(form.chblistValue->count(), 8);
  for (int index = 0; index < 8; ++index) {
    const QListWidgetItem* item = form.chblistValue->item(index);
    EXPECT_EQ(Text(item->text()), std::to_string(index));
    EXPECT_EQ(item->checkState(), Qt::Unchecked);
    EXPECT_TRUE(item->flags() & Qt::ItemIsUserCheckable);
    // The first item has no neighbour to its left. From the second on, each must share the top of
    // the one before and begin to the right of its last column, which proves a single row without
    // fixing the widths.
    if (index > 0) {
      const QRect left = form.chblistValue->visualItemRect(form.chblistValue->item(index - 1));
      const QRect right = form.chblistValue->visualItemRect(item);
      EXPECT_EQ(right.top(), left.top()) << "item " << index << " is not in the same row";
      EXPECT_GT(right.left(), left.right()) << "item " << index << " is not right of the last";
    }
  }
  EXPECT_TRUE(form.StatusBar->currentMessage().isEmpty());
}

TEST_F(FormMainLayoutTest, EachMenuHoldsItsCommandsActionUnderItsCaption) {
  const QList<QAction*> bar = form.MainMenu->actions();
  ASSERT_EQ(bar.size(), 4);
  EXPECT_EQ(bar[0], form.miFile->menuAction());
  EXPECT_EQ(Text(form.miFile->title()), "File");
  // The File menu stands in the bar without any entries of its own.
  EXPECT_TRUE(form.miFile->actions().isEmpty());

  // The actions and captions of a case run in parallel, so entry n of one belongs to entry n of
  // the other.
  struct Case {
    QMenu* menu;
    const char* title;
    QList<QAction*> actions;
    std::vector<const char*> captions;
  };
  const Case cases[] = {{form.miView, "View", {form.actShowLog, form.actShowPins}, {"Log", "Pins"}},
                        {form.miSettings, "Configuration", {form.actShowSettings}, {"Settings"}},
                        {form.miHelp, "Help", {form.actShowAbout}, {"About"}}};
  for (int index = 0; index < 3; ++index) {
    const Case& c = cases[index];
    SCOPED_TRACE(c.title);
    // File is at index 0 of the bar and is checked above, so the three cases begin at index 1.
    EXPECT_EQ(bar[index + 1], c.menu->menuAction());
    EXPECT_EQ(Text(c.menu->title()), c.title);
    // Compares pointers, so the menu must hold the form's own actions in this order and not others
    // with the same captions.
    EXPECT_EQ(c.menu->actions(), c.actions);
    for (int entry = 0; entry < c.actions.size(); ++entry) {
      EXPECT_EQ(Text(c.actions[entry]->text()), c.captions[entry]);
      // Only that the action reaches the window is looked at here: the window's
      // own handler needs the other windows, which the whole-program tests start.
      EXPECT_TRUE(QObject::disconnect(c.actions[entry], &QAction::triggered, &form, nullptr));
    }
  }
}

TEST_F(FormMainLayoutTest, TabVisitsThePortControlsInOrder) {
  const std::vector<QWidget*> order = {form.cbLpt, form.btnOpen, form.btnClose, form.chblistValue,
                                       form.btnWrite};
  std::vector<QWidget*> visited;
  // The focus chain is a ring, so the walk ends when it is back at the port list. Other widgets in
  // the chain are passed over, and only the order of the five controls counts.
  QWidget* widget = form.cbLpt;
  do {
    if (std::find(order.begin(), order.end(), widget) != order.end()) visited.push_back(widget);
    widget = widget->nextInFocusChain();
  } while (widget != form.cbLpt);
  EXPECT_EQ(visited, order);
}

// Asks for the names through Qt's accessibility interfaces, the way a screen reader gets them. The
// buttons are announced by their captions; the port list and the bits have no caption of their own
// and need a name given to them.
TEST_F(FormMainLayoutTest, ScreenReadersAnnounceEachControlByItsCaption) {
  const std::pair<QWidget*, const char*> controls[] = {
      {form.btnOpen, "Open"}, {form.btnClose, "Close"}, {form.btnWrite, "Write"}};
  for (const auto& [control, caption] : controls) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(Text(accessible->text(QAccessible::Name)), caption);
  }
  // The name is looked up on the list that drops down from the box, not on the box itself.
  QAccessibleInterface* port = QAccessible::queryAccessibleInterface(form.cbLpt->view());
  EXPECT_EQ(Text(port->text(QAccessible::Name)), "Port");
  QAccessibleInterface* bits = QAccessible::queryAccessibleInterface(form.chblistValue);
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(Text(bits->text(QAccessible::Name)), "Data bits");
  ASSERT_EQ(bits->childCount(), 8);
  for (int bit = 0; bit < 8; ++bit) {
    QAccessibleInterface* item = bits->child(bit);
    EXPECT_EQ(item->role(), QAccessible::CheckBox) << bit;
    // The entry shows only the digit, but a screen reader is told "Bit 0" and so on, which makes
    // sense without seeing the row.
    EXPECT_EQ(Text(item->text(QAccessible::Name)), "Bit " + std::to_string(bit));
    // Parent and child must agree in both directions, as a screen reader moves through the tree
    // both ways.
    EXPECT_EQ(bits->indexOfChild(item), bit);
    EXPECT_EQ(item->parent(), bits);
  }
}

// Toggles each bit on and off again. After each step the list item and the state told to the
// screen reader are both checked, so the two cannot drift apart unnoticed.
TEST_F(FormMainLayoutTest, ScreenReadersTickEachBitThroughItsToggleAction) {
  QAccessibleInterface* bits = QAccessible::queryAccessibleInterface(form.chblistValue);
  for (int bit = 0; bit < 8; ++bit) {
    SCOPED_TRACE(bit);
    QAccessibleActionInterface* actions = bits->child(bit)->actionInterface();
    ASSERT_NE(actions, nullptr);
    // Toggling is the one action offered, so nothing else is announced for a bit.
    ASSERT_EQ(actions->actionNames(), QStringList{QAccessibleActionInterface::toggleAction()});
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(form.chblistValue->item(bit)->checkState(), Qt::Checked);
    EXPECT_TRUE(bits->child(bit)->state().checked);
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(form.chblistValue->item(bit)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(bits->child(bit)->state().checked);
  }
}

// The runs of columns in image that hold ink: pixels clearly darker than the
// background, as box frames and digits are.
std::vector<std::pair<int, int>> InkRuns(const QImage& image) {
  // Each run is its first and last column, both included. Ink in columns 3, 4, 5 and 9 gives {3,
  // 5} and {9, 9}.
  std::vector<std::pair<int, int>> runs;
  for (int x = 0; x < image.width(); ++x) {
    bool ink = false;
    // One pixel with a grey value below 220 is enough for a column to count, and the search down
    // the column stops there.
    for (int y = 0; y < image.height() && !ink; ++y) ink = qGray(image.pixel(x, y)) < 220;
    // A column directly after the last run extends it; after a gap a new run begins.
    if (ink && !runs.empty() && runs.back().second == x - 1)
      runs.back().second = x;
    else if (ink)
      runs.push_back({x, x});
  }
  return runs;
}

TEST_F(FormMainLayoutTest, EachBitsDigitSitsClearlyNearerItsOwnBoxThanTheNextBox) {
  const auto runs = InkRuns(form.chblistValue->viewport()->grab().toImage());
  // Eight bits with two runs each. A digit touching its box would merge with it and lower the
  // count, so the indices below are valid only if this holds.
  ASSERT_EQ(runs.size(), 16u) << "a box and then a digit for each bit";
  // Bit 7 has no box after it, so the loop ends at bit 6. Run 2 * bit is the box and the next run
  // its digit.
  for (size_t bit = 0; bit < 7; ++bit) {
    const auto box = runs[2 * bit], digit = runs[2 * bit + 1], nextBox = runs[2 * bit + 2];
    // The gap after the digit must be at least twice the gap before it: with 4 columns between box
    // and digit, the next box has to be 8 or more columns further on.
    EXPECT_GE(nextBox.first - digit.second, 2 * (digit.first - box.second)) << bit;
  }
}

TEST_F(FormMainLayoutTest, StatusTextOutlivesHoveringTheMenus) {
  form.SetStatus("LPT1 opened");
  // Sends the window the status tip of the action, as moving the mouse over a menu entry does.
  // Qt's main window would by default put that tip, even an empty one, in place of the message.
  form.actShowLog->showStatusText(form.MainMenu);
  EXPECT_EQ(Text(form.StatusBar->currentMessage()), "LPT1 opened");
}

}  // namespace
