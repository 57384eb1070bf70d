// Recordings saved as VCD and CSV, and VCD files opened again: the exact text
// of a known recording, reading it back, the files that are refused, and
// files that cannot be read or written.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pins/Recorder.h"
#include "pins/RecordingFiles.h"
#include "pins/VcdFormat.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/KnownRecording.h"
#include "tests/support/SigrokVcd.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Unprivileged.h"

namespace {

const char* const kKnownVcd = R"($comment
  Pinlatch recording, format 1
  times in ns from the first entry; the trigger, the end and the figures:
  port parport1
  trigger 5000
  end 1005000
  first-read -2000
  data-pins outputs
  reads 4242
  longest-gap 900
  memory-bound no
  changes 4
$end
$version Pinlatch $end
$timescale 1 ns $end
$scope module parport1 $end
$var wire 1 A pin1_STROBE $end
$var wire 1 B pin2_D0 $end
$var wire 1 C pin3_D1 $end
$var wire 1 D pin4_D2 $end
$var wire 1 E pin5_D3 $end
$var wire 1 F pin6_D4 $end
$var wire 1 G pin7_D5 $end
$var wire 1 H pin8_D6 $end
$var wire 1 I pin9_D7 $end
$var wire 1 J pin10_ACK $end
$var wire 1 K pin11_BUSY $end
$var wire 1 L pin12_PAPER_OUT $end
$var wire 1 M pin13_SELECT $end
$var wire 1 N pin14_AUTOFEED $end
$var wire 1 O pin15_ERROR $end
$var wire 1 P pin16_INIT $end
$var wire 1 Q pin17_SELECT_IN $end
$upscope $end
$enddefinitions $end
#0
$dumpvars
1A
0B
0C
0D
0E
0F
0G
0H
0I
1J
1K
0L
1M
1N
1O
1P
1Q
$end
#5000
0K
#6500
1B
1I
#255000
0A
1K
#1005000
$comment end of recording $end
)";

const char* const kKnownCsv =
    "time_s,pin1_STROBE,pin2_D0,pin3_D1,pin4_D2,pin5_D3,pin6_D4,pin7_D5,pin8_D6,pin9_D7,"
    "pin10_ACK,pin11_BUSY,pin12_PAPER_OUT,pin13_SELECT,pin14_AUTOFEED,pin15_ERROR,pin16_INIT,"
    "pin17_SELECT_IN\n"
    "-0.000005000,1,0,0,0,0,0,0,0,0,1,1,0,1,1,1,1,1\n"
    "0.000000000,1,0,0,0,0,0,0,0,0,1,0,0,1,1,1,1,1\n"
    "0.000001500,1,1,0,0,0,0,0,0,1,1,0,0,1,1,1,1,1\n"
    "0.000250000,0,1,0,0,0,0,0,0,1,1,1,0,1,1,1,1,1\n";

// Every field of a recording, so a difference shows where it is.
std::string Describe(const Recording& recording) {
  std::ostringstream text;
  text << recording.port << " inputs=" << recording.dataPinsAreInputs << " end=" << recording.end
       << " first-read=" << recording.firstRead << " reads=" << recording.reads
       << " gap=" << recording.longestGap << " bound=" << recording.stoppedAtMemoryBound << "\n";
  for (const RecordedChange& change : recording.changes)
    text << change.time << ": " << int{change.registers.data} << " "
         << int{change.registers.control} << " " << int{change.registers.status} << "\n";
  return text.str();
}

Recording WithoutEntry(Recording recording, std::size_t index) {
  recording.changes.erase(recording.changes.begin() + static_cast<std::ptrdiff_t>(index));
  return recording;
}

// The known recording's figures and first levels, then the data pins
// counting up every 7 or so nanoseconds: a file of many pieces.
Recording Counting(int changes) {
  Recording recording = KnownRecording();
  recording.changes.resize(1);
  for (int i = 1; i < changes; ++i)
    recording.changes.push_back({i * 7 + i % 3, {static_cast<std::uint8_t>(i), 0x04, 0x58}});
  recording.end = recording.changes.back().time + 11;
  return recording;
}

TEST(RecordingFiles, KnownRecordingGivesExactVcdAndCsv) {
  EXPECT_EQ(VcdText(KnownRecording()), kKnownVcd);
  EXPECT_EQ(CsvText(KnownRecording()), kKnownCsv);
}

