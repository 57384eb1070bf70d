#include "platform/qt/CheckListBox.h"

#include <QAccessible>
#include <QApplication>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Draws each entry's caption right beside its own check box and leaves the
// rest of the column empty, so that in a row of entries every caption clearly
// belongs to the box on its left, not to the next one.
class CheckEntryDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem entry(option);
    initStyleOption(&entry, index);
    const QStyle* style = entry.widget ? entry.widget->style() : QApplication::style();
    const QString caption = entry.text;
    // Background, selection, check box and focus where the style puts them,
    // which is also where a click ticks the box.
    entry.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &entry, painter, entry.widget);
    const QRect box =
        style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &entry, entry.widget);
    QRect captionRect = entry.rect;
    captionRect.setLeft(box.right() + 1 + kCaptionGap);
    const bool selected = entry.state & QStyle::State_Selected;
    style->drawItemText(painter, captionRect, Qt::AlignLeft | Qt::AlignVCenter, entry.palette,
                        entry.state & QStyle::State_Enabled, caption,
                        selected ? QPalette::HighlightedText : QPalette::Text);
  }

  // Every entry fills its column when the list sets a grid.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto* list = qobject_cast<const QListView*>(option.widget);
    if (list && list->gridSize().isValid()) return list->gridSize();
    return QStyledItemDelegate::sizeHint(option, index);
  }

 private:
  static constexpr int kCaptionGap = 2;
};

}  // namespace

TCheckListBox::TCheckListBox(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new CheckEntryDelegate(this));
  connect(this, &QListWidget::itemChanged, this, &TCheckListBox::AnnounceCheckState);
}

void TCheckListBox::AnnounceCheckState(QListWidgetItem* item) {
  if (!QAccessible::isActive()) return;
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(this);
  QAccessibleInterface* entry = list ? list->child(row(item)) : nullptr;
  if (!entry) return;
  QAccessible::State changed;
  changed.checked = true;
  QAccessibleStateChangeEvent event(entry, changed);
  QAccessible::updateAccessibility(&event);
}
