// Where a window opens beside the others: the rules on rectangles, and the
// windows on the offscreen platform, where a frame is the window itself.
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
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
  // The part of the screen that windows may use; frame and obstacle must both end up inside it.
  QRect available;
  // Only a size, since the place is the answer; it includes the window's frame.
  QSize frame;
  QRect obstacle;
  // The top left corner the window would have if nothing were in the way. Among places that move
  // the obstacle equally little, the one nearest to it wins.
  QPoint wanted;
  // Holds the corners of both window and obstacle, or nothing where no arrangement fits.
  std::optional<ClearPlaces> expected;
  // An area that neither the window nor the obstacle may cover. The default is a null rectangle,
  // which intersects nothing, so cases without it pass the checks on keep.
  QRect keep = QRect();
};
void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

// A 1366 x 768 screen less a 27-pixel panel at its foot, and a Full HD one.
const QRect laptop(0, 0, 1366, 741);
// The panel takes its 27 pixels here too: 1080 - 27 = 1053.
const QRect fullHd(0, 0, 1920, 1053);
// A log window about where it opens, at the screen's centre.
const QRect centredLog(311, 209, 744, 348);
// The main window's controls where it opens at first, top left.
const QRect mainControls(39, 74, 251, 97);

class PlaceClearOfTest : public ::testing::TestWithParam<PlacementCase> {};

// Compares the exact places first, then checks the rules that must hold for every answer, so that
// a wrong expectation in the table is caught as well. For centredLog, columns 311 to 1054 are
// taken: a window 283 wide can start at 1055 on the right or at 311 - 283 = 28 on the left. Wanted
// at 903, it goes right, 152 pixels away against 875; wanted at 151, it goes left, 123 against
// 904.
TEST_P(PlaceClearOfTest, PicksTheSideThatMovesTheObstacleLeastThenTheNearest) {
  const PlacementCase& c = GetParam();
  const std::optional<ClearPlaces> places =
      PlaceClearOf(c.frame, c.obstacle, c.available, c.wanted, c.keep);
  EXPECT_EQ(places, c.expected);
  // Without places there are no rectangles to check, and the comparison above has already judged
  // whether that was right.
  if (!places) return;
  const QRect frame(places->window, c.frame);
  // The obstacle may be moved but not resized, so its old size with its new corner gives its
  // rectangle.
  const QRect obstacle(places->obstacle, c.obstacle.size());
  EXPECT_TRUE(c.available.contains(frame));
  // Rectangles that merely touch do not intersect: a window starting at column 1055 is clear of an
  // obstacle whose last column is 1054.
  EXPECT_FALSE(frame.intersects(obstacle));
  EXPECT_FALSE(frame.intersects(c.keep));
  EXPECT_FALSE(obstacle.intersects(c.keep));
}

// Two cases show how the moves are weighed. For 600 x 300 beside centredLog, above needs the log
// at row 300 instead of 209, 91 pixels down, while below needs it 116 up and either side 289
// across. On the Full HD screen, left and right both cost 208 pixels, as 796 - 588 = 208 and 588 +
// 744 + 796 - 1920 = 208; right then wins because 1124 is 524 from the wanted 600, and 0 is 600
// away.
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
                      PlacementCase{"above, the obstacle moved off the controls it covered",
                                    laptop,
                                    {283, 229},
                                    QRect(141, 51, 744, 348),
                                    {903, 97},
                                    ClearPlaces{{903, 0}, {141, 229}},
                                    mainControls},
                      PlacementCase{"left, when the right would cover the controls",
                                    laptop,
                                    {283, 229},
                                    QRect(331, 209, 744, 348),
                                    {1083, 31},
                                    ClearPlaces{{48, 31}, {331, 209}},
                                    QRect(1101, 11, 200, 99)},
                      PlacementCase{"none: no room below the controls",
                                    laptop,
                                    {601, 700},
                                    centredLog,
                                    {0, 0},
                                    std::nullopt,
                                    QRect(0, 0, 1366, 100)},
                      PlacementCase{"none: wider than the screen",
                                    laptop,
                                    {1367, 97},
                                    QRect(0, 0, 11, 11),
                                    {0, 300},
                                    std::nullopt}));