TEST(RecordingFiles, SavedVcdReadsBackAsTheRecording) {
  Recording inputs;
  inputs.port = "parport0";
  inputs.dataPinsAreInputs = true;
  inputs.stoppedAtMemoryBound = true;
  inputs.changes = {{0, {0xFF, 0x04, 0x80}}, {7, {0x7F, 0x04, 0x80}}, {9, {0x7F, 0x04, 0x00}}};
  inputs.end = 9;  // the last change at the very end: no closing time
  inputs.firstRead = 0;
  inputs.reads = 3;
  Recording afterTrigger;  // the first entry after the trigger: a trigger before time 0
  afterTrigger.port = "parport2";
  afterTrigger.changes = {{300, {0x01, 0x00, 0x00}}, {4000000000, {0x00, 0x00, 0x00}}};
  afterTrigger.end = 5000000000;
  afterTrigger.firstRead = -2000000000;
  afterTrigger.reads = 5;
  Recording empty;
  empty.port = "parport1";
  const std::pair<const char*, Recording> cases[] = {
      {"known, without the entry that changes no pin", WithoutEntry(KnownRecording(), 3)},
      {"data pins as inputs, ended at the memory bound", inputs},
      {"first entry after the trigger", afterTrigger},
      {"no changes", empty},
  };
  for (const auto& [name, recording] : cases) {
    SCOPED_TRACE(name);
    Recording read;
    EXPECT_EQ(ParseVcd(VcdText(recording), read).toStdString(), "");
    EXPECT_EQ(Describe(read), Describe(recording));
  }
}

enum class Refusal { Foreign, Damaged };

// The refusal's kind from its text; a read that was not refused fails the test.
void ExpectRefused(const std::string& text, Refusal kind) {
  Recording recording = KnownRecording();
  const std::string refusal = ParseVcd(text, recording).toStdString();
  const char* expected = kind == Refusal::Foreign ? "not a recording saved by Pinlatch" : "damaged";
  EXPECT_NE(refusal.find(expected), std::string::npos) << refusal;
  EXPECT_EQ(Describe(recording), Describe(KnownRecording())) << "the recording was changed";
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::logic_error("not in the text: " + from);
  return text.replace(at, from.size(), to);
}

TEST(RecordingFiles, ForeignOrDamagedVcdIsRefusedAndChangesNothing) {
  const std::string known = kKnownVcd;
  const std::string foreign =
      "$date today $end\n$version some simulator $end\n$timescale 1 ns $end\n"
      "$scope module top $end\n$var wire 1 ! clk $end\n$upscope $end\n$enddefinitions $end\n"
      "#0\n0!\n#10\n1!\n";
  const std::pair<std::string, Refusal> cases[] = {
      {"", Refusal::Foreign},
      {foreign, Refusal::Foreign},
      {std::string("\x7f"
                   "ELF\x02\x01\x01\0\0\0garbage\xff\xfe",
                   20),
       Refusal::Foreign},
      {Replaced(known, "Pinlatch recording, format 1", "Pinlatch recording, format 2"),
       Refusal::Foreign},
      {Replaced(known, "#6500", "#4000"), Refusal::Damaged},          // time goes back
      {Replaced(known, "1B\n1I", "1B\n1Z"), Refusal::Damaged},        // no such pin
      {Replaced(known, "1B\n1I", "1B\n2I"), Refusal::Damaged},        // no such level
      {Replaced(known, "changes 4", "changes 5"), Refusal::Damaged},  // one missing
      {Replaced(known, "trigger 5000", "trigger 5k"), Refusal::Damaged},
      // the first read after the end
      {Replaced(known, "first-read -2000", "first-read 2000000"), Refusal::Damaged},
      {Replaced(known, "first-read -2000", "first-read soon"), Refusal::Damaged},
      {Replaced(known, "0I\n1J", "1J"), Refusal::Damaged},          // D7 without a first level
      {Replaced(known, "0A\n1K", "0A\n1A"), Refusal::Damaged},      // STROBE twice at one time
      {Replaced(known, "0A\n1K", "0A\n1J\n1K"), Refusal::Damaged},  // ACK changes nothing
      {Replaced(known, "end 1005000", "end -9223372036854775807"), Refusal::Damaged},
      {Replaced(known, "$var wire 1 E pin5_D3 $end\n", ""), Refusal::Damaged},
      {Replaced(known, "$var wire 1 E", "$var wire 1 D"), Refusal::Damaged},  // two pins, one id
      {known + "#2000000\n1A\n", Refusal::Damaged},  // changes after the closing comment
  };
  for (const auto& [text, kind] : cases) {
    SCOPED_TRACE(text.substr(0, 200));
    ExpectRefused(text, kind);
  }
}

