/*
 * Paints the text cut to the present width while text() keeps the whole, and renews the
 * description and tool tip when either changes.
 */
#include "forms/ElidedLabel.h"

#include <QPainter>

// QLabel::setText isn't virtual: a call through a QLabel pointer would skip ShowWholeText.
void TElidedLabel::setText(const QString& text) {
  QLabel::setText(text);
  ShowWholeText();
}

QString TElidedLabel::Elided() const {
  return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

void TElidedLabel::ShowWholeText() {
  setAccessibleDescription(text());
  setToolTip(Elided() == text() ? QString() : text());
}

// As high as a line, as wide as a few words: the layout gives it the rest.
QSize TElidedLabel::sizeHint() const {
  return {fontMetrics().averageCharWidth() * 20, QLabel::minimumSizeHint().height()};
}

// Zero width lets a layout shrink the label below its text.
QSize TElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void TElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(foregroundRole()));
  painter.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine, Elided());
}

void TElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  ShowWholeText();
}
