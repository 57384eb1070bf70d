// Other programs' VCD files: read, their one-bit signals on pins by name or
// by a choice, what cannot be shown said in one line, or refused with the
// line and the reason.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pins/ForeignVcd.h"
#include "pins/RecordingFiles.h"
#include "pins/SignalsOnPins.h"
#include "pins/VcdFormat.h"
#include "tests/support/SigrokVcd.h"
#include "tests/support/TempFolder.h"

namespace {

// Hands ReadForeignVcd the whole text as one piece. std::exchange returns the view and leaves an
// empty one in the lambda's own copy, so later calls deliver nothing more; the lambda is mutable
// for that reason. Without a third argument no signals are chosen, and the names in the file alone
// must give the pins.
ForeignVcdResult Read(std::string_view text, Recording& recording,
                      const SignalsOnPins& chosen = {}) {
  return ReadForeignVcd([text]() mutable { return std::exchange(text, {}); }, text.size(), chosen,
                        recording);
}

// The level of a pin at a time: that of the last entry not after it.
int LevelAt(const Recording& recording, int pinNumber, std::int64_t time) {
  // Runs through the whole list without stopping, so of several entries at the same time the one
  // furthest down the list counts. The list is taken to be in order of time.
  const RecordedChange* last = nullptr;
  for (const RecordedChange& change : recording.changes)
    if (change.time <= time) last = &change;
  // With no entry at or before the time the answer is -1, which matches neither expected level, so
  // an empty recording cannot pass a check for a low pin.
  if (!last) return -1;
  // The result of PinNumbered is dereferenced at once, so pinNumber has to be a pin that it knows.
  return PinLevel(*PinNumbered(pinNumber), last->registers) ? 1 : 0;
}

// One expected reading: LevelAt for this pin and time must give this level, 0 or 1.
struct Level {
  int pin;
  std::int64_t time;  // ns
  int level;
};

// A file's text with what reading it must give. notShown is compared as a whole, so an empty
// string demands that nothing is reported; end is the recording's end in nanoseconds.
struct ShownCase {
  const char* what;
  std::string text;
  std::vector<Level> levels;
  std::string notShown;
  std::int64_t end;
};

// One tick is 10 ns here, so the changes at #7, #13 and #29 fall at 70, 130 and 290 ns. The
// identifiers # and $ are chosen to be awkward: "0#" and "1$" are value changes, although the same
// characters begin times and commands. The scopes are nested, and one name, "pin 3", contains a
// blank.
const std::string kGtkWave = R"($date
	Mon Aug 31 12:00:00 2026
$end
$version
	GTKWave Analyzer v3.3.104
$end
$timescale
	10ns
$end
$scope module top $end
$scope module port $end
$var wire 1 ! nStrobe $end
$var wire 1 " D0 $end
$var wire 1 # pin 3 $end
$var wire 1 $ BUSY $end
$upscope $end
$upscope $end
$enddefinitions $end
#0
$dumpvars
1!
0"
0#
1$
$end
#7
0!
1"
#13
1!
1#
$comment a note in the changes $end
#29
0$
)";

// An Icarus-style dump: a vector, a real, an x stretch and a z.
const std::string kSimulator = R"($date today $end
$version Icarus Verilog $end
$timescale 1ps $end
$scope module tb $end
$var reg 8 % data [7:0] $end
$var real 64 & temp $end
$var wire 1 ' ACK $end
$var wire 1 ( SELIN $end
$var reg 1 ) ERR $end
$scope module dut $end
$var wire 1 ' ACK $end
$upscope $end
$upscope $end
$enddefinitions $end
#0
$dumpvars
bxxxxxxxx %
r0.5 &
x'
0(
1)
$end
#3000
b10100101 %
1'
1(
#5000
z'
r1.25 &
#9400
0)
)";

// The sentence expected when a time in the file is no whole number of nanoseconds. It stands
// alone, or after the list of signals not shown with a blank between them.
const std::string kRounded =
    "Times are rounded to the nanosecond, the finest that Pinlatch keeps: a pulse shorter than "
    "that may not show.";

// One signal on D7, which is pin 9: low at tick 0, high at tick 3, low again at tick 1000. With
// "10 ns" the edges therefore fall at 30 and 10000 ns. Definitions and changes share a line, so
// the reader has to go by words and not by line ends.
std::string WithTimescale(const std::string& timescale) {
  return "$timescale " + timescale +
         " $end $scope module m $end $var wire 1 a D7 $end $upscope $end $enddefinitions $end "
         "#0 0a #3 1a #1000 0a\n";
}