// ---- PlaceLeastCovering --------------------------------------------------------

struct CoveringCase {
  const char* name;
  QRect available;
  QSize frame;
  // No pixel of this may be covered; if that cannot be had, the answer is no place at all. An
  // empty {} gives a null rectangle, which rules nothing out.
  QRect keep;
  // This may be covered, but by as small a part as possible. Unlike the obstacle of PlaceClearOf
  // it is never moved, as the result holds only the window's corner.
  QRect cover;
  QPoint wanted;
  std::optional<QPoint> expected;
};
void PrintTo(const CoveringCase& c, std::ostream* out) { *out << c.name; }

// The Pins window's frame, and the log window where it opens, on a
// 1280 x 720 screen.
const QRect hdReady(0, 0, 1280, 720);
// Too large for either side of mainControls on hdReady: to the right it would end at 290 + 1012 =
// 1302 of 1280 columns, below at 171 + 697 = 868 of 720 rows.
const QSize pinsFrame(1012, 697);
const QRect logOn720(269, 198, 744, 348);

class PlaceLeastCoveringTest : public ::testing::TestWithParam<CoveringCase> {};

// Least covering comes before nearness. The window of 1012 x 741 fills the laptop's height, so it
// can only stand right of the controls, from column 290 to 1366 - 1012 = 354. At 290 it would hide
// all 744 columns of the log, at 354 only 701, so 354 is expected although 290 is nearer to the
// wanted 177.
TEST_P(PlaceLeastCoveringTest, CoversNoneOfKeepAndTheLeastOfCoverThenTheNearest) {
  const CoveringCase& c = GetParam();
  const std::optional<QPoint> place =
      PlaceLeastCovering(c.frame, c.keep, c.cover, c.available, c.wanted);
  EXPECT_EQ(place, c.expected);
  if (!place) return;
  EXPECT_TRUE(c.available.contains(QRect(*place, c.frame)));
  // Only keep is checked here; covering part of cover is a valid answer, and how much is fixed by
  // the expected corner.
  EXPECT_FALSE(QRect(*place, c.frame).intersects(c.keep));
}

// With no cover in play, distance alone decides between the places beside the controls. Wanted at
// (231, 31), column 290 is 59 away and row 171 is 140 away, so the window goes right; wanted at
// (41, 121), the distances are 249 and 50, so it goes below.
INSTANTIATE_TEST_SUITE_P(
    Places, PlaceLeastCoveringTest,
    ::testing::Values(
        CoveringCase{"where wanted, nothing in the way",
                     laptop,
                     {283, 229},
                     {},
                     {},
                     {97, 53},
                     QPoint(97, 53)},
        CoveringCase{
            "slid within the screen", laptop, {283, 229}, {}, {}, {1201, -7}, QPoint(1083, 0)},
        CoveringCase{"just right of the controls, nearer than below",
                     laptop,
                     {283, 229},
                     mainControls,
                     {},
                     {231, 31},
                     QPoint(290, 31)},
        CoveringCase{"just below the controls, nearer than right",
                     laptop,
                     {283, 229},
                     mainControls,
                     {},
                     {41, 121},
                     QPoint(41, 171)},
        CoveringCase{"clear of cover where there is room",
                     laptop,
                     {283, 229},
                     mainControls,
                     centredLog,
                     {701, 301},
                     QPoint(1055, 301)},
        CoveringCase{"the Pins window on 1366 x 768, the log under the least of it",
                     laptop,
                     {1012, 741},
                     mainControls,
                     centredLog,
                     {177, 0},
                     QPoint(354, 0)},
        CoveringCase{"none: the Pins window beside the controls on 1280 x 720",
                     hdReady,
                     pinsFrame,
                     mainControls,
                     logOn720,
                     {134, 11},
                     std::nullopt},
        CoveringCase{
            "none: taller than the screen", laptop, {283, 742}, {}, {}, {0, 0}, std::nullopt}));