// The refusal says what is wrong where: a file without its closing comment
// is not taken for one that ends early, nor a time that is no number for one
// that goes back.
TEST(RecordingFiles, DamagedVcdIsRefusedWithItsLineAndTheRealReason) {
  const std::string known = kKnownVcd;
  const std::pair<std::string, const char*> cases[] = {
      {Replaced(known, "$comment end of recording $end\n", ""),
       "line 65, the file ends without its closing comment \"$comment end of recording $end\", "
       "so it may have been cut short"},
      {Replaced(known, "#6500", "#6.5e3"), "line 58, a time that is not a whole number"},
      {Replaced(known, "#6500", "#4000"), "line 58, a time that does not come after the last"},
  };
  for (const auto& [text, reason] : cases) {
    SCOPED_TRACE(reason);
    Recording recording;
    EXPECT_EQ(ParseVcd(text, recording).toStdString(),
              std::string("The recording in this file is damaged: ") + reason + ".");
  }
}

// A file cut off anywhere is refused, never read as a shorter recording; only
// the closing line break may go.
TEST(RecordingFiles, TruncatedVcdIsRefusedWhereverItIsCut) {
  const std::string known = kKnownVcd;
  const std::size_t markerEnd = known.find("format 1") + 8;
  for (std::size_t length = 0; length + 1 < known.size(); ++length) {
    SCOPED_TRACE(length);
    ExpectRefused(known.substr(0, length),
                  length < markerEnd ? Refusal::Foreign : Refusal::Damaged);
  }
  Recording read;
  EXPECT_EQ(ParseVcd(known.substr(0, known.size() - 1), read).toStdString(), "");
}

// Files saved before they said when the reads began open as before, with no
// span to give a rate over.
TEST(RecordingFiles, VcdWithoutItsFirstReadOpensWithNoRate) {
  Recording read;
  EXPECT_EQ(ParseVcd(Replaced(kKnownVcd, "  first-read -2000\n", ""), read).toStdString(), "");
  Recording expected = WithoutEntry(KnownRecording(), 3);
  expected.firstRead = expected.end;
  EXPECT_EQ(Describe(read), Describe(expected));
  EXPECT_EQ(ReadRate(read), 0);
  Recording again;
  EXPECT_EQ(ParseVcd(VcdText(read), again).toStdString(), "");
  EXPECT_EQ(Describe(again), Describe(expected));
}

// Entries that share a time (an output stamped in the nanosecond of the read
// before it) are written as one entry with the later levels, so that every
// file Pinlatch writes reads back.
TEST(RecordingFiles, EntriesSharingATimeAreWrittenAsOneThatReadsBack) {
  const PortRegisters a{0x00, 0x04, 0x58}, b{0x01, 0x04, 0x58}, c{0x03, 0x04, 0x58};
  const struct {
    const char* what;
    std::vector<RecordedChange> changes;
    std::vector<RecordedChange> read;
  } cases[] = {
      {"an output in the read's nanosecond", {{-13, a}, {7, b}, {7, c}}, {{-13, a}, {7, c}}},
      {"and back to the levels before", {{-13, a}, {7, b}, {7, a}, {29, c}}, {{-13, a}, {29, c}}},
      {"at the first entry's time", {{-13, a}, {-13, b}, {29, c}}, {{-13, b}, {29, c}}},
  };
  for (const auto& [what, changes, expected] : cases) {
    SCOPED_TRACE(what);
    Recording recording;
    recording.port = "parport0";
    recording.changes = changes;
    recording.end = 31;
    recording.firstRead = -13;
    recording.reads = 3;
    Recording read;
    ASSERT_EQ(ParseVcd(VcdText(recording), read).toStdString(), "");
    recording.changes = expected;
    EXPECT_EQ(Describe(read), Describe(recording));
  }
}

// Figures no recording can have are refused as damage, computed without
// overflow; a count past the recorder's bound is refused for what it is.
TEST(RecordingFiles, FiguresThatMakeNoSenseAreRefused) {
  const std::string known = kKnownVcd;
  const std::string damaged[] = {
      Replaced(known, "reads 4242", "reads 0"),
      Replaced(known, "end 1005000", "end 254999"),  // before the last change
      Replaced(known, "longest-gap 900", "longest-gap -1"),
      Replaced(known, "first-read -2000", "first-read 5001"),     // after the first entry
      Replaced(known, "longest-gap 900", "longest-gap 1007001"),  // longer than the reads
      Replaced(Replaced(known, "end 1005000", "end 9223372036854775807"), "first-read -2000",
               "first-read -9223372036854775807"),
  };
  for (const std::string& text : damaged) {
    SCOPED_TRACE(text.substr(0, 400));
    ExpectRefused(text, Refusal::Damaged);
  }
  Recording recording = KnownRecording();
  const std::string refusal =
      ParseVcd(Replaced(known, "changes 4", "changes 4194305"), recording).toStdString();
  EXPECT_EQ(refusal,
            "This recording has 4194305 changes, more than the 4194304 that Pinlatch keeps in one "
            "recording, so it is not opened.");
  EXPECT_EQ(Describe(recording), Describe(KnownRecording()));
}

