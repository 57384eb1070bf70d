// The class library's check list box: a list of entries, each with its own
// check box, laid out in equal columns when the list flows left to right.
// Screen readers meet each entry as a check box that their toggle action
// ticks; its name is the entry's accessible text, or else its caption.
#pragma once

#include <QListWidget>

class TCheckListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit TCheckListBox(QWidget* parent = nullptr);

 private:
  // Tells screen readers that the entry's tick changed.
  void AnnounceCheckState(QListWidgetItem* item);
};
