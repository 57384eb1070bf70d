// The log window: shows the most recent log lines, oldest at the top, from a
// bounded store that the log core fills through AddLine. The list is virtual:
// a timer hands the store's line count to the view, which asks the store for
// the rows it paints, so adding a line never touches the view.
#pragma once

#include <QTimer>
#include <QWidget>
#include <atomic>
#include <deque>
#include <string>

#include "platform/Closure.h"
#include "platform/Mutex.h"
#include "platform/qt/Forms.h"
#include "ui_FormLog.h"

class TVirtualListModel;
struct TListItem;

// ListView, pnlBottom and btnClear are the Designer's, from FormLog.ui. The
// list is a one-column table view without headers: a table view keeps its
// cost per refresh independent of the row count, which a list view's layout
// does not.
class TfrmLog : public TForm<QWidget, TfrmLog>, public Ui::TfrmLog {
  Q_OBJECT

 public:
  explicit TfrmLog(QWidget* owner);

  QTimer* tmrUpdate;

  void tmrUpdateTimer(TObject* Sender);
  void ListViewData(TObject* Sender, TListItem* Item);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void btnClearClick(TObject* Sender);

  // Stores a copy of line, dropping the oldest line once the store holds more
  // than the capacity. Never touches the view.
  void AddLine(const char* line);
  // A negative n means the default. Acts from the next added line on.
  void SetCapacity(int n);

  // Called when the window is closed.
  TClosure<> OnLogClose;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  static constexpr int DefaultCapacity = 1024;

  void PlaceOnDesktopCentre();
  void StyleListView();
  void ApplyListFont();
  // Hands the store's line count to the view and repaints it; under the lock.
  void RefreshListView();

  TVirtualListModel* listModel;

  Mutex mutex;
  std::deque<std::string> lines;
  // Set and cleared under the lock, but tested before the lock is taken.
  std::atomic<bool> changed{false};
  int capacity = DefaultCapacity;
  bool listFontApplied = false;
};

extern TfrmLog* frmLog;