// The recorder's bound of changes, STROBE flipping every nanosecond after
// the known recording's first levels, written straight into the file's text.
TEST(RecordingFiles, ARecordingAtTheBoundOfChangesOpens) {
  Recording first = KnownRecording();
  first.changes.resize(1);
  first.end = 9'000'000;
  const std::string text = VcdText(first);
  const std::size_t changesAt = text.find("#9005000\n");
  std::string atBound = Replaced(text.substr(0, changesAt), "changes 1\n", "changes 4194304\n");
  for (std::int64_t time = 1; time < std::int64_t{RecordingChangeBound}; ++time)
    atBound.append("#").append(std::to_string(time)).append(time % 2 ? "\n0A\n" : "\n1A\n");
  atBound.append(text.substr(changesAt));
  Recording read;
  ASSERT_EQ(ParseVcd(atBound, read).toStdString(), "");
  ASSERT_EQ(read.changes.size(), RecordingChangeBound);
  const RecordedChange& last = read.changes.back();
  EXPECT_EQ(last.time, RecordingChangeBound - 1 - 5000);
  EXPECT_EQ(last.registers, PortRegisters({0x00, 0x05, 0x58})) << "STROBE low";
}

// Every pin changing at each entry, at times of 19 digits: the most bytes
// an entry takes.
Recording AllPinsFlipping(int changes) {
  Recording recording = KnownRecording();
  recording.changes.resize(1);
  PortRegisters registers = recording.changes[0].registers;
  for (int i = 1; i < changes; ++i) {
    registers = {static_cast<std::uint8_t>(~registers.data),
                 static_cast<std::uint8_t>(registers.control ^ 0x0F),
                 static_cast<std::uint8_t>(registers.status ^ 0xF8)};
    recording.changes.push_back({(std::int64_t{1} << 60) + i, registers});
  }
  recording.end = recording.changes.back().time + 11;
  return recording;
}

// The bound on a file's size holds every file a recording of the recorder's
// bound makes: the largest entries take what it allows for them, and what
// else a file holds fits its room.
TEST(RecordingFiles, TheLargestEntriesFitTheBoundOnAFilesSize) {
  // Counts of as many digits, so that the opening comments are as long.
  const std::string few = VcdText(AllPinsFlipping(1234)), many = VcdText(AllPinsFlipping(2345));
  EXPECT_LE(few.size(), vcdformat::MaxFileBytes(1234));
  EXPECT_EQ(many.size() - few.size(),
            vcdformat::MaxFileBytes(2345) - vcdformat::MaxFileBytes(1234));
  Recording read;
  EXPECT_EQ(ParseVcd(many, read).toStdString(), "");
  EXPECT_EQ(Describe(read), Describe(AllPinsFlipping(2345)));
}

TEST(RecordingFiles, ReadRateNeedsTwoReadsAndASpanWithoutOverflow) {
  const struct {
    std::uint64_t reads;
    std::int64_t firstRead, end;
    double rate;
  } cases[] = {
      {1001, -995'000'000, 5'000'000, 1000}, {0, -995'000'000, 5'000'000, 0},
      {1, -995'000'000, 5'000'000, 0},       {7, 5'000'000, 5'000'000, 0},
      {7, -INT64_MAX, INT64_MAX, 0},
  };
  for (const auto& c : cases) {
    Recording recording;
    recording.reads = c.reads;
    recording.firstRead = c.firstRead;
    recording.end = c.end;
    EXPECT_DOUBLE_EQ(ReadRate(recording), c.rate) << c.reads << " reads from " << c.firstRead;
  }
}

class RecordingFilesOnDisk : public ::testing::Test {
 protected:
  QString PathOf(const std::string& name) const { return QString::fromStdString(folder / name); }

  TempFolder folder;
};

