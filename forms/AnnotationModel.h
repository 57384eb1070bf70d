// A decode's annotations as a table, one row per annotation in the order of
// their starts: when it begins and ends (from the trigger), its decoder and
// row, and its longest text. Screen readers read it row by row. It may show
// one annotation row alone ("UART: RX data": the bytes only).
#pragma once

#include <QAbstractTableModel>
#include <optional>

#include "decode/DecodedRecording.h"

class TAnnotationModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { Start, End, Decoder, Text, Columns };

  using QAbstractTableModel::QAbstractTableModel;

  // The decode shown, every row of it; none empties the table.
  void Show(SharedDecode decode);
  const SharedDecode& Shown() const { return decode; }
  // Only the annotations of that lane of the decode shown; none for all.
  void ShowLane(std::optional<std::uint32_t> lane);
  // The row of the first annotation shown that begins at or after time.
  int FirstRowFrom(std::int64_t time) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 signals:
  // Another decode is shown, with every row.
  void DecodeChanged();

 private:
  LanePlace PlaceOf(int row) const;

  SharedDecode decode;
  std::optional<std::uint32_t> lane;
};
