/*
 * Feeds a list view on demand: SetCount announces how many rows there are, and data has OnData
 * fill in a row's caption when the view asks for it.
 */
#include "platform/qt/VirtualList.h"

TVirtualListModel::TVirtualListModel(QObject* sender)
    : QAbstractListModel(sender), sender(sender) {}

void TVirtualListModel::SetCount(int newCount) {
  if (newCount > count) {
    // The announced range is inclusive: growing from 3 to 5 inserts rows 3 to 4.
    beginInsertRows(QModelIndex(), count, newCount - 1);
    count = newCount;
    endInsertRows();
  } else if (newCount < count) {
    beginResetModel();
    count = newCount;
    endResetModel();
  }
}

int TVirtualListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count;
}

QVariant TVirtualListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= count || !OnData.IsSet())
    return QVariant();
  TListItem item;
  item.Index = index.row();
  OnData(sender, &item);
  return item.Caption;
}
