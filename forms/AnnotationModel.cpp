#include "forms/AnnotationModel.h"

#include <algorithm>

#include "forms/WaveformView.h"

void TAnnotationModel::Show(SharedDecode shown) {
  beginResetModel();
  decode = std::move(shown);
  endResetModel();
}

int TAnnotationModel::FirstRowFrom(std::int64_t time) const {
  if (!decode) return 0;
  const std::vector<LanePlace>& byStart = decode->byStart;
  const auto first = std::partition_point(
      byStart.begin(), byStart.end(),
      [&](const LanePlace& place) { return decode->lanes[place.lane].starts[place.index] < time; });
  return static_cast<int>(first - byStart.begin());
}

int TAnnotationModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || !decode ? 0 : static_cast<int>(decode->byStart.size());
}

int TAnnotationModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : Columns;
}

QVariant TAnnotationModel::data(const QModelIndex& index, int role) const {
  if (!decode || !index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
    return {};
  const LanePlace& place = decode->byStart[static_cast<std::size_t>(index.row())];
  const AnnotationLane& lane = decode->lanes[place.lane];
  switch (index.column()) {
    case Start:
      return TWaveformView::TimeText(static_cast<double>(lane.starts[place.index]));
    case End:
      return TWaveformView::TimeText(static_cast<double>(lane.ends[place.index]));
    case Decoder:
      return QString::fromStdString(lane.Label());
    default: {
      const std::vector<std::string>& texts = decode->TextsOf(place);
      return texts.empty() ? QString() : QString::fromStdString(texts.front());
    }
  }
}

QVariant TAnnotationModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const names[Columns] = {"Start", "End", "Decoder", "Annotation"};
  return QString::fromLatin1(names[section]);
}
