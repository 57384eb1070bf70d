#include "platform/qt/Accessibility.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "platform/qt/CheckListBox.h"

namespace {

// One entry of a check list box, seen as a check box that its toggle action
// ticks or clears. Qt would show it as a list item whose action selects it.
class CheckEntryAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  CheckEntryAccessible(TCheckListBox* list, int row) : list(list), row(row) {}

  bool isValid() const override { return list && row < list->count(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return list->window()->windowHandle(); }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(list);
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }

  QString text(QAccessible::Text which) const override {
    if (which == QAccessible::Description)
      return Entry()->data(Qt::AccessibleDescriptionRole).toString();
    if (which != QAccessible::Name) return {};
    const QString name = Entry()->data(Qt::AccessibleTextRole).toString();
    return name.isEmpty() ? Entry()->text() : name;
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    const QRect place = list->visualItemRect(Entry());
    return QRect(list->viewport()->mapToGlobal(place.topLeft()), place.size());
  }
  QAccessible::Role role() const override { return QAccessible::CheckBox; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.checkable = true;
    state.checked = Entry()->checkState() == Qt::Checked;
    state.focusable = true;
    state.focused = list->hasFocus() && list->currentRow() == row;
    state.disabled = !list->isEnabled();
    state.invisible = !list->isVisible();
    return state;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                : nullptr;
  }
  QStringList actionNames() const override { return {toggleAction()}; }
  void doAction(const QString& action) override {
    if (action != toggleAction() || !list->isEnabled()) return;
    QListWidgetItem* entry = Entry();
    entry->setCheckState(entry->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QListWidgetItem* Entry() const { return list->item(row); }

  QPointer<TCheckListBox> list;
  int row;
};

// The check list box itself: a named list whose children are its entries.
class CheckListAccessible : public QAccessibleWidget {
 public:
  explicit CheckListAccessible(TCheckListBox* list) : QAccessibleWidget(list, QAccessible::List) {}
  ~CheckListAccessible() override {
    for (QAccessible::Id id : entries)
      if (id) QAccessible::deleteAccessibleInterface(id);
  }

  int childCount() const override { return List()->count(); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    if (entries.size() <= static_cast<size_t>(index)) entries.resize(index + 1);
    QAccessible::Id& id = entries[index];
    if (!id) id = QAccessible::registerAccessibleInterface(new CheckEntryAccessible(List(), index));
    return QAccessible::accessibleInterface(id);
  }
  int indexOfChild(const QAccessibleInterface* entry) const override {
    for (int index = 0; index < childCount(); ++index)
      if (child(index) == entry) return index;
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QModelIndex at = List()->indexAt(List()->viewport()->mapFromGlobal(QPoint(x, y)));
    return at.isValid() ? child(at.row()) : nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    return List()->hasFocus() ? child(List()->currentRow()) : nullptr;
  }

 private:
  TCheckListBox* List() const { return static_cast<TCheckListBox*>(widget()); }

  // Registered on first use, so that every query returns the same entry.
  mutable std::vector<QAccessible::Id> entries;
};

QAccessibleInterface* Describe(const QString& className, QObject* object) {
  if (className == QLatin1String("TCheckListBox"))
    return new CheckListAccessible(static_cast<TCheckListBox*>(object));
  // Asked class by class from the most derived: reaching plain QWidget means
  // no Qt class described it. A form of that kind is a window, not a filler.
  auto* widget = qobject_cast<QWidget*>(object);
  if (className == QLatin1String("QWidget") && widget && widget->isWindow())
    return new QAccessibleWidget(widget, QAccessible::Window);
  return nullptr;
}

}  // namespace

void InstallAccessibility() { QAccessible::installFactory(Describe); }