// The readings mostly come in pairs, one just before an edge and one on it, so an edge that is off
// by a nanosecond fails. In the simulator's dump #9400 is 9.4 ns and becomes 9, so ERR on pin 15
// is still high at 8 and low at 9. ACK would be pin 10, but it takes x and z, so that pin must
// stay low even at 3 ns, where the file raises it. At 1 ps, #0 and #3 both become 0 ns, and the
// later level is the one that counts.
std::vector<ShownCase> ShownCases() {
  return {
      {"GTKWave's format, 10 ns, names of pins and their abbreviations",
       kGtkWave,
       {{1, 0, 1},
        {1, 69, 1},
        {1, 70, 0},
        {1, 130, 1},
        {2, 69, 0},
        {2, 70, 1},
        {3, 129, 0},
        {3, 130, 1},
        {11, 289, 1},
        {11, 290, 0}},
       "",
       290},
      {"a simulator's dump: the vector, the real and the signal with x or z not shown",
       kSimulator,
       {{13, 2, 0}, {17, 0, 0}, {17, 3, 1}, {15, 0, 1}, {15, 8, 1}, {15, 9, 0}, {10, 3, 0}},
       "Not shown: 1 vector (data [7:0]); 1 real (temp); 1 signal with x or z values (ACK). " +
           kRounded,
       9},
      {"1 ps, rounded: the later level holds",
       WithTimescale("1 ps"),
       {{9, 0, 1}, {9, 1, 0}},
       kRounded,
       1},
      {"10 ns",
       WithTimescale("10 ns"),
       {{9, 29, 0}, {9, 30, 1}, {9, 9999, 1}, {9, 10000, 0}},
       "",
       10000},
      {"100 us", WithTimescale("100us"), {{9, 299999, 0}, {9, 300000, 1}}, "", 100000000},
      {"1 ms", WithTimescale("1ms"), {{9, 2999999, 0}, {9, 3000000, 1}}, "", 1000000000},
      {"1 s", WithTimescale("1 s"), {{9, 2999999999, 0}, {9, 3000000000, 1}}, "", 1000000000000},
  };
}

// Runs each case without a choice of pins, so the names in the file must be enough to place the
// signals.
TEST(ForeignVcd, FilesOfOtherProgramsShowTheirOneBitSignalsOnPins) {
  // The vector returned by ShownCases lives until the loop ends, so references to its elements
  // stay valid.
  for (ShownCase& shown : ShownCases()) {
    SCOPED_TRACE(shown.what);
    Recording recording;
    const ForeignVcdResult result = Read(shown.text, recording);
    // A refusal or a question about pins ends the test here, as the checks below need a recording
    // that was filled.
    ASSERT_EQ(result.refusal.toStdString(), "");
    ASSERT_TRUE(result.toChoose.empty());
    EXPECT_EQ(result.notShown.toStdString(), shown.notShown);
    // Such a file says nothing about how often the pins were read, so the recording must not claim
    // figures for that.
    EXPECT_FALSE(recording.hasReadFigures);
    EXPECT_EQ(recording.reads, 0u);
    // The end is the last time in the file, converted to nanoseconds: #29 at 10 ns a tick gives
    // 290.
    EXPECT_EQ(recording.end, shown.end);
    for (const Level& level : shown.levels)
      EXPECT_EQ(LevelAt(recording, level.pin, level.time), level.level)
          << "pin " << level.pin << " at " << level.time << " ns";
  }
}

// Times finer than a nanosecond that are whole nanoseconds stay exact, and
// nothing is said of rounding; a timescale given again is the one taken.
TEST(ForeignVcd, WholeNanosecondsInFemtosecondsAreNotCalledRounded) {
  // With 100 fs a tick, #70000 is 7,000,000 fs, exactly 7 ns. Had the first timescale of 1 ps been
  // kept, the end would be 70 ns, so the value 7 shows which one was used.
  Recording recording;
  const ForeignVcdResult result = Read(
      "$timescale 1 ps $end $timescale 100 fs $end $var wire 1 a D3 $end $enddefinitions $end "
      "#0 1a #70000 0a",
      recording);
  ASSERT_EQ(result.refusal.toStdString(), "");
  EXPECT_EQ(result.notShown.toStdString(), "");
  EXPECT_EQ(recording.end, 7);
  // D3 is pin 5; it is high through 6 ns and falls on 7.
  EXPECT_EQ(LevelAt(recording, 5, 6), 1);
  EXPECT_EQ(LevelAt(recording, 5, 7), 0);
}