// ---- The windows ----------------------------------------------------------------

// A window with controls across its top left, as the main window has, and a
// window kept on top, as the log window is.
class WindowPlacement : public ::testing::Test {
 protected:
  void SetUp() override {
    area = onTop.screen()->availableGeometry();
    // Given keep as its parent, the layout installs itself there and hands the added widgets to
    // keep, which deletes them with itself; none of these needs a delete.
    auto* row = new QHBoxLayout(&keep);
    row->addWidget(new QPushButton(QStringLiteral("Open")));
    row->addWidget(new QPushButton(QStringLiteral("Close")));
    // The stretch of 1 gives the label the width the buttons leave over, so part of the window
    // holds no control.
    row->addWidget(new QLabel(QStringLiteral("no control")), 1);
    // Sizes and places here and in the tests are taken from area, so they hold for whatever screen
    // the platform offers.
    keep.setGeometry(area.left() + 31, area.top() + 7, area.width() / 4 + 3, area.height() / 5);
    keep.show();
    // Set while the window is still hidden, because Qt hides a visible window when its flags
    // change.
    onTop.setWindowFlag(Qt::WindowStaysOnTopHint);
  }

  // Shown with its frame's foot on the screen's.
  void ShowOnTop(int x, int width, int height) {
    // Moves only after showing, when the frame's height is known. QRect's bottom() is the last row
    // inside the rectangle, hence the + 1 before the height is taken off.
    onTop.resize(width, height);
    onTop.show();
    onTop.move(x, area.bottom() + 1 - onTop.frameGeometry().height());
  }

