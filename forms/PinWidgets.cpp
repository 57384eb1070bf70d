/*
 * Draws the 25-pin connector and turns clicks on its output pins into a signal. ShowRegisters
 * stores the levels and asks for a repaint; painting, clicks and tooltips all work from that copy,
 * and without one the signal pins are grey and clicks are ignored. PinCentre is the shared
 * geometry: painting places the circles by it, and PinAt finds the pin under the mouse by it. A
 * click changes no level here; the picture changes with the next ShowRegisters.
 */
#include "forms/PinWidgets.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QToolTip>

namespace {

constexpr int kPitch = 30;       // between neighbouring pins of a row
constexpr int kRadius = 11;      // of a pin's circle
constexpr int kTopRowY = 28;     // pins 1..13
constexpr int kBottomRowY = 64;  // pins 14..25, half a pitch in
constexpr int kLeft = 26;
// Twelve pitches between the thirteen pins of the top row and a margin at each side: 2 * 26 + 12 *
// 30 = 412.
constexpr int kWidth = 2 * kLeft + 12 * kPitch;
constexpr int kHeight = 92;

const QColor kHigh(230, 60, 40);
const QColor kLow(40, 60, 80);
const QColor kUnknown(225, 225, 225);
const QColor kGround(150, 150, 150);

// "data output", "control output" or "status input".
QString RoleOf(const Pin& pin) {
  return QString::fromLatin1(KindOf(pin)).toLower() +
         (pin.IsOutput() ? QStringLiteral(" output") : QStringLiteral(" input"));
}

}  // namespace

TPinConnector::TPinConnector(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TPinConnector::ShowRegisters(const std::optional<PortRegisters>& shown) {
  registers = shown;
  update();
}

QSize TPinConnector::sizeHint() const { return {kWidth, kHeight}; }

QPoint TPinConnector::PinCentre(int number) const {
  if (number <= 13) return {kLeft + (number - 1) * kPitch, kTopRowY};
  // Pin 14 lies at x = 26 + 15 = 41, midway between pin 1 at 26 and pin 2 at 56.
  return {kLeft + kPitch / 2 + (number - 14) * kPitch, kBottomRowY};
}

// Compares squared distances, which needs no root. Pins are at least 30 apart and a circle is 22
// across, so no point belongs to two; 0 means no pin.
int TPinConnector::PinAt(const QPoint& point) const {
  for (int number = 1; number <= 25; ++number) {
    const QPoint offset = point - PinCentre(number);
    if (offset.x() * offset.x() + offset.y() * offset.y() <= kRadius * kRadius) return number;
  }
  return 0;
}

void TPinConnector::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The D-shaped shell, wider at the row of 13.
  const QPolygon shell({QPoint(4, 6), QPoint(kWidth - 4, 6), QPoint(kWidth - 18, kHeight - 6),
                        QPoint(18, kHeight - 6)});
  painter.setPen(QPen(palette().color(QPalette::WindowText), 1.5));
  painter.setBrush(palette().color(QPalette::Button));
  painter.drawPolygon(shell);

  QFont font = painter.font();
  font.setPixelSize(10);
  painter.setFont(font);
  for (int number = 1; number <= 25; ++number) {
    const Pin* pin = PinNumbered(number);
    QColor fill = kGround;
    // Numbers without a Pin are the ground pins and keep their grey.
    if (pin) fill = !registers ? kUnknown : PinLevel(*pin, *registers) ? kHigh : kLow;
    const QPoint centre = PinCentre(number);
    // Outputs get a heavier ring: they are the pins a click changes.
    painter.setPen(QPen(Qt::black, pin && pin->IsOutput() ? 2.0 : 1.0));
    painter.setBrush(fill);
    painter.drawEllipse(centre, kRadius, kRadius);
    // White on dark fills and black on light ones keeps the number readable.
    painter.setPen(fill.lightness() < 128 ? Qt::white : Qt::black);
    painter.drawText(QRect(centre.x() - kRadius, centre.y() - kRadius, 2 * kRadius, 2 * kRadius),
                     Qt::AlignCenter, QString::number(number));
  }
}

void TPinConnector::mouseReleaseEvent(QMouseEvent* event) {
  // PinAt's 0 for a miss has to give no pin here.
  const Pin* pin = PinNumbered(PinAt(event->position().toPoint()));
  if (event->button() == Qt::LeftButton && registers && pin && pin->IsOutput())
    emit OutputPinClicked(pin->number);
}

bool TPinConnector::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  const int number = PinAt(help->pos());
  if (number)
    QToolTip::showText(help->globalPos(), ToolTipOf(number), this);
  else
    QToolTip::hideText();
  return true;
}

QString TPinConnector::ToolTipOf(int number) const {
  const Pin* pin = PinNumbered(number);
  if (!pin) return QStringLiteral("Pin %1: ground").arg(number);
  QString text = QStringLiteral("Pin %1 %2 (%3)").arg(number).arg(pin->name).arg(RoleOf(*pin));
  if (registers)
    text += PinLevel(*pin, *registers) ? QStringLiteral(": high") : QStringLiteral(": low");
  return text;
}

// No point counts as a hit, so the mouse cannot toggle the lamp.
bool TPinLamp::hitButton(const QPoint&) const { return false; }

// Stops the toggle that a key press or click() would bring; setChecked still works, so code can
// set the lamp.
void TPinLamp::nextCheckState() {}
