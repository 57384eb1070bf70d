/*
 * Builds the form that edits one DecoderSetup in place. Every rebuild empties the layout first,
 * then adds pin lists for the lowest decoder, an editor for each option and, under an option whose
 * value was held back, a note that can take it. An editor writes the user's choice into setup and
 * then calls changed. The connections hold setup by reference, so it must stay alive at the same
 * address while the rows exist: clear the form before moving or destroying it.
 */
#include "forms/DecoderSettings.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "decode/HeldBackOptions.h"
#include "pins/Pins.h"

namespace {

// A drop-down list named for screen readers, and its pop-up list with it, as
// the window names its own.
QComboBox* NamedList(const QString& name) {
  auto* list = new QComboBox;
  list->setAccessibleName(name);
  list->view()->setAccessibleName(name);
  return list;
}

// A channel's pin: none (for an optional channel) or any signal pin.
QComboBox* PinList(const DecoderChannel& channel, bool optional, DecoderSetup& setup,
                   const std::function<void()>& changed) {
  QComboBox* list = NamedList(QString::fromStdString(channel.name + " pin"));
  list->setToolTip(QString::fromStdString(channel.desc));
  // Pin numbers travel as item data, with 0 for none, so a required channel offers no way to unset
  // its pin.
  if (optional) list->addItem(QStringLiteral("none"), 0);
  for (const Pin& pin : SignalPins())
    list->addItem(QString::fromStdString(PinText(pin)), pin.number);
  const auto chosen = setup.pins.find(channel.id);
  // findData gives -1 for a pin the list lacks, which max turns into the first item. An optional
  // channel without an entry looks for 0 and finds "none".
  list->setCurrentIndex(
      std::max(list->findData(chosen == setup.pins.end() ? 0 : chosen->second), 0));
  // Connected only after the list is filled and set, since both steps can emit currentIndexChanged
  // and would call changed while the form is being built.
  QObject::connect(list, qOverload<int>(&QComboBox::currentIndexChanged), list,
                   [list, &setup, id = channel.id, changed] {
                     const int pin = list->currentData().toInt();
                     // No pin is kept as a missing key, never as a stored 0.
                     if (pin)
                       setup.pins[id] = pin;
                     else
                       setup.pins.erase(id);
                     changed();
                   });
  return list;
}

// An option's value: a list of the values allowed, or a field for any value
// of its type.
QWidget* OptionEditor(const DecoderOption& option, DecoderSetup& setup,
                      const std::function<void()>& changed) {
  // An option not yet set shows its default, but the default isn't written to setup.options until
  // the user changes something.
  const auto set = setup.options.find(option.id);
  const OptionValue current = set == setup.options.end() ? option.defaultValue : set->second;
  const QString name = QString::fromStdString(option.desc);
  if (!option.values.empty()) {
    QComboBox* list = NamedList(name);
    for (const OptionValue& value : option.values)
      list->addItem(QString::fromStdString(OptionText(value)));
    list->setCurrentText(QString::fromStdString(OptionText(current)));
    // The items stand in the order of option.values, so the index picks the typed value without
    // parsing its text. The lambda keeps its own copy of option.
    QObject::connect(list, qOverload<int>(&QComboBox::currentIndexChanged), list,
                     [&setup, option, changed](int index) {
                       setup.options[option.id] = option.values[static_cast<std::size_t>(index)];
                       changed();
                     });
    return list;
  }
  auto* field = new QLineEdit(QString::fromStdString(OptionText(current)));
  field->setAccessibleName(name);
  QObject::connect(field, &QLineEdit::textEdited, field, [field, &setup, option, changed] {
    const std::optional<OptionValue> typed = TypedOptionValue(option, field->text().toStdString());
    // Text that gives no value turns red and leaves the last good value in setup, without calling
    // changed.
    if (!typed) return field->setStyleSheet(QStringLiteral("color: red"));
    field->setStyleSheet(QString());
    setup.options[option.id] = *typed;
    changed();
  });
  return field;
}

// Shows value in an option's editor as if chosen there.
void ShowOptionValue(QWidget* editor, const OptionValue& value) {
  const QString text = QString::fromStdString(OptionText(value));
  // For a list, a changed index runs its handler, which stores the value and calls changed. For a
  // field, setText doesn't emit textEdited, so setup must hold the value already and the red must
  // be cleared here.
  if (auto* list = qobject_cast<QComboBox*>(editor)) return list->setCurrentText(text);
  auto* field = qobject_cast<QLineEdit*>(editor);
  field->setText(text);
  field->setStyleSheet(QString());
}

// The value the settings file gave for an option that names a program or a
// file, shown whole as plain text, and a button that takes it.
QWidget* HeldBackNote(QFormLayout* layout, const DecoderOption& option, DecoderSetup& setup,
                      QWidget* editor, const std::function<void()>& changed) {
  // at throws without an entry, so the caller checks heldBack first.
  const OptionValue& value = setup.heldBack.at(option.id);
  auto* note = new QWidget;
  auto* row = new QHBoxLayout(note);
  row->setContentsMargins(0, 0, 0, 0);
  auto* text = new QLabel(QStringLiteral("Not taken from the settings file, as it names a "
                                         "program or a file: ") +
                          QString::fromStdString(OptionText(value)));
  // Left to itself, QLabel would render text that looks like HTML instead of showing it as
  // written.
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* use = new QPushButton(QStringLiteral("Use it"));
  use->setAccessibleName(QStringLiteral("Use the settings file's ") +
                         QString::fromStdString(option.desc));
  row->addWidget(text, 1);
  row->addWidget(use);
  QObject::connect(use, &QPushButton::clicked, note,
                   [layout, note, editor, &setup, id = option.id, changed] {
                     // The value has to be taken first, because the next line reads it from
                     // setup.options with at, which throws when the entry is absent.
                     TakeHeldBack(setup, id);
                     ShowOptionValue(editor, setup.options.at(id));
                     // Hidden rather than removed: removeRow would delete the button while its
                     // click is still being handled.
                     layout->setRowVisible(note, false);
                     changed();
                   });
  return note;
}

}  // namespace