// Compares the recording with edges that EdgesInSigrokVcd takes from the same text, so the two
// readings check each other on output from a real program.
TEST(ForeignVcd, SigrokDemoDeviceOutputShowsEveryEdgeOnItsDataPin) {
  const std::string text =
      OutputOf({"/usr/bin/sigrok-cli", "-d", "demo", "--channels", "D0,D1,D2,D3,D4", "--config",
                "samplerate=3 MHz", "--samples", "211", "-O", "vcd"});
  // An empty output counts as the tool or its demo device not being there, and the test is skipped
  // instead of failing on such a machine.
  if (text.empty()) GTEST_SKIP() << "sigrok-cli with its demo device is not installed";
  Recording recording;
  const ForeignVcdResult result = Read(text, recording);
  ASSERT_EQ(result.refusal.toStdString(), "");
  EXPECT_EQ(result.notShown.toStdString(), "");
  // At 3 MHz sigrok counts in units of 1/3 µs, which it writes as "1 ns"
  // times of whole nanoseconds or as a finer unit: either way as the file says.
  const std::vector<Edge> edges = EdgesInSigrokVcd(text);
  // Guards the loop below, which would pass without checking anything if no edges were found.
  ASSERT_GT(edges.size(), 20u);
  // The 10 is the length of "$timescale"; what remains up to the next "$end" is the number with
  // its unit, such as " 1 ns ".
  std::string scale = text.substr(text.find("$timescale") + 10);
  scale = scale.substr(0, scale.find("$end"));
  std::int64_t perTick = 0;
  // std::stoll skips the leading white space and stops at the unit, so " 1 ns " gives 1.
  if (scale.find("ns") != std::string::npos) perTick = std::stoll(scale);
  ASSERT_GT(perTick, 0) << scale;
  // The edge's level is the character '0' or '1', so subtracting '0' gives the number that LevelAt
  // returns. The edge's time is in ticks and is multiplied up to nanoseconds first.
  for (const Edge& edge : edges)
    EXPECT_EQ(LevelAt(recording, PinNamed(edge.signal), edge.time * perTick), edge.level - '0')
        << edge;
}

// D2 alone names a pin, yet all three signals are offered, in the order of the file: a single name
// without a pin makes the whole file a matter of choice. Pin 0 stands for no pin, while D2 arrives
// with its pin 4 filled in.
TEST(ForeignVcd, NamesThatSayNoPinAreAskedForThenShownOnThePinsChosen) {
  const std::string text =
      "$timescale 1 us $end $scope module la $end $var wire 1 ! clk $end "
      "$var wire 1 \" D2 $end $var wire 1 # mosi $end $upscope $end $enddefinitions $end "
      "#0 0! 1\" 0# #2 1! 1# #5 0!\n";
  Recording recording;
  // A mark that the first reading must leave alone: as long as pins are to be chosen, the caller's
  // recording is not touched.
  recording.port = "kept";
  ForeignVcdResult result = Read(text, recording);
  EXPECT_EQ(result.refusal.toStdString(), "");
  ASSERT_EQ(result.toChoose.size(), 3u);
  EXPECT_EQ(result.toChoose[0].signal, "clk");
  EXPECT_EQ(result.toChoose[0].pin, 0);
  EXPECT_EQ(result.toChoose[1].pin, 4);
  EXPECT_EQ(recording.port, "kept");

  // Chosen in another order; mosi not shown.
  result = Read(text, recording, {{"mosi", 0}, {"clk", 1}, {"D2", 4}});
  ASSERT_EQ(result.refusal.toStdString(), "");
  ASSERT_TRUE(result.toChoose.empty());
  EXPECT_EQ(result.notShown.toStdString(), "Not shown: 1 signal given no pin (mosi).");
  // Once the choice fits, the recording is filled and takes its port name from the scope "la",
  // replacing the mark.
  EXPECT_EQ(recording.port, "la");
  // One tick is 1 us, so #2 and #5 are 2000 and 5000 ns; clk now sits on pin 1 as chosen.
  EXPECT_EQ(LevelAt(recording, 1, 1999), 0);
  EXPECT_EQ(LevelAt(recording, 1, 2000), 1);
  EXPECT_EQ(LevelAt(recording, 1, 5000), 0);
  EXPECT_EQ(LevelAt(recording, 4, 0), 1);

  // A choice for other signals, or with two on a pin, is not used.
  for (const SignalsOnPins& stale :
       {SignalsOnPins{{"clk", 1}, {"D2", 4}}, SignalsOnPins{{"clk", 1}, {"D2", 4}, {"miso", 5}},
        SignalsOnPins{{"clk", 4}, {"D2", 4}, {"mosi", 5}}})
    EXPECT_EQ(Read(text, recording, stale).toChoose.size(), 3u);
}

