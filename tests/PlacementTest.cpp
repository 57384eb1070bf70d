// Where a window opens beside one kept on top: the rule on rectangles, and the
// windows on the offscreen platform, where a frame is the window itself.
#include <gtest/gtest.h>

#include <QScreen>
#include <QWidget>
#include <optional>

#include "platform/qt/Placement.h"

// Found by the test's messages beside the type it prints.
void PrintTo(const ClearPlaces& places, std::ostream* out) {
  *out << "window at " << places.window.x() << "," << places.window.y() << ", obstacle at "
       << places.obstacle.x() << "," << places.obstacle.y();
}

namespace {

// ---- PlaceClearOf ---------------------------------------------------------------

struct PlacementCase {
  const char* name;
  QRect available;
  QSize frame;
  QRect obstacle;
  QPoint wanted;
  std::optional<ClearPlaces> expected;
};
void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

// A 1366 x 768 screen less a 27-pixel panel at its foot, and a Full HD one.
const QRect laptop(0, 0, 1366, 741);
const QRect fullHd(0, 0, 1920, 1053);
// A log window about where it opens, at the screen's centre.
const QRect centredLog(311, 209, 744, 348);

class PlaceClearOfTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlaceClearOfTest, PicksTheSideThatMovesTheObstacleLeastThenTheNearest) {
  const PlacementCase& c = GetParam();
  const std::optional<ClearPlaces> places =
      PlaceClearOf(c.frame, c.obstacle, c.available, c.wanted);
  EXPECT_EQ(places, c.expected);
  if (!places) return;
  const QRect frame(places->window, c.frame);
  const QRect obstacle(places->obstacle, c.obstacle.size());
  EXPECT_TRUE(c.available.contains(frame));
  EXPECT_FALSE(frame.intersects(obstacle));
}

INSTANTIATE_TEST_SUITE_P(
    Sides, PlaceClearOfTest,
    ::testing::Values(PlacementCase{"right, the side nearest",
                                    laptop,
                                    {283, 229},
                                    centredLog,
                                    {903, 97},
                                    ClearPlaces{{1055, 97}, {311, 209}}},
                      PlacementCase{"right, slid up to stay above the panel",
                                    laptop,
                                    {283, 229},
                                    centredLog,
                                    {1201, 653},
                                    ClearPlaces{{1055, 512}, {311, 209}}},
                      PlacementCase{"left, nearer than right",
                                    laptop,
                                    {283, 229},
                                    centredLog,
                                    {151, 77},
                                    ClearPlaces{{28, 77}, {311, 209}}},
                      PlacementCase{"right, exactly as wide as the room",
                                    laptop,
                                    {311, 229},
                                    centredLog,
                                    {1003, 97},
                                    ClearPlaces{{1055, 97}, {311, 209}}},
                      PlacementCase{"left, rather than moving the obstacle at the right edge",
                                    laptop,
                                    {497, 401},
                                    QRect(903, 101, 463, 499),
                                    {701, 151},
                                    ClearPlaces{{406, 151}, {903, 101}}},
                      PlacementCase{"below: the obstacle across the top",
                                    laptop,
                                    {601, 403},
                                    QRect(0, 0, 1366, 301),
                                    {101, 51},
                                    ClearPlaces{{101, 301}, {0, 0}}},
                      PlacementCase{"above: the obstacle across the foot",
                                    laptop,
                                    {601, 403},
                                    QRect(0, 440, 1366, 301),
                                    {101, 351},
                                    ClearPlaces{{101, 37}, {0, 440}}},
                      PlacementCase{"above, the obstacle moved down the least, 91 pixels",
                                    laptop,
                                    {600, 300},
                                    centredLog,
                                    {383, 97},
                                    ClearPlaces{{383, 0}, {311, 300}}},
                      PlacementCase{
                          "the Pins window beside a centred log moved left on a Full HD screen",
                          fullHd,
                          {796, 925},
                          QRect(588, 352, 744, 348),
                          {600, 64},
                          ClearPlaces{{1124, 64}, {380, 352}}},
                      PlacementCase{"none: the Pins window and the log on a laptop screen",
                                    laptop,
                                    {796, 925},
                                    centredLog,
                                    {285, 0},
                                    std::nullopt},
                      PlacementCase{"none: wider than the screen",
                                    laptop,
                                    {1367, 97},
                                    QRect(0, 0, 11, 11),
                                    {0, 300},
                                    std::nullopt}));

// ---- The windows ----------------------------------------------------------------

class WindowPlacement : public ::testing::Test {
 protected:
  void SetUp() override {
    area = onTop.screen()->availableGeometry();
    // Kept on top and shown over the left third of the screen, nine tenths of
    // its height, so that its frame lies within the screen too.
    onTop.setWindowFlag(Qt::WindowStaysOnTopHint);
    onTop.setGeometry(area.left(), area.top(), area.width() / 3, area.height() * 9 / 10);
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

TEST_F(WindowPlacement, TheWindowOnTopMakesRoomMovingAsLittleAsItMust) {
  // In the middle third: room beside it only once it moves.
  const QPoint centred(area.left() + area.width() / 3, area.top());
  onTop.move(centred);
  opening.resize(area.width() / 2 + 3, area.height() / 2 - 11);
  PlaceForOpening(&opening, &onTop);
  opening.show();

  EXPECT_FALSE(opening.frameGeometry().intersects(onTop.frameGeometry()));
  EXPECT_TRUE(area.contains(opening.frameGeometry()));
  EXPECT_TRUE(area.contains(onTop.frameGeometry()));
  EXPECT_NE(onTop.pos(), centred) << "no room without moving it";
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
