/*
 * Shows a decode as table rows without copying its annotations: a row number becomes a lane and an
 * index in it, and the cell's text is made from there on demand. With no lane chosen, byStart
 * gives that place; with one chosen, the row is itself the index. A new decode drops the chosen
 * lane, whose number meant something only in the decode before.
 */
#include "forms/AnnotationModel.h"

#include <algorithm>

#include "forms/WaveformView.h"

void TAnnotationModel::Show(SharedDecode shown) {
  beginResetModel();
  decode = std::move(shown);
  lane.reset();
  endResetModel();
  // Sent after the reset has ended, so that a slot already finds the new decode and its rows.
  emit DecodeChanged();
}

void TAnnotationModel::ShowLane(std::optional<std::uint32_t> shownLane) {
  // A lane the decode does not have falls back to showing every row, so the other methods may
  // index lanes without a check.
  if (shownLane && (!decode || *shownLane >= decode->lanes.size())) shownLane.reset();
  beginResetModel();
  lane = shownLane;
  endResetModel();
}

LanePlace TAnnotationModel::PlaceOf(int row) const {
  const auto index = static_cast<std::uint32_t>(row);
  return lane ? LanePlace{*lane, index} : decode->byStart[index];
}

int TAnnotationModel::FirstRowFrom(std::int64_t time) const {
  // Past the last start the result equals the row count, which is no row: starts 10, 20, 20 give
  // row 1 for time 20 and 3 for time 21.
  if (!decode) return 0;
  if (lane) {
    const std::vector<std::int64_t>& starts = decode->lanes[*lane].starts;
    return static_cast<int>(std::lower_bound(starts.begin(), starts.end(), time) - starts.begin());
  }
  const std::vector<LanePlace>& byStart = decode->byStart;
  const auto first = std::partition_point(
      byStart.begin(), byStart.end(),
      [&](const LanePlace& place) { return decode->lanes[place.lane].starts[place.index] < time; });
  return static_cast<int>(first - byStart.begin());
}

int TAnnotationModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || !decode) return 0;
  return static_cast<int>(lane ? decode->lanes[*lane].Size() : decode->byStart.size());
}

int TAnnotationModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : Columns;
}

QVariant TAnnotationModel::data(const QModelIndex& index, int role) const {
  if (!decode || !index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
    return {};
  const LanePlace place = PlaceOf(index.row());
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
