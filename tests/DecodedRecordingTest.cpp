// A decode as the window shows it, from annotations made by hand in the order
// decoders give them: arranged in lanes (one per decoder row that has any,
// each in the order of its starts, the latest end never falling), every
// annotation once in the order of its start, the first to end from a time;
// the same decode as CSV (read back by Python's csv module, as a spreadsheet
// reads it) and as the annotation table's rows.
#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "decode/AnnotationFiles.h"
#include "forms/AnnotationModel.h"
#include "tests/support/DecoderLibraryTest.h"
#include "tests/support/HandDecode.h"
#include "tests/support/SigrokVcd.h"
#include "tests/support/TempFolder.h"

namespace {

// Rows of the decoders as the library numbers them.
constexpr std::uint16_t SpiMosiData = 4, SpiMosiTransfer = 5, SpiflashFields = 1, UartRx = 1;

// spi with spiflash on top, uart, and a decoder the library does not have.
DecodeRequest ThreeStacks() {
  // An annotation names its decoder by its place here: the stack's index in this list, then the
  // level within the stack. So spiflash is stack 0 level 1, uart is stack 1 level 0 and no_such is
  // stack 2 level 0.
  DecodeRequest request;
  request.stacks = {{{"spi", {{"clk", 3}, {"mosi", 2}}, {}}, {"spiflash", {}, {}}},
                    {{"uart", {{"rx", 4}}, {}}},
                    {{"no_such", {{"x", 5}}, {}}}};
  return request;
}

// Given as the decoders give them: each decoder's own as it finishes them,
// the stacks mixed, a long one after the short ones it covers.
DecodeResult HandMadeResult() {
  // The last two arguments of Add are stack and level, both 0 when left out. The order is mixed on
  // purpose: x1 at 5'000 comes before long at 700, so only sorting gives start order, and short
  // comes before tie at the same start, so an unstable sort would show. Row 99 does not exist in
  // uart.
  CHandDecode decode;
  decode.Add(1'003, 9'017, {"9F"}, SpiMosiData)
      .Add(9'017, 17'031, {"00"}, SpiMosiData)
      .Add(5'000, 6'000, {"x1"}, UartRx, 1)
      .Add(700, 40'000, {"long", "l"}, UartRx, 1)
      .Add(1'003, 9'017, {"Command: Read identification (RDID)"}, SpiflashFields, 0, 1)
      .Add(1'500, 2'200, {"short"}, UartRx, 1)
      .Add(17'031, 25'045, {"EF"}, SpiMosiData)
      .Add(1'500, 1'900, {"tie"}, UartRx, 1)
      .Add(1'003, 25'045, {"9F 00 EF"}, SpiMosiTransfer)
      .Add(9'017, 25'045, {"Manufacturer ID: 0xef"}, SpiflashFields, 0, 1)
      .Add(-2'500, -1'250, {"!"}, 99, 1)
      .Add(2'000, 2'001, {"n"}, 0, 2)
      .Add(39'000, 41'000, {"y"}, UartRx, 1);
  return decode.result;
}

// Arranges the hand-made result once for each test, which then reads it through Lane or byStart or
// hands it to the table model. Tests that need other annotations arrange a decode of their own.
class DecodedRecordingTest : public DecoderLibraryTest {
 protected:
  void SetUp() override {
    DecoderLibraryTest::SetUp();
    // Arranged needs the library by reference, so decoded stays null when the base class has none,
    // and Lane would then have nothing to read.
    if (library) decoded = Arranged(nullptr, ThreeStacks(), HandMadeResult(), *library);
  }

  // at() throws on an index past the lanes, which gtest reports as a failure of that one test. The
  // reference lasts only as long as decoded holds the decode.
  const AnnotationLane& Lane(std::size_t index) const { return decoded->lanes.at(index); }

  SharedDecode decoded;
};

TEST_F(DecodedRecordingTest, EachDecoderRowWithAnnotationsIsALaneInStackLevelAndRowOrder) {
  // Sorted by stack, then level, then row. The spiflash lane has row 1 but follows SPI's rows 4
  // and 5, because its level is higher. Row 99 still gets a lane, labelled with the decoder's name
  // alone, and an unknown decoder is labelled with its id.
  const struct {
    std::uint16_t stack, level, row;
    const char* label;
  } expected[] = {
      {0, 0, SpiMosiData, "SPI: MOSI data"},
      {0, 0, SpiMosiTransfer, "SPI: MOSI transfer"},
      {0, 1, SpiflashFields, "SPI flash/EEPROM: Fields"},
      {1, 0, UartRx, "UART: RX"},
      {1, 0, 99, "UART"},  // a row the decoder does not have
      {2, 0, 0, "no_such"},
  };
  // Fatal, because the loop below reads a lane for each expected entry.
  ASSERT_EQ(decoded->lanes.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].label);
    EXPECT_EQ(Lane(i).stack, expected[i].stack);
    EXPECT_EQ(Lane(i).level, expected[i].level);
    EXPECT_EQ(Lane(i).row, expected[i].row);
    EXPECT_EQ(Lane(i).Label(), expected[i].label);
  }
  EXPECT_TRUE(decoded->result.annotations.empty()) << "the lanes hold them now";
  // The texts stay in the result, one list for each of the 13 annotations; the lanes refer to them
  // by index.
  EXPECT_EQ(decoded->result.texts.size(), 13u);
}