TEST_F(RecordingFilesOnDisk, SaveAndOpenGoThroughTheFile) {
  ASSERT_EQ(SaveVcd(PathOf("a.vcd"), KnownRecording()), 0);
  ASSERT_EQ(SaveCsv(PathOf("a.csv"), KnownRecording()), 0);
  EXPECT_EQ(ReadWholeFile(folder / "a.vcd"), kKnownVcd);
  EXPECT_EQ(ReadWholeFile(folder / "a.csv"), kKnownCsv);
  Recording read;
  const OpenResult result = OpenVcd(PathOf("a.vcd"), read);
  EXPECT_TRUE(result.Opened()) << result.systemError << result.refusal.toStdString();
  EXPECT_EQ(Describe(read), Describe(WithoutEntry(KnownRecording(), 3)));

  ASSERT_EQ(SaveVcd(PathOf("a.vcd"), Recording{}), 0);  // replaces the file whole
  EXPECT_EQ(ReadWholeFile(folder / "a.vcd"), VcdText(Recording{}));
}

// A recording of many changes spans many pieces of the file, each cut at a
// place of its own, and a big file of a recording is refused before a byte
// of it is read.
TEST_F(RecordingFilesOnDisk, OpenReadsTheFileInPiecesAndRefusesAFileTooBigAtOnce) {
  const Recording busy = Counting(250002);
  ASSERT_EQ(SaveVcd(PathOf("busy.vcd"), busy), 0);
  ASSERT_GT(ReadWholeFile(folder / "busy.vcd").size(), 3u << 20);
  Recording read;
  std::vector<double> progress;
  const OpenResult opened = OpenVcd(PathOf("busy.vcd"), read, [&](double done) {
    progress.push_back(done);
    return true;
  });
  ASSERT_TRUE(opened.Opened()) << opened.refusal.toStdString();
  EXPECT_EQ(Describe(read), Describe(busy));
  ASSERT_GE(progress.size(), 4u);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_LT(progress[1], 1);

  // The known recording, the rest of the file a hole: past the bound not a
  // byte is read; at it the file is read, and refused for what it holds.
  const std::uint64_t bound = vcdformat::MaxFileBytes(RecordingChangeBound);
  const struct {
    std::uint64_t size;
    std::string refusal;
    bool readsIt;
  } sizes[] = {
      {std::uint64_t{2} << 30,
       "This file is 2147.5 MB, bigger than any recording Pinlatch saves (302.1 MB at most), so it "
       "is not read.",
       false},
      {bound + 1,
       "This file is 302.1 MB, bigger than any recording Pinlatch saves (302.1 MB at most), so it "
       "is not read.",
       false},
      {bound, "The recording in this file is damaged: line 66, nothing expected after the end.",
       true},
  };
  for (const auto& [size, refusal, readsIt] : sizes) {
    SCOPED_TRACE(size);
    const std::string huge = folder / "huge.vcd";
    WriteWholeFile(huge, kKnownVcd);
    ASSERT_EQ(truncate(huge.c_str(), static_cast<off_t>(size)), 0);
    int pieces = 0;
    const OpenResult refused = OpenVcd(PathOf("huge.vcd"), read, [&pieces](double) {
      ++pieces;
      return true;
    });
    EXPECT_EQ(refused.systemError, 0);
    EXPECT_EQ(refused.refusal.toStdString(), refusal);
    EXPECT_EQ(pieces > 0, readsIt);
    EXPECT_LE(pieces, 2) << "read on past the end";
    EXPECT_EQ(Describe(read), Describe(busy));
  }
}

// What an open on a thread of its own gave, and how many pieces it read.
struct TimedOpen {
  OpenResult result;
  Recording recording;
  int pieces = 0;
};

// Opens path on a thread of its own, so that an open that hangs fails the
// test in seconds; false when it did not end within the limit.
bool OpenWithin(std::chrono::seconds limit, const std::string& path, TimedOpen& open) {
  // The thread owns what it works on, so it may outlive the test it failed.
  const auto shared = std::make_shared<TimedOpen>(open);
  std::promise<void> done;
  std::future<void> ended = done.get_future();
  std::thread([shared, path, done = std::move(done)]() mutable {
    shared->result = OpenVcd(QString::fromStdString(path), shared->recording, [&shared](double) {
      ++shared->pieces;
      return true;
    });
    done.set_value();
  }).detach();
  if (ended.wait_for(limit) != std::future_status::ready) return false;
  open = *shared;
  return true;
}

