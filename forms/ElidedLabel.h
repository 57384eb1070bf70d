// A one-line label whose text, however long (a file's path), never widens
// its window: it is cut in the middle to the width it has, and the whole
// text stays its text for screen readers, and is its accessible description
// and, while cut, its tool tip.
#pragma once

#include <QLabel>

class TElidedLabel : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

  // QLabel's, with the description and the tool tip kept whole.
  void setText(const QString& text);
  void clear() { setText(QString()); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString Elided() const;
  void ShowWholeText();
};
