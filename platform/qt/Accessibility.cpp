#include "platform/qt/Accessibility.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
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

// A drop-down list, named by its own accessible name with its current entry as
// its value and its read-only text, which is where AT-SPI carries a value that
// is not a number. Qt on Linux names one by its current entry ("LPT1"), so a
// screen reader would never say what the list is for; one without a name of
// its own is still named by its entry. Its pop-up list is its one child, and
// showing it is its action.
class ComboAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit ComboAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text which) const override {
    const QString name = Box()->accessibleName();
    if (which == QAccessible::Value || (which == QAccessible::Name && name.isEmpty()))
      return Box()->currentText();
    if (which == QAccessible::Name) return name;
    return QAccessibleWidget::text(which);
  }
  int childCount() const override { return 1; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 ? QAccessible::queryAccessibleInterface(Box()->view()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child && child->object() == Box()->view() ? 0 : -1;
  }

  QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
  void doAction(const QString& action) override {
    if (action != showMenuAction() && action != pressAction()) return;
    if (Box()->view()->isVisible())
      Box()->hidePopup();
    else
      Box()->showPopup();
  }

  // The current entry as text that can be read but not selected or edited.
  QString text(int startOffset, int endOffset) const override {
    return Box()->currentText().mid(startOffset, endOffset - startOffset);
  }
  int characterCount() const override { return static_cast<int>(Box()->currentText().size()); }
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  void selection(int, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
  }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
    return {};
  }

 private:
  QComboBox* Box() const { return static_cast<QComboBox*>(widget()); }
};

// A check box whose Toggle action does what a click does. Qt's own action only
// flips the box, which reaches no handler bound to the click: the box would
// then show what nothing has done. The click comes once the action has
// returned, so a screen reader hears back at once even when the click opens a
// warning box. A check box that shows an input the user cannot change (the
// Pins window's lamps) offers no action that changes it.
class CheckBoxAccessible : public QAccessibleWidget {
 public:
  CheckBoxAccessible(QAbstractButton* box, bool readOnly)
      : QAccessibleWidget(box, QAccessible::CheckBox), readOnly(readOnly) {}

  QString text(QAccessible::Text which) const override {
    if (which == QAccessible::Name && Box()->accessibleName().isEmpty())
      return WithoutMnemonic(Box()->text());
    return QAccessibleWidget::text(which);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = Box()->isChecked();
    state.readOnly = readOnly;
    return state;
  }

  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    if (!readOnly && Box()->isEnabled()) names.prepend(toggleAction());
    return names;
  }
  void doAction(const QString& action) override {
    if (action != toggleAction()) return QAccessibleWidget::doAction(action);
    if (!readOnly && Box()->isEnabled())
      QMetaObject::invokeMethod(Box(), &QAbstractButton::click, Qt::QueuedConnection);
  }

 private:
  QAbstractButton* Box() const { return static_cast<QAbstractButton*>(widget()); }

  // "&&" stands for an ampersand, a lone "&" marks the shortcut letter.
  static QString WithoutMnemonic(QString text) {
    for (int at = 0; at < text.size(); ++at)
      if (text[at] == QLatin1Char('&')) text.remove(at, 1);
    return text;
  }

  bool readOnly;
};

QAccessibleInterface* Describe(const QString& className, QObject* object) {
  if (className == QLatin1String("TPinLamp") || className == QLatin1String("QCheckBox"))
    return new CheckBoxAccessible(static_cast<QAbstractButton*>(object),
                                  className == QLatin1String("TPinLamp"));
  if (className == QLatin1String("TCheckListBox"))
    return new CheckListAccessible(static_cast<TCheckListBox*>(object));
  if (className == QLatin1String("QComboBox"))
    return new ComboAccessible(static_cast<QComboBox*>(object));
  // Asked class by class from the most derived: reaching plain QWidget means
  // no Qt class described it. A form of that kind is a window, not a filler.
  auto* widget = qobject_cast<QWidget*>(object);
  if (className == QLatin1String("QWidget") && widget && widget->isWindow())
    return new QAccessibleWidget(widget, QAccessible::Window);
  return nullptr;
}

}  // namespace

void InstallAccessibility() { QAccessible::installFactory(Describe); }