TEST_F(DecodedRecordingTest, ALaneIsInStartOrderWithItsTextsAndTheLatestEndNeverFalls) {
  const AnnotationLane& rx = Lane(3);
  EXPECT_EQ(rx.starts, (std::vector<std::int64_t>{700, 1'500, 1'500, 5'000, 39'000}));
  EXPECT_EQ(rx.ends, (std::vector<std::int64_t>{40'000, 2'200, 1'900, 6'000, 41'000}));
  // Each entry is the greatest end so far, not the annotation's own: long ends at 40'000, so
  // 2'200, 1'900 and 6'000 leave it there until y raises it to 41'000. Because it never falls, it
  // can be searched by halving, which ends cannot.
  EXPECT_EQ(rx.latestEnds, (std::vector<std::int64_t>{40'000, 40'000, 40'000, 40'000, 41'000}));
  std::vector<std::vector<std::string>> texts;
  // A lane keeps only indexes into result.texts, so they are looked up here to compare the words
  // themselves.
  for (std::uint32_t index : rx.texts) texts.push_back(decoded->result.texts.at(index));
  EXPECT_EQ(texts, (std::vector<std::vector<std::string>>{
                       {"long", "l"}, {"short"}, {"tie"}, {"x1"}, {"y"}}))
      << "equal starts keep the order the decoder gave them";
}

TEST_F(DecodedRecordingTest, FirstEndingFromIsTheFirstInStartOrderThatEndsAtOrAfterTheTime) {
  // In uart's lane the long annotation covers the three after it; spi's
  // bytes follow one another, each ending where the next begins.
  const struct {
    // An end equal to the time still counts: in lane 0, 9'017 gives 0 and 9'018 gives 1. In lane
    // 3, 1'901 gives 0 because long runs on to 40'000, and 40'001 skips to y at index 4. Past the
    // last end the result is the lane's size, 5 or 3, so a caller must check it before using it as
    // an index.
    std::size_t lane;
    std::int64_t time;
    std::size_t first;
  } cases[] = {
      {3, std::numeric_limits<std::int64_t>::min(), 0},
      {3, 699, 0},
      {3, 1'901, 0},
      {3, 40'000, 0},
      {3, 40'001, 4},
      {3, 41'000, 4},
      {3, 41'001, 5},
      {0, 1'002, 0},
      {0, 9'016, 0},
      {0, 9'017, 0},
      {0, 9'018, 1},
      {0, 17'031, 1},
      {0, 17'032, 2},
      {0, 25'045, 2},
      {0, 25'046, 3},
  };
  for (const auto& [lane, time, first] : cases) {
    SCOPED_TRACE(testing::Message() << "lane " << lane << " at " << time);
    EXPECT_EQ(Lane(lane).FirstEndingFrom(time), first);
  }
}

// The first text of each annotation in the order of their starts.
std::vector<std::string> FirstTexts(const DecodedRecording& decoded) {
  std::vector<std::string> texts;
  // front() needs at least one text per annotation, which every Add in this fixture's decode
  // gives.
  for (const LanePlace& place : decoded.byStart) texts.push_back(decoded.TextsOf(place).front());
  return texts;
}

TEST_F(DecodedRecordingTest, ByStartHoldsEveryAnnotationOnceInStartOrderThenLaneOrder) {
  // Pairs of lane and index within the lane. Three annotations start at 1'003 and come in lane
  // order 0, 1, 2; at 9'017 lane 0 comes before lane 2. short and tie share both start and lane,
  // so they keep their order within the lane.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> places{
      {4, 0}, {3, 0}, {0, 0}, {1, 0}, {2, 0}, {3, 1}, {3, 2},
      {5, 0}, {3, 3}, {0, 1}, {2, 1}, {0, 2}, {3, 4}};
  // Copied into pairs because those compare with == and print readably when the test fails.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> got;
  for (const LanePlace& place : decoded->byStart) got.emplace_back(place.lane, place.index);
  EXPECT_EQ(got, places);
  EXPECT_EQ(FirstTexts(*decoded),
            (std::vector<std::string>{"!", "long", "9F", "9F 00 EF",
                                      "Command: Read identification (RDID)", "short", "tie", "n",
                                      "x1", "00", "Manufacturer ID: 0xef", "EF", "y"}));
}

TEST_F(DecodedRecordingTest, AnEmptyDecodeHasNoLanes) {
  // The request still names three stacks; it is annotations that make a lane, not decoders.
  const SharedDecode empty = Arranged(nullptr, ThreeStacks(), DecodeResult{}, *library);
  EXPECT_TRUE(empty->lanes.empty());
  EXPECT_TRUE(empty->byStart.empty());
  // The header line is written even when no rows follow.
  EXPECT_EQ(AnnotationsCsvText(*empty), "start_s,end_s,decoder,row,text\n");
}

TEST_F(DecodedRecordingTest, TheCsvHasARowPerAnnotationInStartOrderWithItsLongestText) {
  // Here uart is stack 0 and spi stack 1, the reverse of ThreeStacks, so the SPI annotation below
  // passes stack 1.
  DecodeRequest request;
  request.stacks = {{{"uart", {{"rx", 2}}, {}}}, {{"spi", {{"clk", 3}}, {}}}};
  CHandDecode decode;
  // Times are in nanoseconds and come out as seconds with nine decimals: -1'500 becomes
  // -0.000001500 and 7'500'001'003 becomes 7.500001003. The SPI annotation is added last but
  // starts at 12'500, so it must become the second row. The text with a comma and quotes must be
  // enclosed in quotes, with its own quotes doubled.
  decode.Add(-1'500, 832'001, {"Start bit", "Start", "S"}, UartRx)
      .Add(832'001, 7'500'001'003, {"a, \"b\""}, UartRx)
      .Add(12'500, 20'500, {"0x9F"}, SpiMosiData, 1);
  const SharedDecode small = Arranged(nullptr, request, decode.result, *library);
  EXPECT_EQ(AnnotationsCsvText(*small),
            "start_s,end_s,decoder,row,text\n"
            "-0.000001500,0.000832001,UART,RX,Start bit\n"
            "0.000012500,0.000020500,SPI,MOSI data,0x9F\n"
            "0.000832001,7.500001003,UART,RX,\"a, \"\"b\"\"\"\n");
}

// The cells of a CSV file as Python's csv module reads them.
std::vector<std::vector<std::string>> CellsReadByPython(const std::string& path) {
  // Cells are joined by 0x1F and records by 0x1E, so commas, quotes and line breaks inside a cell
  // come through whole. newline='' stops Python from translating line ends, which would turn the
  // carriage return of one case into a line feed. Writing bytes to the buffer avoids the same on
  // output.
  const std::string script =
      "import csv, sys\n"
      "with open(sys.argv[1], newline='') as f:\n"
      "    rows = ['\\x1f'.join(row) for row in csv.reader(f)]\n"
      "sys.stdout.buffer.write('\\x1e'.join(rows).encode())\n";
  // Starts as a failure, so an exit code that is never set cannot pass for success.
  int exitCode = -1;
  const std::string output = StandardOutputOf({"/usr/bin/python3", "-c", script, path}, exitCode);
  EXPECT_EQ(exitCode, 0) << "python3 could not read " << path;
  std::vector<std::vector<std::string>> rows;
  std::istringstream records(output);
  for (std::string record; std::getline(records, record, '\x1e');) {
    std::vector<std::string>& cells = rows.emplace_back();
    std::istringstream fields(record);
    // An empty cell between two others comes back as an empty string, which the unknown decoder's
    // row name below relies on.
    for (std::string field; std::getline(fields, field, '\x1f');) cells.push_back(field);
  }
  return rows;
}

TEST_F(DecodedRecordingTest, TextsASpreadsheetWouldTakeForFormulasReadBackWithALeadingQuote) {
  // A text gets the quote when its first character is =, +, -, @, a tab or a carriage return. In
  // 1=1-1 the signs come later, so it is left alone.
  const struct {
    const char* text;
    const char* readBack;
  } cases[] = {
      {"=HYPERLINK(\"x\")", "'=HYPERLINK(\"x\")"},
      {"+1", "'+1"},
      {"-1", "'-1"},
      {"@SUM(A1:A2)", "'@SUM(A1:A2)"},
      {"\tx", "'\tx"},
      {"\r=1", "'\r=1"},
      {"=a, b", "'=a, b"},
      {"plain", "plain"},
      {"1=1-1", "1=1-1"},
  };
  DecodeRequest request;
  // The second decoder's id begins with =, so the decoder column is tested as well as the text.
  request.stacks = {{{"uart", {{"rx", 2}}, {}}}, {{"=cmd", {{"x", 3}}, {}}}};
  CHandDecode decode;
  // Negative, so that the first time in the file begins with a minus sign, which must not get a
  // quote as a text would. The starts then rise by 1'000'003, which keeps the rows in the order of
  // the cases.
  std::int64_t start = -1'500'017;
  for (const auto& [text, readBack] : cases) {
    decode.Add(start, start + 1'000, {text}, UartRx);
    start += 1'000'003;
  }
  decode.Add(start, start + 1, {"x"}, 0, 1);  // a decoder the library lacks, named by its id
  // This local hides the fixture's member of the same name.
  const SharedDecode decoded = Arranged(nullptr, request, decode.result, *library);
  TempFolder folder;
  ASSERT_EQ(SaveAnnotationsCsv(QString::fromStdString(folder / "a.csv"), *decoded), 0);

  const std::vector<std::vector<std::string>> rows = CellsReadByPython(folder / "a.csv");
  // The header, one row for each case, and the row of the unknown decoder.
  ASSERT_EQ(rows.size(), std::size(cases) + 2);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"start_s", "end_s", "decoder", "row", "text"}));
  EXPECT_EQ(rows[1][0], "-0.001500017") << "a time before the trigger stays a number";
  EXPECT_EQ(rows[1][1], "-0.001499017");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].text);
    // The two times are taken from the row itself, so this compares only the other cells and the
    // number of cells, five.
    EXPECT_EQ(rows[i + 1], (std::vector<std::string>{rows[i + 1][0], rows[i + 1][1], "UART", "RX",
                                                     cases[i].readBack}));
  }
  // Nine steps from -1'500'017 give 7'500'010 nanoseconds, hence 0.007500010.
  EXPECT_EQ(rows.back(),
            (std::vector<std::string>{"0.007500010", "0.007500011", "'=cmd", "", "x"}));
}

TEST_F(DecodedRecordingTest, TheTableHasARowPerAnnotationInStartOrder) {
  TAnnotationModel model;
  // A model that has been shown nothing must answer as an empty table.
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.FirstRowFrom(0), 0);
  model.Show(decoded);
  ASSERT_EQ(model.rowCount(), 13);
  ASSERT_EQ(model.columnCount(), 4);
  EXPECT_EQ(model.rowCount(model.index(0, 0)), 0) << "a table, not a tree";

  // The row numbers are places in byStart: row 4 is the last of the three that start at 1'003.
  // Times below a microsecond show in whole nanoseconds, longer ones in microseconds with three
  // decimals.
  const struct {
    int row;
    const char* start;
    const char* end;
    const char* decoder;
    const char* text;
  } rows[] = {
      {0, "-2.500 µs", "-1.250 µs", "UART", "!"},
      {1, "700 ns", "40.000 µs", "UART: RX", "long"},
      {4, "1.003 µs", "9.017 µs", "SPI flash/EEPROM: Fields",
       "Command: Read identification (RDID)"},
      {7, "2.000 µs", "2.001 µs", "no_such", "n"},
      {12, "39.000 µs", "41.000 µs", "UART: RX", "y"},
  };
  for (const auto& [row, start, end, decoder, text] : rows) {
    SCOPED_TRACE(row);
    // The init-capture copies row, because C++17 does not let a lambda capture a structured
    // binding by its plain name.
    const auto cell = [&model, row = row](int column, int role = Qt::DisplayRole) {
      return model.index(row, column).data(role);
    };
    // The µ takes two bytes in this source's UTF-8, so the expected text must be decoded as such.
    EXPECT_EQ(cell(TAnnotationModel::Start).toString(), QString::fromUtf8(start));
    EXPECT_EQ(cell(TAnnotationModel::End).toString(), QString::fromUtf8(end));
    EXPECT_EQ(cell(TAnnotationModel::Decoder).toString(), QString::fromUtf8(decoder));
    EXPECT_EQ(cell(TAnnotationModel::Text).toString(), QString::fromUtf8(text));
    EXPECT_EQ(cell(TAnnotationModel::Text, Qt::ToolTipRole).toString(), QString::fromUtf8(text))
        << "a text too long for its cell shows whole in its tool tip";
    EXPECT_FALSE(cell(TAnnotationModel::Text, Qt::EditRole).isValid());
  }
  QStringList headers;
  for (int column = 0; column < model.columnCount(); ++column)
    headers << model.headerData(column, Qt::Horizontal).toString();
  EXPECT_EQ(headers, (QStringList{"Start", "End", "Decoder", "Annotation"}));

  // Showing null empties the table again.
  model.Show(nullptr);
  EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(DecodedRecordingTest, TheTablesFirstRowFromATimeIsTheFirstThatBeginsAtOrAfterIt) {
  TAnnotationModel model;
  model.Show(decoded);
  // Only starts count here, unlike in FirstEndingFrom: 25'000 gives row 12, which starts at
  // 39'000, although long still runs then. Of equal starts the first row is given, so 1'003 gives
  // 2 and 1'004 skips all three to row 5. Past the last start the result is the row count, 13,
  // which is not a valid row.
  const struct {
    std::int64_t time;
    int row;
  } cases[] = {
      {std::numeric_limits<std::int64_t>::min(), 0},
      {-2'501, 0},
      {-2'500, 0},
      {-2'499, 1},
      {700, 1},
      {701, 2},
      {1'003, 2},
      {1'004, 5},
      {1'500, 5},
      {1'501, 7},
      {25'000, 12},
      {39'000, 12},
      {39'001, 13},
      {std::numeric_limits<std::int64_t>::max(), 13},
  };
  for (const auto& [time, row] : cases) {
    SCOPED_TRACE(time);
    EXPECT_EQ(model.FirstRowFrom(time), row);
  }
}

}  // namespace