void ShowDecoderSettings(QFormLayout* layout, const DecoderInfo& decoder, DecoderSetup& setup,
                         bool lowest, const std::function<void()>& changed) {
  ClearDecoderSettings(layout);
  if (lowest) {
    for (const DecoderChannel& channel : decoder.channels)
      layout->addRow(QString::fromStdString(channel.name) + QStringLiteral(":"),
                     PinList(channel, false, setup, changed));
    for (const DecoderChannel& channel : decoder.optionalChannels)
      layout->addRow(QString::fromStdString(channel.name) + QStringLiteral(":"),
                     PinList(channel, true, setup, changed));
  }
  for (const DecoderOption& option : decoder.options) {
    QWidget* editor = OptionEditor(option, setup, changed);
    layout->addRow(QString::fromStdString(option.desc) + QStringLiteral(":"), editor);
    if (setup.heldBack.count(option.id))
      layout->addRow(HeldBackNote(layout, option, setup, editor, changed));
  }
  if (layout->rowCount() == 0)
    layout->addRow(new QLabel(QStringLiteral("No channels and no options")));
}

// removeRow deletes the row's widgets, and their connections go with them. The rows below move up,
// so row 0 is always the next.
void ClearDecoderSettings(QFormLayout* layout) {
  while (layout->rowCount() > 0) layout->removeRow(0);
}

std::map<std::string, int> FirstChannelMap(const DecoderInfo& decoder) {
  std::map<std::string, int> pins;
  int next = PinNumbered(2)->number;  // D0
  // Three channels get pins 2, 3 and 4. The sixteenth gets 17, and any after it share 17, so the
  // map never names a pin beyond the connector.
  for (const DecoderChannel& channel : decoder.channels) pins[channel.id] = std::min(next++, 17);
  return pins;
}
