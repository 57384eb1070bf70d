// The log window on the offscreen platform: the bounded line store, the view
// that shows it after a timer tick, Clear and closing.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "forms/FormLog.h"
#include "log/Log.h"
#include "platform/qt/VirtualList.h"
#include "tests/support/TempFolder.h"

namespace {

std::string LineText(int number) { return "line " + std::to_string(number); }

// Lines numbered first..last, as the view should show them.
std::vector<std::string> Numbered(int first, int last) {
  std::vector<std::string> rows;
  // With first greater than last the loop does not run and the result is empty, which is how the
  // cases below describe an empty view.
  for (int number = first; number <= last; ++number) rows.push_back(LineText(number));
  return rows;
}

// What the view shows: its row count and each row's text, read through its model.
std::vector<std::string> ShownRows(const TfrmLog& form) {
  const QAbstractItemModel* model = form.ListView->model();
  std::vector<std::string> rows;
  for (int row = 0; row < model->rowCount(); ++row)
    rows.push_back(model->index(row, 0).data().toString().toStdString());
  return rows;
}

class LogWindow : public ::testing::Test {
 protected:
  void AddLines(int count) {
    // The count goes on from call to call, so line numbers are unique within a test and show the
    // order in which lines were added.
    for (int i = 0; i < count; ++i) form.AddLine(LineText(++added).c_str());
  }
  // Calls the timer's handler directly, so that a test decides when the view is updated and need
  // not wait for the timer.
  void Tick() { form.tmrUpdateTimer(form.tmrUpdate); }