// Dn is data bit n on pin n + 2, so D0 is pin 2 and d7 is pin 9; chn and a bare number count the
// same way, which makes "5" pin 7 and "8" no pin. "pin n" is the pin's own number, from 1 to 17,
// and more text may follow it. Case, a leading n and the choice of hyphen or underscore make no
// difference, but "n" or "pin" alone names nothing. The result 0 means no pin.
TEST(ForeignVcd, PinsAreFoundByTheNamesThatSayThem) {
  const std::pair<const char*, int> cases[] = {{"D0", 2},
                                               {"d7", 9},
                                               {"ch3", 5},
                                               {"5", 7},
                                               {"pin 2", 2},
                                               {"pin17", 17},
                                               {"pin12_PAPER_OUT", 12},
                                               {"STROBE", 1},
                                               {"nSTROBE", 1},
                                               {"STB", 1},
                                               {"ack", 10},
                                               {"BUSY", 11},
                                               {"PE", 12},
                                               {"paper_out", 12},
                                               {"PAPER-OUT", 12},
                                               {"SLCT", 13},
                                               {"AutoFd", 14},
                                               {"nERR", 15},
                                               {"ERROR", 15},
                                               {"INIT", 16},
                                               {"SELECT-IN", 17},
                                               {"SELIN", 17},
                                               {"D8", 0},
                                               {"pin 18", 0},
                                               {"data", 0},
                                               {"clk", 0},
                                               {"8", 0},
                                               {"", 0},
                                               {"n", 0},
                                               {"pin", 0}};
  for (const auto& [name, pin] : cases) EXPECT_EQ(PinNamed(name), pin) << name;
}

// The second name holds a comma and a colon, which also separate the parts of the settings text,
// and a percent sign. All of them must come back unchanged, as must pin 0 for a signal that is not
// shown.
TEST(ForeignVcd, ChosenPinsGoThroughTheSettingsLineWhateverTheNames) {
  const SignalsOnPins chosen = {{"clk", 1}, {"a,b:c%", 0}, {"pin 3", 17}};
  const std::string text = SignalsOnPinsText(chosen);
  const SignalsOnPins back = SignalsOnPinsFromText(text);
  // The sizes must agree before the loop indexes both lists side by side.
  ASSERT_EQ(back.size(), chosen.size()) << text;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    EXPECT_EQ(back[i].signal, chosen[i].signal);
    EXPECT_EQ(back[i].pin, chosen[i].pin);
  }
  // None of these entries is usable: "x" is no number, 18 lies beyond the 17 pins, and "3" has no
  // name after it. The result is an empty list, which is the same as no choice.
  EXPECT_TRUE(SignalsOnPinsFromText("x:clk,18:a,3").empty());
}

// refusal holds only the part that differs; the test puts the common opening before it and a full
// stop after it.
struct RefusedCase {
  const char* text;
  const char* refusal;
};

TEST(ForeignVcd, FilesThatCannotBeReadAreRefusedWithTheLineAndTheReason) {
  const RefusedCase cases[] = {
      {"time,D0\n0,1\n", "line 1, \"time,D0\" where a definition such as \"$var\" was expected"},
      {"$var wire 1 ! D0 $end\n",
       "line 2, the file ends before \"$enddefinitions\", so it holds "
       "no changes; it may not be a value change dump"},
      {"$timescale 3 ns $end",
       "line 1, the timescale \"3ns\" is not 1, 10 or 100 of s, ms, us, "
       "ns, ps or fs"},
      {"$timescale 1 ns $end\n$var wire 8 ! bus $end\n$enddefinitions $end\n",
       "line 3, the definitions end without a one-bit signal, the only kind Pinlatch shows"},
      {"$var wire 1 ! D0 $end $enddefinitions $end\n#0 1!\n\n1?\n",
       "line 4, a change of \"?\", which no \"$var\" defines"},
      {"$var wire 1 ! D0 $end $enddefinitions $end\n#5 1!\n#4 0!\n",
       "line 3, the time \"#4\" comes before the one it follows"},
      {"$var wire 1 ! D0 $end $enddefinitions $end\n#1e3 1!\n",
       "line 2, the time \"#1e3\" is not a whole number"},
      {"$timescale 1 s $end $var wire 1 ! D0 $end $enddefinitions $end\n#9223372037 1!\n",
       "line 2, the time \"#9223372037\" lies beyond the 292 years that Pinlatch keeps"},
      {"$var wire 1 ! D0 $end $enddefinitions $end\n#0 1! \n;\n",
       "line 3, \";\" is neither a time nor a value change"},
      {"$var wire 1 ! D0 $end $enddefinitions $end\n#0 b1",
       "line 2, the file ends within a "
       "value change"},
      {"$var wire ! D0 $end", "line 1, a \"$var\" without a width of at least one bit"},
      {"$comment never closed\n#0 1!\n", "line 3, the file ends before a \"$end\""},
  };
  for (const RefusedCase& refused : cases) {
    SCOPED_TRACE(refused.text);
    Recording recording;
    // Some of these texts fail only after a valid change such as "#0 1!", so the mark shows that a
    // refusal leaves nothing of a half-read file in the recording.
    recording.port = "kept";
    EXPECT_EQ(Read(refused.text, recording).refusal.toStdString(),
              std::string("This file cannot be shown: ") + refused.refusal + ".");
    EXPECT_EQ(recording.port, "kept");
  }
}

