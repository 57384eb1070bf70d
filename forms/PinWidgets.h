// The Pins window's two widgets of its own: the DB-25 connector drawn pin by
// pin, and a check box that shows an input level the user cannot change.
#pragma once

#include <QCheckBox>
#include <QWidget>
#include <optional>

#include "pins/Pins.h"

// The DB-25 plug of a port cable, seen facing its pins (pin 1 top left): every signal pin
// coloured by its level, the outputs clickable, each pin named in a tool tip.
// It paints the registers it was last shown, a copy of the window's.
class TPinConnector : public QWidget {
  Q_OBJECT

 public:
  explicit TPinConnector(QWidget* parent = nullptr);

  // The registers to paint; none while no port is open, which paints every
  // pin as unknown.
  void ShowRegisters(const std::optional<PortRegisters>& shown);

  QSize sizeHint() const override;
  // Where pin number 1..25 is drawn, and which pin a point is on (0: none).
  QPoint PinCentre(int number) const;
  int PinAt(const QPoint& point) const;

 signals:
  // The user clicked an output pin (data or control) while a port is open.
  void OutputPinClicked(int number);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QString ToolTipOf(int number) const;

  std::optional<PortRegisters> registers;
};

// A status input: announced and drawn as a check box, ticked while the pin is
// high, but neither a click nor the space bar changes it.
class TPinLamp : public QCheckBox {
  Q_OBJECT

 public:
  using QCheckBox::QCheckBox;

 protected:
  bool hitButton(const QPoint& pos) const override;
  void nextCheckState() override;
};
