// A decode's annotations as a table, one row per annotation in the order of
// their starts: when it begins and ends (from the trigger), its decoder and
// row, and its longest text. Screen readers read it row by row.
#pragma once

#include <QAbstractTableModel>

#include "decode/DecodedRecording.h"

class TAnnotationModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { Start, End, Decoder, Text, Columns };

  using QAbstractTableModel::QAbstractTableModel;

  // The decode shown; none empties the table.
  void Show(SharedDecode decode);
  // The row of the first annotation that begins at or after time.
  int FirstRowFrom(std::int64_t time) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  SharedDecode decode;
};
