// Where a window opens beside one kept on top: the rule on rectangles, and the
// windows on the offscreen platform, where a frame is the window itself.
#include <gtest/gtest.h>

#include <QScreen>
#include <QWidget>
#include <optional>

#include "platform/qt/Placement.h"

namespace {

// ---- PlaceClearOf ---------------------------------------------------------------

struct PlacementCase {
  const char* name;
  QSize frame;
  QRect obstacle;
  QPoint wanted;
  std::optional<QPoint> expected;
};
void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

// A 1366 x 768 screen less a 27-pixel panel at its foot.
const QRect available(0, 0, 1366, 741);
// A log window about where it opens, at the screen's centre.
const QRect centredLog(311, 209, 744, 348);

class PlaceClearOfTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlaceClearOfTest, PicksTheNearestSideWithRoom) {
  const PlacementCase& c = GetParam();
  const std::optional<QPoint> place = PlaceClearOf(c.frame, c.obstacle, available, c.wanted);
  EXPECT_EQ(place, c.expected);
  if (!place) return;
  const QRect frame(*place, c.frame);
  EXPECT_TRUE(available.contains(frame));
  EXPECT_FALSE(frame.intersects(c.obstacle));
}

INSTANTIATE_TEST_SUITE_P(
    Sides, PlaceClearOfTest,
    ::testing::Values(
        PlacementCase{
            "right, the side nearest", {283, 229}, centredLog, {903, 97}, QPoint(1055, 97)},
        PlacementCase{"right, slid up to stay above the panel",
                      {283, 229},
                      centredLog,
                      {1201, 653},
                      QPoint(1055, 512)},
        PlacementCase{"left, nearer than right", {283, 229}, centredLog, {151, 77}, QPoint(28, 77)},
        PlacementCase{"right, exactly as wide as the room",
                      {311, 229},
                      centredLog,
                      {1003, 97},
                      QPoint(1055, 97)},
        PlacementCase{"left only: the obstacle at the right edge",
                      {497, 401},
                      QRect(903, 101, 463, 499),
                      {701, 151},
                      QPoint(406, 151)},
        PlacementCase{"below only: the obstacle across the top",
                      {601, 403},
                      QRect(0, 0, 1366, 301),
                      {101, 51},
                      QPoint(101, 301)},
        PlacementCase{"above only: the obstacle across the foot",
                      {601, 403},
                      QRect(0, 440, 1366, 301),
                      {101, 351},
                      QPoint(101, 37)},
        PlacementCase{"none: the Pins window beside a centred log",
                      {796, 925},
                      centredLog,
                      {285, 0},
                      std::nullopt},
        PlacementCase{"none: wider than the screen",
                      {1367, 97},
                      QRect(0, 0, 11, 11),
                      {0, 300},
                      std::nullopt}));

// ---- The windows ----------------------------------------------------------------

class WindowPlacement : public ::testing::Test {
 protected:
  void SetUp() override {
    area = onTop.screen()->availableGeometry();
    // Kept on top and shown over the left third of the screen, its full height.
    onTop.setWindowFlag(Qt::WindowStaysOnTopHint);
    onTop.setGeometry(area.left(), area.top(), area.width() / 3, area.height());
    onTop.show();
  }

  QWidget onTop;
  QWidget opening;
  QRect area;
};

TEST_F(WindowPlacement, ANewWindowOpensBesideTheOneOnTopWhereThereIsRoom) {
  opening.resize(area.width() / 2 - 7, area.height() / 2 + 3);
  PlaceForOpening(&opening, &onTop);
  opening.show();

  EXPECT_FALSE(opening.frameGeometry().intersects(onTop.frameGeometry()))
      << "opened at " << opening.frameGeometry().x() << "," << opening.frameGeometry().y();
  EXPECT_TRUE(area.contains(opening.frameGeometry()));
  EXPECT_FALSE(opening.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(WindowPlacement, AWindowLeftClearWhereTheUserPutItStaysThere) {
  opening.setGeometry(area.right() - 101, area.top() + 13, 97, 89);
  opening.show();
  opening.hide();
  const QPoint put = opening.pos();

  PlaceForOpening(&opening, &onTop);
  EXPECT_EQ(opening.pos(), put);
}

TEST_F(WindowPlacement, WithoutRoomItIsKeptOnTopAsWellUntilThereIsRoomAgain) {
  opening.resize(area.width() * 3 / 4 + 1, area.height() - 5);
  PlaceForOpening(&opening, &onTop);
  EXPECT_TRUE(opening.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

  onTop.hide();
  PlaceForOpening(&opening, &onTop);
  EXPECT_FALSE(opening.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

}  // namespace