// The opening comment is bounded as the changes are: a file past a bound
// is refused with the bound where it passes it, having read one piece of
// the file; files at each bound, with keys of newer files, still open.
TEST_F(RecordingFilesOnDisk, AnOpeningCommentPastItsBoundsIsRefusedAtOnce) {
  const Recording busy = Counting(123457);
  const std::string saved = VcdText(busy);
  ASSERT_GT(saved.size(), 1u << 20) << "a file of more than one piece";
  const std::size_t commentBytes = saved.find("$end\n") + 4;
  const auto keys = [](int count) {
    std::string lines;
    for (int i = 0; i < count; ++i)
      lines += "  key" + std::to_string(i) + " " + std::to_string(i) + "\n";
    return lines;
  };
  const auto line = [](const std::string& key, const std::string& value) {
    return "  " + key + " " + value + "\n";
  };
  const std::string pastBound = "The opening comment of this file goes past the bound of ";
  const std::string notOpened =
      ", which every recording that Pinlatch saves keeps within, so it is not opened.";
  const struct {
    const char* name;
    std::string inserted;  // after the line that explains the times
    std::string refusal;   // empty: opens
  } cases[] = {
      {"32 keys", keys(23), ""},
      {"33 keys", keys(24), pastBound + "32 keys at line 36" + notOpened},
      {"a million keys", keys(1000000), pastBound + "32 keys at line 36" + notOpened},
      {"a key of 32 characters", line(std::string(32, 'k'), "1"), ""},
      {"a key of 33 characters", line(std::string(33, 'k'), "1"),
       pastBound + "32 characters in a key at line 4" + notOpened},
      {"a key of 3 MB", line(std::string(3000001, 'k'), "1"),
       pastBound + "32 characters in a key at line 4" + notOpened},
      {"a value of 128 characters", line("note", std::string(128, 'v')), ""},
      {"a value of 129 characters", line("note", std::string(129, 'v')),
       pastBound + "128 characters in a value at line 4" + notOpened},
      {"a comment of 4096 bytes", std::string(4096 - commentBytes, ' '), ""},
      {"a comment of 4097 bytes", std::string(4097 - commentBytes, ' '),
       pastBound + "4096 bytes at line 13" + notOpened},
      {"3 MB of blank lines", std::string(3000001, '\n'),
       pastBound + "4096 bytes at line 3987" + notOpened},
      {"a key given twice", line("port", "parport2"),
       "The recording in this file is damaged: line 5, a key given twice."},
  };
  for (const auto& [name, inserted, refusal] : cases) {
    SCOPED_TRACE(name);
    const std::string path = folder / "comment.vcd";
    WriteWholeFile(path, Replaced(saved, "figures:\n", "figures:\n" + inserted));
    TimedOpen open;
    open.recording = KnownRecording();
    ASSERT_TRUE(OpenWithin(std::chrono::seconds(10), path, open)) << "the open hung";
    EXPECT_EQ(open.result.systemError, 0);
    EXPECT_EQ(open.result.refusal.toStdString(), refusal);
    if (refusal.empty()) {
      EXPECT_EQ(Describe(open.recording), Describe(busy));
    } else {
      EXPECT_EQ(open.pieces, 1) << "read on past the first piece";
      EXPECT_EQ(Describe(open.recording), Describe(KnownRecording()));
    }
  }
}

TEST_F(RecordingFilesOnDisk, OpenStoppedByItsProgressChangesNothing) {
  ASSERT_EQ(SaveVcd(PathOf("a.vcd"), KnownRecording()), 0);
  Recording recording;
  recording.port = "untouched";
  const OpenResult result = OpenVcd(PathOf("a.vcd"), recording, [](double) { return false; });
  EXPECT_EQ(result.systemError, ECANCELED);
  EXPECT_EQ(recording.port, "untouched");
}

struct FileFailure {
  const char* name;
  std::function<std::string(const TempFolder&)> prepare;  // gives the path to use
  int error;
};

// Runs attempt on each case's path in a fresh folder, as an unprivileged user
// (whom permission bits restrain), and checks that the folder stays as it was.
void ForEachFailure(const std::vector<FileFailure>& cases,
                    const std::function<void(const QString& path, int error)>& attempt) {
  for (const FileFailure& c : cases) {
    SCOPED_TRACE(c.name);
    const TempFolder caseFolder;
    chmod(caseFolder.Path().c_str(), 0755);
    const QString path = QString::fromStdString(c.prepare(caseFolder));
    const auto before = Snapshot(caseFolder.Path());
    {
      const ScopedUnprivileged unprivileged;
      attempt(path, c.error);
    }
    EXPECT_EQ(Snapshot(caseFolder.Path()), before);
  }
}