  TfrmLog form{nullptr};
  int added = 0;
};

TEST_F(LogWindow, StoreKeepsTheNewestLinesUpToItsCapacity) {
  struct Step {
    enum { Add, Capacity, Clear } kind;
    int value;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int first;  // first and last line number shown; first > last: empty
    int last;
  };
  // The first line shown follows from the count: of 1100 lines a store of 1024 keeps 77 to 1100.
  // Lowering the capacity from 20 stored lines to 5 leaves 20 rows, so three more lines give 4 to
  // 23. In the case that raises it, 5 lines are left of 8, and 7 more with room for 10 give 6 to
  // 15.
  const Case cases[] = {
      {"the 1001st line drops the first", {{Step::Capacity, 1000}, {Step::Add, 1001}}, 2, 1001},
      {"1024 lines when nothing is set", {{Step::Add, 1100}}, 77, 1100},
      {"capacity 0 keeps nothing", {{Step::Capacity, 0}, {Step::Add, 5}}, 1, 0},
      {"negative means 1024",
       {{Step::Capacity, 10}, {Step::Capacity, -5}, {Step::Add, 1100}},
       77,
       1100},
      {"lowering removes nothing; each line then replaces the oldest",
       {{Step::Add, 20}, {Step::Capacity, 5}, {Step::Add, 3}},
       4,
       23},
      {"after Clear the store grows up to the lowered capacity",
       {{Step::Add, 20}, {Step::Capacity, 5}, {Step::Clear, 0}, {Step::Add, 8}},
       24,
       28},
      {"raising keeps every line and grows to the new capacity",
       {{Step::Capacity, 5}, {Step::Add, 8}, {Step::Capacity, 10}, {Step::Add, 7}},
       6,
       15},
      {"Clear empties the store", {{Step::Add, 5}, {Step::Clear, 0}}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TfrmLog window(nullptr);
    // The window has to be visible, because a tick leaves the view of a hidden one as it is.
    window.show();
    int number = 0;
    for (const Step& step : c.steps) {
      if (step.kind == Step::Capacity) window.SetCapacity(step.value);
      if (step.kind == Step::Clear) window.btnClearClick(window.btnClear);
      // The kind is part of the loop condition, so the other steps add no lines whatever their
      // value.
      for (int i = 0; step.kind == Step::Add && i < step.value; ++i)
        window.AddLine(LineText(++number).c_str());
    }
    window.tmrUpdateTimer(window.tmrUpdate);
    EXPECT_EQ(Numbered(c.first, c.last), ShownRows(window));
  }
}

TEST_F(LogWindow, ViewTakesNewLinesOnlyAtATimerTick) {
  form.show();
  AddLines(3);
  EXPECT_TRUE(ShownRows(form).empty());
  Tick();
  EXPECT_EQ(Numbered(1, 3), ShownRows(form));
  AddLines(1);
  // The fourth line is already stored, but the view keeps its old row count until the tick.
  EXPECT_EQ(3u, ShownRows(form).size());
  Tick();
  EXPECT_EQ(Numbered(1, 4), ShownRows(form));
}

TEST_F(LogWindow, TimerRunsFromConstruction) {
  form.show();
  AddLines(2);
  // Waiting runs the event loop, so here the form's own timer has to bring the lines in, without a
  // call to its handler.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ShownRows(form).size() == 2; }, 5000));
  EXPECT_EQ(Numbered(1, 2), ShownRows(form));
}

TEST_F(LogWindow, HiddenWindowKeepsStoringAndShowsTheLinesAfterTheNextTick) {
  EXPECT_FALSE(form.isVisible());
  AddLines(3);
  Tick();
  EXPECT_TRUE(ShownRows(form).empty());

  form.show();
  Tick();
  EXPECT_EQ(Numbered(1, 3), ShownRows(form));
}

TEST_F(LogWindow, ClosingHidesTheWindowKeepsItsLinesAndCallsOnLogClose) {
  struct CloseProbe {
    int calls = 0;
    void Closed() { ++calls; }
  } probe;
  form.show();
  AddLines(3);
  Tick();

  EXPECT_TRUE(form.close());
  EXPECT_FALSE(form.isVisible());
  // No handler was bound for this close, so closing must also work with OnLogClose unset.
  EXPECT_EQ(0, probe.calls);

  form.OnLogClose = TClosure<>::Bind<&CloseProbe::Closed>(&probe);
  form.show();
  AddLines(2);
  Tick();
  EXPECT_EQ(Numbered(1, 5), ShownRows(form));
  EXPECT_TRUE(form.close());
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(1, probe.calls);

  // Added while the window is closed, this line must be stored and appear after the next showing
  // along with the five before it.
  AddLines(1);
  form.show();
  Tick();
  EXPECT_EQ(Numbered(1, 6), ShownRows(form));
}

TEST_F(LogWindow, ClearEmptiesTheViewAtOnceAndLeavesTheLogFileAlone) {
  const TempFolder folder;
  const std::string path = folder / "pinlatch.log";
  CLog::ReleaseInstance();
  CLog* log = CLog::Instance();
  ASSERT_EQ(0, log->SetLogFile(path));
  log->LineSink = TClosure<const char*>::Bind<&TfrmLog::AddLine>(&form);
  form.show();
  log->Log("Application started");
  log->Log("Port %s opened", "LPT1");
  Tick();
  ASSERT_EQ(2u, ShownRows(form).size());

  QTest::mouseClick(form.btnClear, Qt::LeftButton);
  // There is no tick between the click and this check, so the button itself has to empty the view.
  EXPECT_TRUE(ShownRows(form).empty());
  // Released before the form goes out of scope, since the log's sink points to the form.
  CLog::ReleaseInstance();

  const std::string bytes = ReadWholeFile(path);
  EXPECT_EQ(2, std::count(bytes.begin(), bytes.end(), '\n'));
}

// A row holds the line exactly as logged: stamp, two spaces, message, no end.
TEST_F(LogWindow, RowShowsTheLoggedLineWithoutALineEnd) {
  CLog::ReleaseInstance();
  CLog* log = CLog::Instance();
  log->LineSink = TClosure<const char*>::Bind<&TfrmLog::AddLine>(&form);
  form.show();
  log->Log("Application started");
  CLog::ReleaseInstance();
  Tick();

  const std::vector<std::string> rows = ShownRows(form);
  ASSERT_EQ(1u, rows.size());
  // 44 characters are 23 of stamp, 2 spaces and 19 of text, which leaves no room for a line end.
  EXPECT_EQ(44u, rows[0].size());
  EXPECT_EQ("  Application started", rows[0].substr(23));
}

TEST_F(LogWindow, RowOutsideTheStoreGetsAnEmptyCaption) {
  AddLines(2);
  // Two lines make rows 0 and 1, so 2 is the first index past the end. The old caption shows
  // whether the handler really clears it or just returns.
  for (int index : {-1, 2, 100}) {
    SCOPED_TRACE(index);
    TListItem item{index, "stale"};
    form.ListViewData(form.ListView, &item);
    EXPECT_TRUE(item.Caption.isEmpty());
  }
  TListItem item{1, ""};
  form.ListViewData(form.ListView, &item);
  EXPECT_EQ("line 2", item.Caption.toStdString());
}

// The view must ask the store for the rows it paints and for no others, or a
// large store would cost a full walk per repaint.
TEST_F(LogWindow, PaintingAsksOnlyForTheRowsInView) {
  struct RowsAsked {
    TfrmLog* form;
    std::set<int> rows;
    void Data(TObject* sender, TListItem* item) {
      // Notes the row and then passes the request on, so the view still gets its text from the
      // form.
      rows.insert(item->Index);
      form->ListViewData(sender, item);
    }
  } asked{&form, {}};
  auto* model = dynamic_cast<TVirtualListModel*>(form.ListView->model());
  ASSERT_NE(nullptr, model);
  // The recorder takes the place of the form's handler in the model, and so sees each row the view
  // asks for.
  model->OnData = TClosure<TObject*, TListItem*>::Bind<&RowsAsked::Data>(&asked);

  form.SetCapacity(100000);
  AddLines(100000);
  form.show();
  Tick();
  // Rendering the form into a pixmap makes the view paint without a real screen.
  form.grab();

  // Also guards the next two lines, which may not read the ends of an empty set.
  ASSERT_FALSE(asked.rows.empty());
  EXPECT_EQ(0, *asked.rows.begin());
  // The view stands at the top, so the rows asked for start at 0. The limit leaves room for
  // different row heights yet is far below the 100000 stored lines.
  EXPECT_LT(*asked.rows.rbegin(), 100);
}

}  // namespace
