#include "forms/FormLog.h"

#include <QHeaderView>
#include <QScreen>
#include <QTableView>
#include <QTimer>

#include "platform/qt/VirtualList.h"

TfrmLog* frmLog = nullptr;

namespace {

constexpr int UpdateIntervalMs = 250;

}  // namespace

TfrmLog::TfrmLog(QWidget* owner) : TForm(owner, Qt::Window | Qt::WindowStaysOnTopHint) {
  setupUi(this);
  tmrUpdate = new QTimer(this);

  listModel = new TVirtualListModel(ListView);
  listModel->OnData = TClosure<TObject*, TListItem*>::Bind<&TfrmLog::ListViewData>(this);
  ListView->setModel(listModel);
  StyleListView();
  PlaceOnDesktopCentre();

  ConnectEvent(btnClear, &QPushButton::clicked, this, &TfrmLog::btnClearClick);
  ConnectEvent(tmrUpdate, &QTimer::timeout, this, &TfrmLog::tmrUpdateTimer);
  tmrUpdate->start(UpdateIntervalMs);
}

// On the window's own face colour, rows of one fixed height, so the view never
// asks the store for a row it does not paint.
void TfrmLog::StyleListView() {
  QPalette palette = ListView->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  ListView->setPalette(palette);
  QHeaderView* rows = ListView->verticalHeader();
  rows->setMinimumSectionSize(1);
  rows->setSectionResizeMode(QHeaderView::Fixed);
  // The one column stretches to the view's width. A header left to work out its
  // own minimum measures the widest glyph of its font, milliseconds at start-up
  // for a window that may never be shown.
  ListView->horizontalHeader()->setMinimumSectionSize(1);
}

// Courier-like; any fixed font will do where Courier New is not installed.
// Loading a font takes milliseconds, so a log window that stays hidden never
// does: the font and the row height that follows it come with the first show.
void TfrmLog::ApplyListFont() {
  QFont font = ListView->font();
  font.setStyleHint(QFont::TypeWriter);
  ListView->setFont(font);
  ListView->verticalHeader()->setDefaultSectionSize(ListView->fontMetrics().height() + 2);
  listFontApplied = true;
}

void TfrmLog::showEvent(QShowEvent* event) {
  if (!listFontApplied) ApplyListFont();
  TForm::showEvent(event);
}

void TfrmLog::PlaceOnDesktopCentre() {
  const QRect desktop = screen()->virtualGeometry();
  move(desktop.center() - rect().center());
}

void TfrmLog::AddLine(const char* line) {
  ScopedLock<Mutex> lock(mutex);
  if (!lines.empty() && lines.size() >= static_cast<size_t>(capacity)) {
    // Full: the oldest line's storage takes the new text, so a full store
    // allocates nothing per line.
    std::string recycled = std::move(lines.front());
    lines.pop_front();
    recycled.assign(line);
    lines.push_back(std::move(recycled));
  } else {
    lines.emplace_back(line);
    if (lines.size() > static_cast<size_t>(capacity)) lines.pop_front();
  }
  changed = true;
}

void TfrmLog::SetCapacity(int n) { capacity = n < 0 ? DefaultCapacity : n; }

void TfrmLog::tmrUpdateTimer(TObject*) {
  if (!isVisible() || !changed) return;
  ScopedLock<Mutex> lock(mutex);
  RefreshListView();
  changed = false;
}

void TfrmLog::ListViewData(TObject*, TListItem* Item) {
  ScopedLock<Mutex> lock(mutex);
  const bool stored = Item->Index >= 0 && static_cast<size_t>(Item->Index) < lines.size();
  Item->Caption = stored ? QString::fromLocal8Bit(lines[Item->Index]) : QString();
}

void TfrmLog::btnClearClick(TObject*) {
  ScopedLock<Mutex> lock(mutex);
  std::deque<std::string>().swap(lines);
  RefreshListView();
}

// The action stays caHide: the window only hides, and its lines stay for the
// next time it is shown.
void TfrmLog::FormClose(TObject*, TCloseAction&) {
  if (OnLogClose.IsSet()) OnLogClose();
}

void TfrmLog::RefreshListView() {
  listModel->SetCount(static_cast<int>(lines.size()));
  ListView->viewport()->update();
}
