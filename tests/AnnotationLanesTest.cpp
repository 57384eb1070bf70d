// Annotation lanes as the waveform view paints them and the cursors snap to
// them, at widths and scales that are no round numbers: the nearest edge
// within the pixels asked, or none; the columns a paint inks, for a million
// annotations a nanosecond apart, for overlapping ones, for ones that follow
// one another, for ones at the edges of the view and for ones at the ends of
// the times, -(2^63-1) and 2^63-1 ns; and a waveform view of those ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "forms/AnnotationLanes.h"
#include "forms/WaveformView.h"
#include "tests/support/DecoderLibraryTest.h"
#include "tests/support/HandDecode.h"

namespace {

using Span = std::pair<std::int64_t, std::int64_t>;  // start, end

constexpr std::int64_t Latest = std::numeric_limits<std::int64_t>::max();  // 2^63-1 ns

// Annotations at either end of the times, and one over the trigger.
const std::vector<Span> AtBothEnds{{-Latest, -Latest + 2'674},
                                   {-Latest + 5'000, -Latest + 9'000'000'000'000},
                                   {-3'000, 4'000},
                                   {Latest - 9'000'000'000'000, Latest - 5'000},
                                   {Latest - 3'000, Latest}};

// The whole span across a width, as the view fits a recording.
CTimeAxis FittedAxis(int width, double first, double last) {
  CTimeAxis axis;
  axis.SetWidth(width);
  axis.SetSpan(first, last);
  axis.Fit();
  return axis;
}

// Every valid time across 1019 pixels.
CTimeAxis AllTheTimes() {
  return FittedAxis(1'019, -static_cast<double>(Latest), static_cast<double>(Latest));
}

// The axis zoomed in as far as it goes around x.
CTimeAxis ClosestAround(CTimeAxis axis, double x) {
  axis.ZoomAround(x, 1e30);
  return axis;
}

class AnnotationLanesTest : public DecoderLibraryTest {
 protected:
  // Each list of spans one lane of its own: a row of uart's, in turn.
  static SharedDecode Lanes(const std::vector<std::vector<Span>>& lanes) {
    DecodeRequest request;
    request.stacks = {{{"uart", {{"rx", 2}}, {}}}};
    CHandDecode decode;
    for (std::size_t row = 0; row < lanes.size(); ++row)
      for (const auto& [start, end] : lanes[row])
        decode.Add(start, end, {"x"}, static_cast<std::uint16_t>(row));
    return Arranged(nullptr, request, std::move(decode.result), *library);
  }
};

TEST_F(AnnotationLanesTest, TheNearestEdgeInAnyLaneWithinThePixelsIsFound) {
  // 1636.17 ns a pixel, the view starting at -2154.6 ns.
  const CTimeAxis wide = FittedAxis(613, -1'337, 1'000'000);
  // 0.3616 ns a pixel: annotations a nanosecond long are 2.77 pixels wide.
  CTimeAxis close = FittedAxis(997, 899'517, 900'781);
  close.ZoomAround(431.7, 3.51);
  std::vector<Span> nanoseconds;
  for (std::int64_t start = 900'000; start < 900'200; ++start)
    nanoseconds.push_back({start, start + 1});
  const SharedDecode decoded = Lanes({
      {{100'003, 106'548},  // 4 pixels long in the wide view
       {-90'000'000, 20'011},
       {150'017, 700'001},  // over the two after it
       {160'000, 161'000},
       {170'000, 171'000},
       {395'000, 399'000}},
      {{400'000, 400'700}},
      nanoseconds,
      AtBothEnds,
  });
  const CTimeAxis whole = AllTheTimes();
  const struct {
    const char* what;
    const CTimeAxis& axis;
    std::int64_t near;
    double pixelsAway, within;
    std::optional<std::int64_t> edge;
  } cases[] = {
      {"on a start", wide, 100'003, 0, 3, 100'003},
      {"inside the pixels", wide, 106'548, 2.6, 3, 106'548},
      {"just beyond them", wide, 106'548, 3.4, 3, std::nullopt},
      {"the nearer of a start and an end 4 pixels apart", wide, 100'003, 1.3, 3, 100'003},
      {"the nearer, past the middle", wide, 100'003, 2.9, 3, 106'548},
      {"the end of one that began long before the view", wide, 20'011, -2.2, 3, 20'011},
      {"the end of a long one past the short ones it covers", wide, 700'001, 1.7, 3, 700'001},
      {"a short one's end inside a long one", wide, 171'000, -0.2, 3, 171'000},
      {"a start in another lane", wide, 400'000, -0.2, 3, 400'000},
      {"an end 0.6 pixels before it", wide, 399'000, 0.1, 3, 399'000},
      {"nothing near a quiet time", wide, 850'000, 0, 1, std::nullopt},
      {"an edge a nanosecond wide", close, 900'100, 1.0, 3, 900'100},
      {"the next one's, nearer", close, 900'100, 1.5, 3, 900'101},
      {"the last end", close, 900'200, 2.9, 3, 900'200},
      {"past the last end", close, 900'200, 3.1, 3, std::nullopt},
      {"the earliest start, at the left edge of all the times", whole, -Latest, -0.4, 3, -Latest},
      {"the latest end, at the right edge of all the times", whole, Latest, 0.4, 3, Latest},
  };
  for (const auto& [what, axis, near, pixelsAway, within, edge] : cases) {
    SCOPED_TRACE(what);
    const double x = axis.XOf(static_cast<double>(near)) + pixelsAway;
    EXPECT_EQ(NearestAnnotationEdge(axis, *decoded, x, within), edge);
  }
}

constexpr int Margin = 7;  // either side of the lane, which nothing may ink
constexpr int LaneHeight = 24;
const QColor LaneColour(40, 110, 200);

// The lane painted alone into a white image, its area Margin pixels in.
QImage Painted(const CTimeAxis& axis, const DecodedRecording& decoded) {
  QImage image(axis.Width() + 2 * Margin, LaneHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  PaintLane(painter, axis, decoded.lanes.at(0), decoded.result,
            QRect(Margin, 0, axis.Width(), LaneHeight), LaneColour);
  return image;
}

bool Inked(const QImage& image, int x) {
  for (int y = 0; y < image.height(); ++y)
    if (image.pixelColor(x, y) != QColor(Qt::white)) return true;
  return false;
}

// The columns each annotation's box covers: from its start's column to its
// end's, at least one, as far as they are in view.
std::vector<bool> Covered(const CTimeAxis& axis, const AnnotationLane& lane) {
  std::vector<bool> covered(static_cast<std::size_t>(axis.Width()), false);
  for (std::size_t i = 0; i < lane.Size(); ++i) {
    const std::int64_t first = axis.Column(lane.starts[i]);
    const std::int64_t last = std::max(axis.Column(lane.ends[i]), first);
    for (std::int64_t column = std::max<std::int64_t>(first, 0);
         column <= std::min<std::int64_t>(last, axis.Width() - 1); ++column)
      covered[static_cast<std::size_t>(column)] = true;
  }
  return covered;
}

TEST_F(AnnotationLanesTest, APaintInksTheColumnsOfItsAnnotationsAndNoOthers) {
  std::vector<Span> million;
  for (std::int64_t start = 1'000'003; start < 2'000'003; ++start)
    million.push_back({start, start + 1});
  const SharedDecode millionApart = Lanes({million});
  // 1636.17 ns a pixel from -2154.6 ns; 3409.9 from -6372.1.
  const CTimeAxis wide = FittedAxis(613, -1'337, 1'000'000);
  CTimeAxis crowded = FittedAxis(733, -1'337, 2'500'001);
  CTimeAxis zoomed = crowded;  // about 0.43 ns a pixel, inside the million
  zoomed.ZoomAround(401.3, 7'919.0);
  const std::int64_t beforeView = static_cast<std::int64_t>(std::floor(wide.Start()));
  const CTimeAxis whole = AllTheTimes();
  ASSERT_LT(static_cast<double>(beforeView), wide.Start()) << "a view starting between two ns";

  const struct {
    const char* what;
    const CTimeAxis& axis;
    SharedDecode decoded;
  } cases[] = {
      {"a million a nanosecond apart, crowded into columns", crowded, millionApart},
      {"a million, zoomed in below a nanosecond a pixel", zoomed, millionApart},
      {"one reaching past the box of the one before", wide,
       Lanes({{{100'003, 300'007}, {200'011, 900'013}, {210'000, 220'000}, {950'000, 960'001}}})},
      {"one over several, then one reaching past it", wide,
       Lanes({{{50'000, 400'000}, {60'000, 70'000}, {80'000, 90'000}, {390'000, 600'000}}})},
      {"one that began before the view, one reaching past it", wide,
       Lanes({{{-5'000'000, 30'001}, {20'000, 80'000}, {990'000, 5'000'000}}})},
      {"one after another, each narrower than a column", wide,
       Lanes({{{500'000, 500'900}, {500'900, 501'800}, {501'800, 502'700}, {502'700, 509'999}}})},
      {"one that ends a fraction of a nanosecond before the view", wide,
       Lanes({{{-9'000, beforeView}}})},
      {"one that begins after the view", wide, Lanes({{{1'010'000, 1'020'000}}})},
      {"from the earliest to the latest time", whole, Lanes({AtBothEnds})},
      {"at the earliest end, as close as it zooms", ClosestAround(whole, 0), Lanes({AtBothEnds})},
      {"at the latest end, as close as it zooms", ClosestAround(whole, 1'019), Lanes({AtBothEnds})},
  };
  for (const auto& [what, axis, decoded] : cases) {
    SCOPED_TRACE(what);
    const QImage image = Painted(axis, *decoded);
    const std::vector<bool> covered = Covered(axis, decoded->lanes.at(0));
    int wrong = 0;
    for (int column = 0; column < axis.Width(); ++column)
      if (Inked(image, Margin + column) != covered[static_cast<std::size_t>(column)] &&
          ++wrong <= 5)
        ADD_FAILURE() << "column " << column << (covered[column] ? " not inked" : " inked");
    EXPECT_EQ(wrong, 0);
    for (int x = 0; x < Margin; ++x) {
      EXPECT_FALSE(Inked(image, x)) << "left of the lane, x " << x;
      EXPECT_FALSE(Inked(image, image.width() - 1 - x)) << "right of the lane";
    }
  }
}

TEST_F(AnnotationLanesTest, OfTwoAnnotationsWhereOneEndsAndTheNextBeginsBothBoxesAreDrawn) {
  const CTimeAxis axis = FittedAxis(613, -1'337, 1'000'000);
  const SharedDecode decoded = Lanes({{{100'003, 400'009}, {400'009, 650'011}}});
  const QImage image = Painted(axis, *decoded);
  const int joint = Margin + static_cast<int>(axis.Column(400'009));
  const int y = 4;  // inside both boxes, above their texts
  const auto colourAt = [&image](int x) { return image.pixelColor(x, y).name(); };
  const QString fill = LaneColour.lighter(170).name();
  EXPECT_EQ(colourAt(joint), LaneColour.name()) << "the second box's outline";
  EXPECT_EQ(colourAt(joint - 1), fill) << "inside the first";
  EXPECT_EQ(colourAt(joint + 1), fill) << "inside the second";
}

// A recording from the earliest to the latest time in the view, fitted whole
// and zoomed in 2^40 times at either end (tens of microseconds a pixel,
// where a double still tells the times apart): its traces and its lane are
// drawn where the recording is; a cursor clicked at its left edge snaps to
// its first time, and cursors at its two ends measure all of it.
TEST_F(AnnotationLanesTest, AViewOfAllTheTimesDrawsItsTracesAndLanesAndMeasuresThem) {
  Recording recording;
  PortRegisters registers{0x00, 0x04, 0x80};
  recording.changes.push_back({-Latest, registers});
  for (const std::int64_t time :
       {-Latest + 1'337, -Latest + 2'674, std::int64_t{0}, Latest - 2'674, Latest - 1'337}) {
    registers.data ^= 0x01;
    recording.changes.push_back({time, registers});
  }
  recording.end = Latest;
  const SharedRecording shown = Traced(recording);
  DecodeRequest request;
  request.stacks = {{{"uart", {{"rx", 2}}, {}}}};
  CHandDecode decode;
  for (const auto& [start, end] : AtBothEnds) decode.Add(start, end, {"x"});
  const SharedDecode decoded = Arranged(shown, request, std::move(decode.result), *library);

  for (const int width : {733, 1'193}) {
    SCOPED_TRACE(width);
    TWaveformView view;
    view.resize(width, 900);
    view.show();
    view.ShowRecording(shown);
    view.ShowAnnotations(decoded);
    ASSERT_LT(view.LaneRect(0).bottom(), view.viewport()->height()) << "every row in view";
    // The share of the width where the recording is in view.
    const auto drawsAt = [&view](double share) {
      const QImage image = view.viewport()->grab().toImage();
      const QColor background = view.palette().color(QPalette::Base);
      const auto inked = [&](const QRect& row) {
        const int x = row.left() + static_cast<int>(share * row.width());
        for (int y = row.top() + 1; y < row.bottom(); ++y)
          if (image.pixelColor(x, y) != background) return true;
        return false;
      };
      EXPECT_TRUE(inked(view.TraceRect(0))) << "the first trace";
      EXPECT_TRUE(inked(view.LaneRect(0))) << "the lane";
    };
    {
      SCOPED_TRACE("fitted whole");
      drawsAt(0.5);
    }
    QTest::keyClick(&view, Qt::Key_Home);
    for (int zoom = 0; zoom < 40; ++zoom) QTest::keyClick(&view, Qt::Key_Plus);
    ASSERT_LT(view.Axis().NsPerPixel(), 1e5);
    {
      SCOPED_TRACE("at the earliest end");
      drawsAt(0.75);
    }
    QTest::keyClick(&view, Qt::Key_End);
    {
      SCOPED_TRACE("at the latest end");
      drawsAt(0.25);
    }

    QTest::keyClick(&view, Qt::Key_F);
    const QRect trace = view.TraceRect(0);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      QPoint(trace.left(), trace.center().y()));
    EXPECT_EQ(view.Cursor(0), -Latest);
    view.SetCursor(1, Latest);
    EXPECT_TRUE(view.CursorText().contains(QString::fromUtf8("Δt 18446744073.710 s")))
        << view.CursorText().toStdString();
  }
}

}  // namespace