TEST_F(RecordingFilesOnDisk, FailedSaveGivesTheSystemErrorAndChangesNothing) {
  const std::vector<FileFailure> cases = {
      // A file anyone may write, so that only the folder can refuse.
      {"read-only folder",
       [](const TempFolder& f) {
         mkdir((f / "ro").c_str(), 0755);
         WriteWholeFile(f / "ro/a.vcd", "mine");
         chmod((f / "ro/a.vcd").c_str(), 0666);
         chmod((f / "ro").c_str(), 0555);
         return f / "ro/a.vcd";
       },
       EACCES},
      {"missing folder", [](const TempFolder& f) { return f / "missing/a.vcd"; }, ENOENT},
      {"folder in place of the file",
       [](const TempFolder& f) {
         mkdir((f / "a.vcd").c_str(), 0755);
         return f / "a.vcd";
       },
       EISDIR},
  };
  ForEachFailure(cases, [](const QString& path, int error) {
    EXPECT_EQ(SaveVcd(path, KnownRecording()), error);
    EXPECT_EQ(SaveCsv(path, KnownRecording()), error);
  });
}

// BUSY flipping every microsecond, changes times.
Recording BusyToggling(int changes) {
  Recording recording;
  recording.port = "parport1";
  PortRegisters registers{0x00, 0x04, 0x58};
  for (int change = 0; change < changes; ++change) {
    registers.status ^= 0x80;
    recording.changes.push_back({change * 1000, registers});
  }
  recording.end = changes * std::int64_t{1000};
  return recording;
}

// A save is written out a piece at a time: one stopped after its first
// megabyte (by the file size limit, in a child process) still leaves the old
// file whole and no piece of the new one.
TEST_F(RecordingFilesOnDisk, SaveStoppedPartWayLeavesTheOldFile) {
  const Recording big = BusyToggling(300000);  // a VCD of 4 MB, a CSV of 14 MB
  for (const auto save : {&SaveVcd, &SaveCsv}) {
    WriteWholeFile(folder / "a.rec", "the old recording");
    const auto before = Snapshot(folder.Path());
    const pid_t child = fork();
    if (child == 0) {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{3 << 19, 3 << 19};  // 1.5 MiB
      setrlimit(RLIMIT_FSIZE, &limit);
      _exit(save(PathOf("a.rec"), big, {}));
    }
    EXPECT_EQ(WaitForExit(child), EFBIG);
    EXPECT_TRUE(Snapshot(folder.Path()) == before) << "the folder changed";
  }
  ASSERT_EQ(SaveCsv(PathOf("a.rec"), big), 0) << "without the limit it fits";
  EXPECT_TRUE(ReadWholeFile(folder / "a.rec") == CsvText(big));
}

// The window is told how far a save has come, a megabyte at a time up to 1,
// and may stop it: the old file stays as it was.
TEST_F(RecordingFilesOnDisk, SaveTellsItsProgressAndStopsWhenTold) {
  const Recording big = BusyToggling(123457);  // a VCD of 1.6 MB, a CSV of 5.8 MB
  for (const auto save : {&SaveVcd, &SaveCsv}) {
    std::vector<double> told;
    ASSERT_EQ(save(PathOf("a.rec"), big,
                   [&told](double done) {
                     told.push_back(done);
                     return true;
                   }),
              0);
    ASSERT_GE(told.size(), 2u);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end())) << ::testing::PrintToString(told);
    EXPECT_GT(told.front(), 0);
    EXPECT_EQ(told.back(), 1);

    WriteWholeFile(folder / "a.rec", "the old recording");
    const auto before = Snapshot(folder.Path());
    int calls = 0;
    EXPECT_EQ(save(PathOf("a.rec"), big, [&calls](double) { return ++calls < 2; }), ECANCELED);
    EXPECT_EQ(calls, 2) << "no more once stopped";
    EXPECT_EQ(Snapshot(folder.Path()), before);
  }
}