// Signal s0 is named pin1 and s19 pin20, so the last three names say no pin. They are reported as
// beyond the 17 pins and the rest is still shown, although elsewhere a name without a pin leads to
// a question.
TEST(ForeignVcd, MoreOneBitSignalsThanPinsAreCountedNotShown) {
  std::string text = "$timescale 1 ns $end\n";
  for (int i = 0; i < 20; ++i)
    text += "$var wire 1 s" + std::to_string(i) + " pin" + std::to_string(i + 1) + " $end\n";
  // "1s16" sets signal s16, which is pin17; "1s19" changes a signal that is not shown and must do
  // no harm.
  text += "$enddefinitions $end\n#0 1s0 1s16 1s19\n#3 0s16\n";
  Recording recording;
  const ForeignVcdResult result = Read(text, recording);
  ASSERT_EQ(result.refusal.toStdString(), "");
  EXPECT_EQ(result.notShown.toStdString(),
            "Not shown: 3 one-bit signals beyond the 17 pins (pin18, pin19, pin20).");
  EXPECT_EQ(LevelAt(recording, 17, 0), 1);
  EXPECT_EQ(LevelAt(recording, 17, 3), 0);
  EXPECT_EQ(LevelAt(recording, 1, 0), 1);
}

// Opened through the file, a foreign recording is saved as Pinlatch saves
// recordings and opens again, still without figures of reads.
TEST(ForeignVcd, OpenedFromAFileItSavesAsPinlatchsOwnAndOpensAgain) {
  // kGtkWave goes through OpenVcd and not through Read, so this also covers how OpenVcd tells
  // another program's file from a recording of Pinlatch's own.
  TempFolder folder;
  WriteWholeFile(folder / "gtkwave.vcd", kGtkWave);
  Recording recording;
  OpenResult opened = OpenVcd(QString::fromStdString(folder / "gtkwave.vcd"), recording);
  ASSERT_TRUE(opened.Opened()) << opened.refusal.toStdString();
  // SaveVcd returns 0 when the file was written.
  ASSERT_EQ(SaveVcd(QString::fromStdString(folder / "saved.vcd"), recording), 0);
  Recording again;
  opened = OpenVcd(QString::fromStdString(folder / "saved.vcd"), again);
  ASSERT_TRUE(opened.Opened()) << opened.refusal.toStdString();
  EXPECT_EQ(opened.notShown.toStdString(), "");
  EXPECT_FALSE(again.hasReadFigures);
  // Of the two nested scopes, "top" and "port", the outer one gives the port name, and it survives
  // the saving.
  EXPECT_EQ(again.port, "top");
  EXPECT_EQ(again.end, recording.end);
  // Compares the edges and not the raw entries, so the two recordings need only agree in what the
  // pins did.
  EXPECT_EQ(EdgesInRecording(again), EdgesInRecording(recording));
  // This text marks the saved file as one of Pinlatch's own.
  EXPECT_NE(ReadWholeFile(folder / "saved.vcd").find("Pinlatch recording"), std::string::npos);
}

// A scope's name of any length names the recording as a saved file can.
TEST(ForeignVcd, ALongScopeNameIsCutToAPortNameThatSaves) {
  // The scope's name has 211 characters, of which the first 128 become the port name.
  Recording recording;
  const std::string text = "$scope module " + std::string(211, 'm') +
                           " $end $var wire 1 ! D0 $end $enddefinitions $end #0 1! #4 0!";
  ASSERT_EQ(Read(text, recording).refusal.toStdString(), "");
  EXPECT_EQ(recording.port, std::string(128, 'm'));
  Recording again;
  // Writes the recording as text and parses it again without a file. An empty result means that
  // the parser refused nothing, so the shortened name is one it takes.
  EXPECT_EQ(ParseVcd(VcdText(recording), again).toStdString(), "");
}

}  // namespace