  // Call it once opening is shown, so that its real frame is judged. The controls are measured
  // afresh, which keeps the check right where PlaceForOpening has moved keep.
  void ExpectClearOfTheControls() {
    EXPECT_FALSE(opening.frameGeometry().intersects(ControlsArea(&keep)))
        << "opened at " << opening.frameGeometry().x() << "," << opening.frameGeometry().y();
    EXPECT_TRUE(area.contains(opening.frameGeometry()));
    EXPECT_FALSE(opening.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  }

  QWidget keep;
  QWidget onTop;
  QWidget opening;
  // In screen coordinates, as frameGeometry() is; filled in by SetUp.
  QRect area;
};

// The widgets know their places only within keep, so mapToGlobal brings their corners to the
// screen coordinates that ControlsArea uses.
TEST_F(WindowPlacement, TheControlsAreaSpansTheButtonsAndNotTheRest) {
  const QRect controls = ControlsArea(&keep);
  const auto buttons = keep.findChildren<QPushButton*>();
  const QLabel* label = keep.findChild<QLabel*>();
  // Without this count the loop below would pass on an empty list.
  ASSERT_EQ(buttons.size(), 2);
  for (const QPushButton* button : buttons)
    EXPECT_TRUE(controls.contains(QRect(button->mapToGlobal(QPoint()), button->size())));
  EXPECT_FALSE(controls.intersects(QRect(label->mapToGlobal(QPoint()), label->size())));
}

// On an area 1200 wide, onTop takes columns 400 to 799 and opening is 393 wide, so the free third
// of 400 on the right holds it without any move.
TEST_F(WindowPlacement, ANewWindowOpensBesideTheOneOnTopClearOfTheControls) {
  ShowOnTop(area.left() + area.width() / 3, area.width() / 3, area.height() * 2 / 3);
  opening.resize(area.width() / 3 - 7, area.height() / 2 + 3);
  PlaceForOpening(&opening, &keep, &onTop);
  opening.show();

  ExpectClearOfTheControls();
  EXPECT_FALSE(opening.frameGeometry().intersects(onTop.frameGeometry()));
}

// On an area 1200 wide, opening needs 603 columns and has 400 on each side of onTop; together they
// need 1003, so they fit side by side once onTop gives way.
TEST_F(WindowPlacement, TheWindowOnTopMakesRoomMovingAsLittleAsItMust) {
  // In the middle third: room beside it only once it moves.
  const QPoint centred(area.left() + area.width() / 3, area.bottom() + 1 - area.height() / 2);
  ShowOnTop(centred.x(), area.width() / 3, area.height() / 2);
  opening.resize(area.width() / 2 + 3, area.height() / 2 - 11);
  PlaceForOpening(&opening, &keep, &onTop);
  opening.show();

  ExpectClearOfTheControls();
  EXPECT_FALSE(opening.frameGeometry().intersects(onTop.frameGeometry()));
  // Making room must not push the window on top off the screen.
  EXPECT_TRUE(area.contains(onTop.frameGeometry()));
  EXPECT_NE(onTop.pos(), centred) << "no room without moving it";
}

TEST_F(WindowPlacement, WithoutRoomForBothItCoversNoControlAndIsNeverKeptOnTop) {
  // With onTop over the right half, opening hides less of it the further left it stands, and the
  // controls set the limit to that. The two cannot stand side by side, since three fifths and a
  // half exceed the whole width, nor one above the other, since opening leaves only 5 rows.
  ShowOnTop(area.right() + 1 - area.width() / 2, area.width() / 2, area.height() / 2);
  const QPoint logAt = onTop.pos();
  opening.resize(area.width() * 3 / 5 + 1, area.height() - 5);
  PlaceForOpening(&opening, &keep, &onTop);
  opening.show();

  ExpectClearOfTheControls();
  // A move that gains nothing must not be made, so the position has to be exactly the old one.
  EXPECT_EQ(onTop.pos(), logAt) << "moving it makes no room";
  // Flush with the screen's right edge covers the least of the log window.
  EXPECT_EQ(opening.frameGeometry().left(), ControlsArea(&keep).right() + 1);
}

TEST_F(WindowPlacement, WithoutRoomBesideTheControlsTheirWindowMovesAsLittleAsItMust) {
  const QRect controls = ControlsArea(&keep);
  // Too tall to go below the controls, and 17 pixels too wide for the right
  // of them, its frame taken to be as wide as keep's.
  const int frameWidth = keep.frameGeometry().width() - keep.width();
  const int shortOf = 17;
  // The columns free to the right number area.right() - controls.right(), and the rows below are
  // counted in the same way; the size goes past them by 17 and by 9.
  opening.resize(area.right() - controls.right() - frameWidth + shortOf,
                 area.bottom() - controls.bottom() + 9);
  const QPoint keptAt = keep.pos();
  // No window is on top here, so keep is the only one that can give way.
  PlaceForOpening(&opening, &keep, nullptr);
  opening.show();

  ExpectClearOfTheControls();
  // Exactly the missing 17 pixels, to the left and not up or down. SetUp leaves 31 pixels left of
  // keep, enough for this.
  EXPECT_EQ(keep.pos(), keptAt - QPoint(shortOf, 0));
}

TEST_F(WindowPlacement, AWindowLeftClearWhereTheUserPutItStaysThere) {
  ShowOnTop(area.left() + area.width() / 3, area.width() / 3, area.height() / 2);
  // Near the top right corner, above onTop and right of the controls, so there is no reason to
  // move it.
  opening.setGeometry(area.right() - 101, area.top() + 13, 97, 89);
  opening.show();
  // Shown once and hidden again, the window has a place of its own when PlaceForOpening sees it,
  // unlike the windows in the other tests.
  opening.hide();
  const QPoint put = opening.pos();

  PlaceForOpening(&opening, &keep, &onTop);
  EXPECT_EQ(opening.pos(), put);
}

}  // namespace
