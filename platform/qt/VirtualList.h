// The data side of a virtual list view: the model holds no texts, only the
// item count it was last given, and asks its OnData handler for the caption of
// each row the view paints. Pair it with a view that sizes rows uniformly, so
// only the rows in view are ever asked for.
#pragma once

#include <QAbstractListModel>
#include <QString>

#include "platform/Closure.h"
#include "platform/qt/Forms.h"

// The row being asked for: Index in, Caption out.
struct TListItem {
  int Index = 0;
  QString Caption;
};

class TVirtualListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit TVirtualListModel(QObject* sender);

  // Called with the sender given at construction and the row to fill.
  TClosure<TObject*, TListItem*> OnData;

  // Rows keep their place while the count grows; shrinking starts afresh.
  void SetCount(int newCount);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  TObject* sender;
  int count = 0;
};