// A recording saved over an earlier one, which another user owns and an ACL
// and an attribute of the user's guard: the new file keeps all of them.
TEST_F(RecordingFilesOnDisk, SaveOverARecordingKeepsItsOwnerModeAclAndAttributes) {
  const std::string path = folder / "a.vcd";
  WriteWholeFile(path, "the old recording");
  chmod(path.c_str(), 0620);
  const bool privileged = geteuid() == 0;
  if (privileged) {
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  }
  std::string acl;
  if (RunCommand("setfacl -m u:12345:r '" + path + "'", acl) != 0)
    GTEST_SKIP() << "no ACLs here: " << acl;
  if (setxattr(path.c_str(), "user.pinlatch", "mine", 4, 0) != 0)
    GTEST_SKIP() << "no user attributes here: " << std::strerror(errno);
  const auto describe = [&path] {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0);
    char value[16] = {};
    std::string acl;
    EXPECT_EQ(RunCommand("getfacl --absolute-names --numeric --omit-header '" + path + "'", acl), 0)
        << acl;
    return std::to_string(status.st_uid) + " " + std::to_string(status.st_gid) + " " +
           std::to_string(status.st_mode & 07777) + "\n" + acl +
           std::string(value, std::max<ssize_t>(
                                  0, getxattr(path.c_str(), "user.pinlatch", value, sizeof value)));
  };
  const std::string before = describe();
  ASSERT_NE(before.find("user:12345:r--"), std::string::npos) << before;

  ASSERT_EQ(SaveVcd(QString::fromStdString(path), KnownRecording()), 0);
  EXPECT_EQ(ReadWholeFile(path), kKnownVcd);
  EXPECT_EQ(describe(), before);
}

// Through the user's own links: the file they lead to is saved, made where
// it is missing, and the links stay.
TEST_F(RecordingFilesOnDisk, SaveGoesThroughTheUsersOwnLinks) {
  mkdir((folder / "runs").c_str(), 0755);
  WriteWholeFile(folder / "runs/old.vcd", "the old recording");
  ASSERT_EQ(symlink("runs/old.vcd", (folder / "old.vcd").c_str()), 0);
  ASSERT_EQ(symlink("runs/new.vcd", (folder / "new.vcd").c_str()), 0);
  for (const std::string name : {"old.vcd", "new.vcd"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(SaveVcd(PathOf(name), KnownRecording()), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(folder / name));
    EXPECT_EQ(ReadWholeFile(folder / ("runs/" + name)), kKnownVcd);
  }
  EXPECT_EQ(Snapshot(folder.Path()).size(), 5u) << "no temporary file left";
}

TEST_F(RecordingFilesOnDisk, FailedOpenGivesTheSystemErrorAndChangesNothing) {
  const std::vector<FileFailure> cases = {
      {"missing file", [](const TempFolder& f) { return f / "missing.vcd"; }, ENOENT},
      {"folder", [](const TempFolder& f) { return f.Path(); }, EISDIR},
      {"unreadable file",
       [](const TempFolder& f) {
         WriteWholeFile(f / "a.vcd", kKnownVcd);
         chmod((f / "a.vcd").c_str(), 0200);
         return f / "a.vcd";
       },
       EACCES},
  };
  ForEachFailure(cases, [](const QString& path, int error) {
    Recording recording = KnownRecording();
    const OpenResult result = OpenVcd(path, recording);
    EXPECT_EQ(result.systemError, error);
    EXPECT_FALSE(result.Opened());
    EXPECT_EQ(Describe(recording), Describe(KnownRecording()));
  });
}

// ---- sigrok reading our files ----

// A square wave on BUSY, a burst of 150 ns pulses on ACK, and data outputs
// written meanwhile, with a pre-trigger part: 60 µs in all.
Recording SquareWaveAndPulses() {
  Recording recording;
  recording.port = "parport1";
  PortRegisters registers{0x00, 0x04, 0x58};
  recording.changes.push_back({-10000, registers});
  for (int edge = 0; edge < 20; ++edge) {
    registers.status ^= 0x80;
    recording.changes.push_back({edge * 2000, registers});
  }
  for (int pulse = 0; pulse < 10; ++pulse) {
    registers.status ^= 0x40;
    recording.changes.push_back({41000 + pulse * 400, registers});
    registers.status ^= 0x40;
    recording.changes.push_back({41150 + pulse * 400, registers});
  }
  registers.data = 0xA5;
  recording.changes.push_back({45123, registers});
  recording.end = 50000;
  return recording;
}

TEST_F(RecordingFilesOnDisk, SigrokReadsTheSameEdgesAtTheSameTimes) {
  const Recording recording = SquareWaveAndPulses();
  ASSERT_EQ(SaveVcd(PathOf("square.vcd"), recording), 0);
  const std::string converted =
      OutputOf({"/usr/bin/sigrok-cli", "-I", "vcd", "-i", folder / "square.vcd", "-O", "vcd"});
  ASSERT_NE(converted, "") << "sigrok-cli (Debian package sigrok-cli) did not convert the file";
  EXPECT_NE(converted.find("$timescale 1 ns $end"), std::string::npos);
  EXPECT_EQ(EdgesInSigrokVcd(converted), EdgesInRecording(recording));
}

}  // namespace
